/*
 * Talks to the X server and window manager directly through xcb for window hints that follow the
 * EWMH conventions. Public methods borrow Qt's connection, look up atoms by name, and then either
 * read and write properties or send requests to the root window, where the window manager listens.
 * Requests are only queued by xcb, so methods that send them flush before returning or waiting.
 * Without an X11 connection each method returns early with a fixed answer.
 */
#include "platform/WindowTraits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QThread>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t removeState = 0;
constexpr uint32_t addState = 1;
constexpr uint32_t fromApplication = 1;
constexpr int extentsWaitMs = 500;

// Null before the application object exists and on platforms other than X11, such as Wayland. The
// connection stays Qt's and is not to be closed here.
xcb_connection_t* x11Connection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Atoms never change for a connection, and the app has one: each name is asked for once.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    // The cache has no lock, so these helpers belong on one thread.
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE here means a failed
    // request, not an unknown name. A failure is not cached and the next call asks again.
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    known.insert(key, atom);
    return atom;
}

// The index of the X screen a window lies on; the first screen for a window not yet made.
int screenIndex(xcb_connection_t* connection, QWindow* window) {
    // Checking handle() first matters because winId() would create the native window as a side
    // effect.
    if (!window || !window->handle()) return 0;
    const auto cookie = xcb_get_geometry(connection, xcb_window_t(window->winId()));
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, cookie, nullptr);
    if (!reply) return 0;
    // The geometry reply names the root window of the window's screen; its position among the
    // connection's roots is the index. A failed reply or an unmatched root falls back to 0.
    const xcb_window_t root = reply->root;
    std::free(reply);
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it), ++index)
        if (it.data->root == root) return index;
    return 0;
}

// The reverse of screenIndex; an index past the last screen gives the first screen's root.
xcb_window_t rootOf(xcb_connection_t* connection, int index) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < index && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// A 32-bit property as a list of values; empty when it is absent or of another form.
QList<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type) {
    QList<uint32_t> values;
    // Reads from offset 0 without deleting the property, at most 1024 values of 32 bits; anything
    // beyond that is cut off.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) return values;
    // When the stored type differs from the one asked for, the server still replies, with the real
    // type and no data, so both type and format are checked.
    if (reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes hold 4 values.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(data[i]);
    }
    std::free(reply);
    return values;
}

QList<xcb_atom_t> currentStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    return cardinals(connection, window, property, XCB_ATOM_ATOM);
}

// Whether the running window manager says it understands a hint (it lists it in _NET_SUPPORTED).
bool supported(xcb_connection_t* connection, xcb_window_t root, const char* hint) {
    const xcb_atom_t atom = intern(connection, hint);
    return atom != XCB_ATOM_NONE &&
           cardinals(connection, root, intern(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(atom);
}

std::optional<QMargins> readExtents(xcb_connection_t* connection, xcb_window_t window) {
    const QList<uint32_t> values =
        cardinals(connection, window, intern(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    // An absent property reads as an empty list, so this also covers a window manager that has not
    // set it yet. Values 4, 5, 30, 6 become left 4, top 30, right 5, bottom 6.
    if (values.size() != 4) return std::nullopt;
    // The property's order is left, right, top, bottom.
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

// Sends a client message about `window` to the root. The event has room for five 32-bit values,
// which is the limit for `data`; those not given stay 0. The caller flushes.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data)
        event.data.data32[i++] = value;
    // Window managers select these two event masks on the root, which is how the message reaches
    // them.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void WindowTraits::showOnAllWorkspaces(QWindow* window) {
    xcb_connection_t* connection = x11Connection();
    if (!window || !connection) return;
    const auto id = xcb_window_t(window->winId());

    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const xcb_atom_t desktop = intern(connection, "_NET_WM_DESKTOP");
    const QList<xcb_atom_t> wanted{intern(connection, "_NET_WM_STATE_STICKY"),
                                   intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                   intern(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // All or nothing: one missing atom leaves the window untouched.
    if (state == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE || wanted.contains(XCB_ATOM_NONE)) return;

    // Once a window is shown, its state belongs to the window manager and has to be requested by
    // message. Before that, the properties are written directly, for the window manager to read
    // when the window appears.
    if (window->isVisible()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // One state message carries at most two atoms, so the three wanted ones take two messages.
        sendToRoot(connection, root, id, state, {addState, wanted[0], wanted[1], fromApplication});
        sendToRoot(connection, root, id, state, {addState, wanted[2], 0, fromApplication});
        sendToRoot(connection, root, id, desktop, {allDesktops, fromApplication});
    } else {
        // The property is replaced as a whole, so states already set are read first and kept, and
        // an atom present already is not added twice.
        QList<xcb_atom_t> states = currentStates(connection, id, state);
        for (xcb_atom_t atom : wanted)
            if (!states.contains(atom)) states.append(atom);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.constData());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    }
    xcb_flush(connection);
}

bool WindowTraits::compositing(QWindow* window) {
    xcb_connection_t* connection = x11Connection();
    // Without X11 the answer is yes, as under Wayland, where a compositor draws every window.
    if (!connection) return true;
    const int index = screenIndex(connection, window);
    // A compositing manager owns one selection per screen, "_NET_WM_CM_S0" for the first; an owner
    // means it is running. A null window asks about the first screen.
    const xcb_atom_t selection = intern(connection, ("_NET_WM_CM_S" + QByteArray::number(index)).constData());
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

std::optional<QMargins> WindowTraits::frameExtents(QWindow* window) {
    xcb_connection_t* connection = x11Connection();
    if (!window || !connection) return std::nullopt;
    // winId() creates the native window if needed, so screenIndex below finds a real one.
    const auto id = xcb_window_t(window->winId());
    // Extents already known return at once, without the request or the wait.
    if (const auto known = readExtents(connection, id)) return known;
    const xcb_window_t root = rootOf(connection, screenIndex(connection, window));
    // A window manager that does not list the request would never answer, and the full wait would
    // be wasted.
    if (!supported(connection, root, "_NET_REQUEST_FRAME_EXTENTS")) return std::nullopt;
    sendToRoot(connection, root, id, intern(connection, "_NET_REQUEST_FRAME_EXTENTS"), {});
    xcb_flush(connection);
    // The window manager answers by setting the property, usually within a few milliseconds.
    QElapsedTimer waited;
    waited.start();
    // Blocks the calling thread, reading the property about every 2 ms for up to 500 ms; each read
    // is a round trip to the server. No answer in that time gives nothing.
    while (waited.elapsed() < extentsWaitMs) {
        if (const auto extents = readExtents(connection, id)) return extents;
        QThread::msleep(2);
    }
    return std::nullopt;
}

// Asks the window manager to take the hidden state off the window, with no activation request of
// its own. True means that the request was sent, not that the window is back.
bool WindowTraits::restoreQuietly(QWindow* window) {
    xcb_connection_t* connection = x11Connection();
    if (!window || !connection) return false;
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const xcb_atom_t hidden = intern(connection, "_NET_WM_STATE_HIDDEN");
    if (state == XCB_ATOM_NONE || hidden == XCB_ATOM_NONE) return false;
    const auto id = xcb_window_t(window->winId());
    sendToRoot(connection, rootOf(connection, screenIndex(connection, window)), id, state,
               {removeState, hidden, 0, fromApplication});
    xcb_flush(connection);
    return true;
}
