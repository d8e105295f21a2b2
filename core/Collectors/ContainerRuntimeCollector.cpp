/*
 * Finds container runtime sockets, lists their containers over HTTP and sends stop or restart
 * requests to one of them. Discovery reduces a ranked list of paths to distinct existing sockets;
 * listing asks each in turn, parses the JSON and merges the answers into one list sorted by name.
 * Rank matters at both steps, because the first socket or container seen wins over later
 * duplicates. Each container carries the path of the socket it came from, which a control request
 * needs. No state is kept between calls, and a source that fails while listing is skipped rather
 * than reported.
 */
#include "core/Collectors/ContainerRuntimeCollector.hpp"

#include "core/Collectors/UnixSocketHttp.hpp"
#include "core/Formatting/BoundedJson.hpp"
#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"
#include "core/Platform/HomeDirectory.hpp"
#include "core/Remote/SSHText.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <unordered_set>

namespace orvantis {

namespace {

using Json = nlohmann::json;

// A listing reads at most 2 s of silence and 10 s in all.
const unix_http::Limits listingLimits {};

// A stop answers only after the container has ended, which may take its whole grace period
// (10 s by default), so control requests wait longer for the answer.
const unix_http::Limits controlLimits { .sendTimeout = std::chrono::seconds(2),
    .receiveTimeout = std::chrono::seconds(30),
    .deadline = std::chrono::seconds(30),
    .maxResponseBytes = 16 * 1024 * 1024 };

// The second part must be relative: with std::filesystem an absolute one would replace the folder.
std::string joinedPath(const std::string& folder, std::string_view relative)
{
    return (std::filesystem::path(folder) / relative).string();
}

// Follows symbolic links to the one real path behind them. It fails, giving none, when a part of
// the path is missing or cannot be entered.
std::optional<std::string> resolvedRealPath(const std::string& path)
{
    char buffer[PATH_MAX] {};
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// The first count code points of UTF-8 text.
std::string prefixCodePoints(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        // One lead byte is taken, then the continuation bytes (10xxxxxx) that belong to it, so a
        // cut never falls inside a character. With the 3 bytes of "né", a count of 1 ends at 1 and
        // a count of 2 ends at 3.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return text.substr(0, end);
}

// A whole number from a JSON integer, or a finite float truncated; anything out of the signed
// 64-bit range or not a number gives none.
std::optional<std::int64_t> integerValue(const Json& value)
{
    // Comes first because the JSON library also counts unsigned values as integers; read as
    // signed, 2^63 would turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Truncated towards zero before the range test, so 80.9 gives 80 and -0.5 gives 0. The
        // range must be checked before the cast, which is undefined for a value that does not fit.
        const double number = std::trunc(value.get<double>());
        // 2^63 is exactly representable; every double below it fits.
        if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// The fallback replaces a missing key or a value of another type. An empty string is a string and
// is returned as it is.
std::string textOr(const Json& object, const char* key, std::string fallback)
{
    const auto value = object.find(key);
    if (value != object.end() && value->is_string()) {
        return value->get<std::string>();
    }
    return fallback;
}

// Uses the first listed name without its surrounding slashes, or the short ID when there is none
// to use. A single entry that is not a string rejects the list, even if the first is good.
std::string containerName(const Json& object, const std::string& shortID)
{
    const auto names = object.find("Names");
    if (names == object.end() || !names->is_array() || names->empty()
        || !std::all_of(names->begin(), names->end(), [](const Json& name) { return name.is_string(); })) {
        return shortID;
    }
    const std::string& first = names->front().get_ref<const std::string&>();
    const auto start = first.find_first_not_of('/');
    if (start == std::string::npos) {
        return shortID;
    }
    // For "/web/" start is 1 and the last other character is at 3, so 3 characters are taken:
    // "web". Slashes inside the name stay.
    return first.substr(start, first.find_last_not_of('/') - start + 1);
}

// An entry that is not an object discards the whole list, while a bad field inside an entry
// affects just that entry.
std::vector<ContainerPortMapping> containerPorts(const Json& object)
{
    const auto ports = object.find("Ports");
    if (ports == object.end() || !ports->is_array()
        || !std::all_of(ports->begin(), ports->end(), [](const Json& port) { return port.is_object(); })) {
        return {};
    }
    std::vector<ContainerPortMapping> mappings;
    for (const auto& port : *ports) {
        ContainerPortMapping mapping;
        if (const auto value = port.find("PrivatePort"); value != port.end()) {
            // 0 stands for a private port that is missing or unreadable. The public port stays
            // optional, so an unpublished port can be told from a number.
            mapping.privatePort = integerValue(*value).value_or(0);
        }
        if (const auto value = port.find("PublicPort"); value != port.end()) {
            mapping.publicPort = integerValue(*value);
        }
        mapping.protocolType = plain_text::lowercasedAscii(textOr(port, "Type", "tcp"));
        if (const auto value = port.find("IP"); value != port.end() && value->is_string()) {
            mapping.ip = value->get<std::string>();
        }
        // An entry needs at least one usable port number: {"PrivatePort": "80"} holds text, reads
        // as 0 and is dropped, while a public port alone is enough.
        if (mapping.privatePort >= 1 || mapping.publicPort.value_or(0) >= 1) {
            mappings.push_back(std::move(mapping));
        }
    }
    return mappings;
}

}

// The order is a ranking: when two paths lead to the same socket, discovery keeps the earlier one
// and with it the runtime name shown to the user. Folders that are empty or not given add no
// candidates, since joining them would produce paths relative to the working directory.
std::vector<SocketCandidate> ContainerRuntimeCollector::localSocketCandidates(
    const std::string& homeDirectory, const std::optional<std::string>& runtimeDirectory)
{
    std::vector<SocketCandidate> candidates;
    const bool hasHome = !homeDirectory.empty();
    const bool hasRuntime = runtimeDirectory && !runtimeDirectory->empty();
    if (hasHome) {
        candidates.push_back({ "OrbStack", joinedPath(homeDirectory, ".orbstack/run/docker.sock") });
    }
    candidates.push_back({ "Docker", "/var/run/docker.sock" });
    if (hasHome) {
        candidates.push_back({ "Docker Desktop", joinedPath(homeDirectory, ".docker/run/docker.sock") });
        candidates.push_back(
            { "Podman", joinedPath(homeDirectory, ".local/share/containers/podman/machine/podman.sock") });
    }
    if (hasRuntime) {
        candidates.push_back({ "Podman", joinedPath(*runtimeDirectory, "podman/podman.sock") });
    }
    candidates.push_back({ "Podman", "/run/podman/podman.sock" });
    if (hasRuntime) {
        candidates.push_back({ "Docker", joinedPath(*runtimeDirectory, "docker.sock") });
    }
    if (hasHome) {
        candidates.push_back({ "Docker Desktop", joinedPath(homeDirectory, ".docker/desktop/docker.sock") });
    }
    return candidates;
}

std::vector<SocketCandidate> ContainerRuntimeCollector::discoverSockets(std::span<const SocketCandidate> candidates)
{
    std::vector<SocketCandidate> found;
    std::unordered_set<std::string> seen;
    for (const auto& candidate : candidates) {
        std::error_code error;
        // The error_code form does not throw, so a folder that may not be read counts as having no
        // socket.
        if (!std::filesystem::exists(candidate.path, error)) {
            continue;
        }
        // Compared by real path, because one runtime often links its socket into a second place.
        // If /var/run/docker.sock links to the one in the home folder, they resolve alike and the
        // home entry, listed earlier, is kept.
        const std::string resolved = resolvedRealPath(candidate.path).value_or(candidate.path);
        if (seen.insert(resolved).second) {
            // The candidate keeps its own path; the resolved one serves for comparison alone.
            found.push_back(candidate);
        }
    }
    return found;
}

std::vector<SocketCandidate> ContainerRuntimeCollector::discoverLocalSockets()
{
    std::optional<std::string> runtimeDirectory;
    // getenv returns null for an unset variable, which must not be assigned to a string.
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) {
        runtimeDirectory = value;
    }
    const auto candidates = localSocketCandidates(currentHomeDirectory(), runtimeDirectory);
    return discoverSockets(candidates);
}

// A socket that does not answer, or answers outside 200 to 299, adds nothing, so an empty result
// does not tell an idle runtime from an unreachable one.
std::vector<ContainerInfo> ContainerRuntimeCollector::collectContainers(std::span<const SocketCandidate> sockets)
{
    std::vector<ContainerInfo> containers;
    std::unordered_set<std::string> seenIDs;
    for (const auto& socket : sockets) {
        const auto response = unix_http::sendUnixHttpRequest(socket.path, "GET", "/containers/json", listingLimits);
        if (!response || response->status < 200 || response->status > 299) {
            continue;
        }
        for (auto& container : parseContainersJSON(response->body, socket.runtime, socket.path)) {
            // The same container can be reported through two sockets; the earlier one supplies the
            // entry and the socket path used to control it. The set stores its own copy of the ID,
            // so moving the container afterwards is fine.
            if (seenIDs.insert(container.id).second) {
                containers.push_back(std::move(container));
            }
        }
    }
    // Stable, so containers whose names compare equal stay in socket order and do not swap places
    // between listings of the same data.
    std::stable_sort(containers.begin(), containers.end(), [](const ContainerInfo& left, const ContainerInfo& right) {
        return localized_text::compareCaseInsensitive(left.name, right.name) < 0;
    });
    return containers;
}

std::vector<ContainerInfo> ContainerRuntimeCollector::collectLocalContainers()
{
    const auto sockets = discoverLocalSockets();
    return collectContainers(sockets);
}

std::vector<ContainerInfo> ContainerRuntimeCollector::parseContainersJSON(
    std::string_view body, const std::string& runtime, const std::string& socketPath)
{
    // The parser refuses a whole document for one ill-formed byte: repaired first, a bad byte in one
    // name costs that character (U+FFFD) and no container. Bytes outside strings stay a syntax error.
    const Json parsed = bounded_json::parse(plain_text::repairedUTF8(body));
    // An answer that is not an array of objects is refused as a whole, such as an error object
    // sent in place of the list.
    if (parsed.is_discarded() || !parsed.is_array()
        || !std::all_of(parsed.begin(), parsed.end(), [](const Json& element) { return element.is_object(); })) {
        return {};
    }
    std::vector<ContainerInfo> containers;
    containers.reserve(parsed.size());
    for (const auto& object : parsed) {
        const auto id = object.find("Id");
        // Without an ID a container can be neither recognised as a duplicate nor controlled, so it
        // alone is left out.
        if (id == object.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
            continue;
        }
        ContainerInfo container;
        container.id = id->get<std::string>();
        container.shortID = prefixCodePoints(container.id, 12);
        // Needs the short ID set just above, as the name falls back to it.
        container.name = containerName(object, container.shortID);
        container.image = textOr(object, "Image", "unknown");
        container.state = textOr(object, "State", "unknown");
        // Also relies on the line before it: with State "exited" and no Status, both read
        // "exited".
        container.status = textOr(object, "Status", container.state);
        container.runtime = runtime;
        container.socketPath = socketPath;
        container.ports = containerPorts(object);
        containers.push_back(std::move(container));
    }
    return containers;
}

std::expected<void, ProcessActionError> ContainerRuntimeCollector::controlLocalContainer(
    const std::string& id, const std::string& socketPath, const std::string& action)
{
    // Anything but the exact text "stop" becomes a restart, so the caller's text never enters the
    // request path.
    const std::string verb = action == "stop" ? "stop" : "restart";
    // The ID is encoded to keep it one path segment: "a/b" becomes "a%2Fb" and cannot name another
    // endpoint.
    const std::string path = fmt::format("/containers/{}/{}", percentEncodedPathSegment(id), verb);
    const auto response = unix_http::sendUnixHttpRequest(socketPath, "POST", path, controlLimits);
    if (!response) {
        // Code -1 marks that no HTTP answer was had; the error at the end carries the HTTP status
        // instead.
        return std::unexpected(
            ProcessActionError::systemError(-1, fmt::format("Cannot connect to container socket {}.", socketPath)));
    }
    // 304 is the answer for a container already in the requested state, for instance one already
    // stopped, so it counts as done.
    if ((response->status >= 200 && response->status <= 299) || response->status == 304) {
        return {};
    }
    const std::string bodyText = plain_text::repairedUTF8(response->body);
    std::string message(plain_text::trimmed(bodyText));
    // Keeps the error readable when the runtime sends no body: a bare 500 becomes "HTTP 500".
    if (message.empty()) {
        message = fmt::format("HTTP {}", response->status);
    }
    return std::unexpected(ProcessActionError::systemError(response->status, std::move(message)));
}

// Works byte by byte, so each byte of a UTF-8 character is escaped: "é" becomes "%C3%A9". A
// percent sign is escaped as well, so text must not be encoded twice: "%2F" would become "%252F".
std::string ContainerRuntimeCollector::percentEncodedPathSegment(std::string_view text)
{
    // The characters a URL path may hold unescaped, without "/".
    constexpr std::string_view allowedPunctuation = "!$&'()*+,-.:;=@_~";
    std::string encoded;
    encoded.reserve(text.size());
    // Read as unsigned, since a signed char above 0x7F would be negative and print with a minus
    // sign.
    for (const unsigned char c : text) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric || allowedPunctuation.find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += fmt::format("%{:02X}", c);
        }
    }
    return encoded;
}

}
