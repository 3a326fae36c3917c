/*
 * Builds QLabels with a given font and colour; the selectable kind is the plain one plus mouse
 * selection and a context menu.
 */
#include "ui/TextLabel.h"

#include "ui/ContextMenus.h"

#include <QLabel>

namespace TextLabel {

QLabel* make(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel otherwise guesses the format and could render text that resembles markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* selectable(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = make(text, font, color, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ContextMenus::install(label);
    return label;
}

} // namespace TextLabel
