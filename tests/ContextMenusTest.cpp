/*
 * Builds the context menus of a label and an editor and checks their items and palette, then opens
 * one through the label's own signal. A recording clipboard stands in for the shared one while the
 * copy test runs.
 */
#include "ui/ContextMenus.h"

#include "support/Recorders.h"
#include "ui/DesktopWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Compares the start of the text without its mnemonic marks, so "&Copy" followed by a shortcut is
// found as "Copy". Gives null when no item matches, hence the ASSERT_NE before most uses.
QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text().remove('&').startsWith(text)) return action;
    return nullptr;
}

bool light(const QMenu& menu) {
    const QPalette expected = DesktopWindow::lightPalette();
    return menu.palette().color(QPalette::Active, QPalette::Window) ==
               expected.color(QPalette::Active, QPalette::Window) &&
           menu.palette().color(QPalette::Disabled, QPalette::Text) ==
               expected.color(QPalette::Disabled, QPalette::Text);
}

TEST(ContextMenus, ALabelsMenuCopiesOnlyWhatIsSelected) {
    RecordingClipboard clipboard;
    Clipboard::setShared(&clipboard);
    QLabel label("Connected to Pavix.");
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    std::unique_ptr<QMenu> menu(ContextMenus::menuFor(&label));
    EXPECT_TRUE(light(*menu)) << "light, whatever the window around it";
    ASSERT_NE(item(*menu, "Copy"), nullptr);
    EXPECT_FALSE(item(*menu, "Copy")->isEnabled()) << "nothing selected";
    item(*menu, "Select All")->trigger();
    EXPECT_EQ(label.selectedText(), "Connected to Pavix.");
    // The first menu was built with nothing selected, so a new one is needed to see Copy enabled.
    menu.reset(ContextMenus::menuFor(&label));
    EXPECT_TRUE(item(*menu, "Copy")->isEnabled());
    item(*menu, "Copy")->trigger();
    EXPECT_EQ(clipboard.texts, QStringList({"Connected to Pavix."}));
    // The recorder is a local, so the shared pointer must let go of it before the test returns.
    Clipboard::setShared(nullptr);
}

TEST(ContextMenus, AnEditorsOwnMenuInTheLightLook) {
    QPlainTextEdit editor;
    std::unique_ptr<QMenu> menu(ContextMenus::menuFor(&editor, QPoint(2, 2)));
    EXPECT_TRUE(light(*menu));
    ASSERT_NE(item(*menu, "Paste"), nullptr);
    ASSERT_NE(item(*menu, "Undo"), nullptr);
    EXPECT_FALSE(item(*menu, "Undo")->isEnabled()) << "nothing to undo: disabled, drawn grey";
}

TEST(ContextMenus, ARightClickOpensIt) {
    QLabel label("~/kiv/workspace");
    ContextMenus::install(&label);
    label.show();
    emit label.customContextMenuRequested(QPoint(3, 3));
    QMenu* shown = nullptr;
    // The signal hands back no menu, so the open one is looked for among the application's
    // top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) shown = menu;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(light(*shown));
    shown->close();
}

} // namespace
