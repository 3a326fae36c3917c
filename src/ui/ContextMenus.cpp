/*
 * Gives labels and plain text editors a right-click menu with one light look. Each click builds a
 * fresh menu, so the label's items are enabled by its text and selection at that moment, and the
 * menu is then shown without blocking.
 */
#include "ui/ContextMenus.h"

#include "platform/Clipboard.h"
#include "ui/DesktopWindow.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

namespace ContextMenus {

namespace {

void popUp(QMenu* menu, QWidget* owner, const QPoint& position) {
    // The caller does not wait for the menu or keep it, so it deletes itself on closing; otherwise
    // every right click would leave one more menu under its parent widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(owner->mapToGlobal(position));
}

} // namespace

QMenu* menuFor(QLabel* label) {
    auto* menu = new QMenu(label);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(label->hasSelectedText());
    QObject::connect(copy, &QAction::triggered, label,
                     [label] { Clipboard::shared().setText(label->selectedText()); });
    QAction* all = menu->addAction(QStringLiteral("Select All"));
    all->setEnabled(!label->text().isEmpty());
    QObject::connect(all, &QAction::triggered, label,
                     [label] { label->setSelection(0, int(label->text().size())); });
    DesktopWindow::useLightAppearance(menu);
    return menu;
}

QMenu* menuFor(QPlainTextEdit* editor, const QPoint& position) {
    QMenu* menu = editor->createStandardContextMenu(position);
    DesktopWindow::useLightAppearance(menu);
    return menu;
}

void install(QLabel* label) {
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(label, &QWidget::customContextMenuRequested, label,
                     [label](const QPoint& position) { popUp(menuFor(label), label, position); });
}

void install(QPlainTextEdit* editor) {
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(editor, &QWidget::customContextMenuRequested, editor, [editor](const QPoint& position) {
        // A scroll area reports this position in its viewport's coordinates, so it is the viewport
        // that maps it to the screen.
        popUp(menuFor(editor, position), editor->viewport(), position);
    });
}

} // namespace ContextMenus
