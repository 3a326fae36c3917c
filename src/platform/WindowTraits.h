// What the app's windows ask of the X11 window manager beyond Qt's flags: tool windows on every
// workspace, the frame a window will get, restoring without focus, and whether a compositor runs.
#pragma once

#include <QMargins>
#include <optional>

class QWindow;

namespace WindowTraits {
// Call before each show: an unmapped window gets the states merged into its _NET_WM_STATE (Qt adds
// its own on mapping) and _NET_WM_DESKTOP "all"; a mapped one asks the window manager by message.
// Without an X11 display it does nothing.
void showOnAllWorkspaces(QWindow* window);

// Whether a compositing manager draws the window's screen (its _NET_WM_CM_S<n> selection has an
// owner), so that translucent pixels blend with what lies below. Off X11 the answer is yes: Wayland
// always composites and offscreen renders keep their alpha.
bool compositing(QWindow* window = nullptr);

// The window manager's frame around `window` (created, mapped or not): read from _NET_FRAME_EXTENTS,
// which an unmapped window first asks for with _NET_REQUEST_FRAME_EXTENTS and waits up to 0.5 s.
// Nothing without an X11 window manager that supports it.
std::optional<QMargins> frameExtents(QWindow* window);

// Asks the window manager to take a minimised window out of its minimised state without giving it
// the focus (removing _NET_WM_STATE_HIDDEN). False when there is no X11 display to ask; the window
// manager may still ignore it.
bool restoreQuietly(QWindow* window);
} // namespace WindowTraits
