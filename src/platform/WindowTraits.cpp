#include "platform/WindowTraits.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t addState = 1;
constexpr uint32_t fromApplication = 1;

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

QList<xcb_atom_t> currentStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    QList<xcb_atom_t> states;
    const auto cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) return states;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            states.append(atoms[i]);
    }
    std::free(reply);
    return states;
}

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
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void WindowTraits::showOnAllWorkspaces(QWindow* window) {
    if (!window || !qGuiApp) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window->winId());

    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const xcb_atom_t desktop = intern(connection, "_NET_WM_DESKTOP");
    const QList<xcb_atom_t> wanted{intern(connection, "_NET_WM_STATE_STICKY"),
                                   intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                   intern(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE || wanted.contains(XCB_ATOM_NONE)) return;

    if (window->isVisible()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        sendToRoot(connection, root, id, state, {addState, wanted[0], wanted[1], fromApplication});
        sendToRoot(connection, root, id, state, {addState, wanted[2], 0, fromApplication});
        sendToRoot(connection, root, id, desktop, {allDesktops, fromApplication});
    } else {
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
