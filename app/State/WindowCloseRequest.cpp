/*
 * Asks the window manager to close each listed window that belongs to a process, and reports
 * whether a request was sent, not whether a window closed.
 */
#include "app/State/WindowCloseRequest.hpp"
#include "app/State/X11Properties.hpp"

namespace orvantis {

bool requestWindowClose(std::int32_t pid)
{
    // A pid below 1 is turned away before X11 is touched.
    xcb_connection_t* connection = pid >= 1 ? x11Connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t closeWindow = internAtom(connection, "_NET_CLOSE_WINDOW");
    if (closeWindow == XCB_ATOM_NONE) {
        return false;
    }
    bool asked = false;
    for (const std::uint32_t window : clientList(connection)) {
        if (windowProcessID(connection, window) != pid) {
            continue;
        }
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = closeWindow;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2; // source: a pager or task list, acting for the user
        // Sent to the root window with the substructure masks, which is where a window manager
        // listens for such requests.
        xcb_send_event(connection, 0, root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        asked = true;
    }
    // xcb buffers its output; without the flush the requests could stay unsent.
    xcb_flush(connection);
    return asked;
}

}
