/*
 * Finds the process ids of the X server and the window manager, each by its own route, and gathers
 * them in a set. The server's id comes from the kernel's record of the socket's peer, the
 * manager's from window properties that start at the root window. Each helper returns nothing when
 * a step fails, so one can be missing without losing the other.
 */
#include "app/State/DesktopSessionProcesses.hpp"

#include "app/State/X11Properties.hpp"

#include <sys/socket.h>

namespace orvantis {

namespace {

std::optional<std::int32_t> xServerProcessID(xcb_connection_t* connection)
{
    const int fd = xcb_get_file_descriptor(connection);
    sockaddr_storage address {};
    socklen_t addressLength = sizeof address;
    // Over TCP the peer is a port, not a process of this machine we could name.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 || address.ss_family != AF_UNIX) {
        return std::nullopt;
    }
    ucred credentials {};
    socklen_t credentialsLength = sizeof credentials;
    // The kernel fills in these credentials, not the peer. Ids below 2 are refused: 0 means a peer
    // not visible in this pid namespace, and 1 is init.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) != 0 || credentials.pid < 2) {
        return std::nullopt;
    }
    return credentials.pid;
}

std::optional<std::int32_t> windowManagerProcessID(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> named = cardinalProperty(connection, root, check, XCB_ATOM_WINDOW);
    if (named.empty()) {
        return std::nullopt;
    }
    // A live manager's check window names itself; a stale root property left by a dead one does not.
    const std::vector<std::uint32_t> self = cardinalProperty(connection, named.front(), check, XCB_ATOM_WINDOW);
    if (self.empty() || self.front() != named.front()) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> pid = windowProcessID(connection, named.front());
    return pid && *pid >= 2 ? pid : std::nullopt;
}

}

std::unordered_set<std::int32_t> desktopSessionProcessIDs(xcb_connection_t* connection)
{
    std::unordered_set<std::int32_t> pids;
    // The helpers use the connection without checking it, so a null or broken one has to stop
    // here.
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        return pids;
    }
    for (const std::optional<std::int32_t> pid : { xServerProcessID(connection), windowManagerProcessID(connection) }) {
        if (pid) {
            pids.insert(*pid);
        }
    }
    return pids;
}

}
