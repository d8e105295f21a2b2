#pragma once

#include "core/Models/ContainerInfo.hpp"
#include "core/Models/ProcessActionError.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis {

// A runtime socket that may exist on this machine, with the label shown for its containers.
struct SocketCandidate {
    std::string runtime;
    std::string path;
    bool operator==(const SocketCandidate&) const = default;
};

// Lists and controls the containers of the local runtimes through the Docker Engine API over their
// Unix sockets. Stateless; every call blocks its thread for up to its time-outs.
class ContainerRuntimeCollector {
public:
    ContainerRuntimeCollector() = delete;

    // The candidate sockets in their fixed order. Candidates below an empty home or runtime folder
    // are left out.
    static std::vector<SocketCandidate> localSocketCandidates(
        const std::string& homeDirectory, const std::optional<std::string>& runtimeDirectory);
    // The candidates that exist, each resolved file only once (the earlier label wins), with the
    // listed, unresolved path.
    static std::vector<SocketCandidate> discoverSockets(std::span<const SocketCandidate> candidates);
    // The candidates of this user's home and $XDG_RUNTIME_DIR that exist.
    static std::vector<SocketCandidate> discoverLocalSockets();

    // The running containers of every socket, each id once, sorted by name in the user's locale.
    static std::vector<ContainerInfo> collectContainers(std::span<const SocketCandidate> sockets);
    static std::vector<ContainerInfo> collectLocalContainers();

    // The containers of a listing body in the body's order; a malformed body gives none.
    static std::vector<ContainerInfo> parseContainersJSON(
        std::string_view body, const std::string& runtime, const std::string& socketPath);

    // "stop" stops the container; any other action restarts it.
    static std::expected<void, ProcessActionError> controlLocalContainer(
        const std::string& id, const std::string& socketPath, const std::string& action);

    // The text with every byte outside the unreserved and path punctuation characters as %XX;
    // "/" is encoded too, so an id stays one path segment.
    static std::string percentEncodedPathSegment(std::string_view text);
};

}
