// The context menus of the texts the setup, settings and debug windows let the user select or edit: the
// light menus every window of the app opens, with the usual items ("Copy" and "Select All" for a label,
// the editor's own for an editor), disabled where they cannot act.
#pragma once

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPoint;

namespace ContextMenus {
// From now on the label's right click opens the light menu.
void install(QLabel* label);
void install(QPlainTextEdit* editor);
// The menu for the label as it is now (owned by the caller), and the editor's at `position`.
QMenu* menuFor(QLabel* label);
QMenu* menuFor(QPlainTextEdit* editor, const QPoint& position);
} // namespace ContextMenus
