/*
 * Reads window properties and process ids over the application's XCB connection and sends window
 * activation requests. A caller gets the connection from x11Connection, tests it for null and
 * passes it to the other functions, which use it unchecked. Property reads go through
 * cardinalProperty, where an absent atom, a failed request and a foreign format all end as an
 * empty list. The queries block until the X server replies, while the activation request is sent
 * without waiting for an answer.
 */
#include "app/State/X11Properties.hpp"

#include <QGuiApplication>

#include <xcb/res.h>

#include <cstdlib>
#include <cstring>

namespace orvantis {

xcb_connection_t* x11Connection()
{
    // The offscreen platform also answers QX11Application, but without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The argument 1 is only_if_exists: a name nobody has interned gives XCB_ATOM_NONE instead of
    // creating a new atom, and so does a failed request.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

std::vector<std::uint32_t> cardinalProperty(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<std::uint32_t> values;
    if (property == XCB_ATOM_NONE) {
        return values;
    }
    // The limit counts 32-bit units, so at most 4096 values (16384 bytes) are read. A property of
    // another type comes back without data and gives an empty list.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes make 3 values.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::vector<std::uint32_t> clientList(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    return cardinalProperty(connection, root, internAtom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

std::optional<std::int32_t> windowProcessID(xcb_connection_t* connection, xcb_window_t window)
{
    const auto valid = [](std::uint32_t pid) {
        // Zero and values above 0x7fffffff are refused, as the latter would turn negative in the
        // cast.
        return pid >= 1 && pid <= 0x7fffffff ? std::optional(static_cast<std::int32_t>(pid)) : std::nullopt;
    };
    // This reply belongs to the connection's cache and must not be freed, unlike the replies
    // below.
    const xcb_query_extension_reply_t* resource = xcb_get_extension_data(connection, &xcb_res_id);
    xcb_res_query_client_ids_reply_t* reply = nullptr;
    if (resource != nullptr && resource->present) {
        const xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
        reply = xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr);
    }
    if (reply == nullptr) {
        // No extension, or one older than 1.2.
        const std::vector<std::uint32_t> pids
            = cardinalProperty(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
        return pids.empty() ? std::nullopt : valid(pids.front());
    }
    std::optional<std::int32_t> pid;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
        // The length is in bytes, so 4 means exactly one pid.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 && ids.data->length == 4) {
            pid = valid(*xcb_res_client_id_value_value(ids.data));
        }
    }
    std::free(reply);
    return pid;
}

void requestActivation(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return;
    }
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager: the user asked for it
    message.data.data32[1] = XCB_CURRENT_TIME;
    // EWMH wants the message sent to the root window with both substructure masks, which is how
    // the window manager receives it.
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    // No reply is awaited, so without the flush the event could stay in XCB's output buffer.
    xcb_flush(connection);
}

}
