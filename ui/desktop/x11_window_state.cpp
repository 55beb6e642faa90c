/*
 * Sets or clears the skip-taskbar and skip-pager states of a window through xcb, and recognises
 * the X events that tell of a WM_STATE change. setSkipTaskbar() first finds out whether the window
 * manager has taken the window on: if so it sends the manager a request, otherwise it edits the
 * window's property directly. Without an X11 connection setSkipTaskbar() does nothing. Several
 * steps wait for a reply from the X server, so a call costs a few round trips.
 */
#include "ui/desktop/x11_window_state.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ICCCM WM_STATE values.
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

// xcb hands out replies allocated with malloc, which the caller must release with free; a null
// reply, as after an error, is simply not freed.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 is only_if_exists: an atom not known to the server yet is created, so NONE comes back
    // only when the request itself fails.
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                         &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether the window manager manages the window (ICCCM WM_STATE Normal or
// Iconic); then its state may only be changed by asking the manager.
bool isManaged(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    // Offset 0 and length 1 count in 32-bit units, so this fetches just the first four bytes, the
    // state; the icon window that may follow it is not needed.
    const auto cookie = xcb_get_property(connection, 0, window, wmState, wmState, 0, 1);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                          &std::free);
    // A window without the property gives format 0, so one that was never mapped ends here as not
    // managed. A withdrawn one whose property remains fails the state comparison below instead.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return false;
    const auto state = *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return state == kNormalState || state == kIconicState;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

void askManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                const std::array<xcb_atom_t, 2>& states, bool on) {
    // One message carries both states, so the manager changes them together.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = netWmState;
    event.data.data32[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.data.data32[1] = states[0];
    event.data.data32[2] = states[1];
    event.data.data32[3] = 1;  // from an ordinary application
    // The request goes to the root window with the substructure masks because that is where a
    // window manager listens; sent to the window itself it would not reach the manager.
    xcb_send_event(connection, 0, rootOf(connection, window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Before mapping, the property is the client's own; Qt merges its states
// into whatever it finds there when it maps the window.
void setProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                 const std::array<xcb_atom_t, 2>& states, bool on) {
    // The length is again in 32-bit units, so up to 1024 atoms are read. They must be read first
    // because the write below replaces the whole list, and states set by others, such as
    // stay-on-top, would be lost.
    const auto cookie = xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                          &std::free);
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(first, first + reply->value_len);
    }
    // Erasing before adding keeps each state in the list once, however often this runs. From
    // {ABOVE, SKIP_TASKBAR}, switching on gives {ABOVE, SKIP_TASKBAR, SKIP_PAGER} and switching
    // off gives {ABOVE}.
    for (const xcb_atom_t state : states) {
        std::erase(atoms, state);
        if (on) atoms.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

}  // namespace

namespace {

xcb_connection_t* x11Connection() {
    // Null before the application object exists and on platforms other than X11, such as native
    // Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform answers too, without a connection.
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

unsigned long wmStateChangedWindow(const QByteArray& eventType, void* message) {
    if (eventType != "xcb_generic_event_t") return 0;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client with SendEvent; masking it off leaves
    // the event type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return 0;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    // A deleted property is passed over; only a newly written state counts.
    if (notify->state != XCB_PROPERTY_NEW_VALUE) return 0;
    // Looked up once, at the first property event, since an atom keeps its value while the X
    // server runs; this spares a round trip for each later event.
    static const xcb_atom_t wmState = internAtom(x11Connection(), "WM_STATE");
    return notify->atom == wmState ? notify->window : 0;
}

void setSkipTaskbar(QWidget* window, bool skip) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window) return;
    // The window handle knows the current X window; QWidget::winId() keeps
    // the first one, which Qt may since have replaced.
    window->winId();  // creates the window when it does not exist yet
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const xcb_atom_t netWmState = internAtom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> states = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                              internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // Asked afresh on each call, because the window may have been mapped, withdrawn or replaced
    // since the last one.
    if (isManaged(connection, id))
        askManager(connection, id, netWmState, states, skip);
    else
        setProperty(connection, id, netWmState, states, skip);
    // xcb only buffers the requests above; without the flush they could sit unsent until something
    // else writes to the connection.
    xcb_flush(connection);
}
