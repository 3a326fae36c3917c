// What a floating tool window asks of the X11 window manager beyond Qt's flags: to be on every
// workspace and out of the taskbar and pager. Without an X11 display it does nothing.
#pragma once

class QWindow;

namespace WindowTraits {
// Call before each show: an unmapped window gets the states merged into its _NET_WM_STATE (Qt adds
// its own on mapping) and _NET_WM_DESKTOP "all"; a mapped one asks the window manager by message.
void showOnAllWorkspaces(QWindow* window);
} // namespace WindowTraits
