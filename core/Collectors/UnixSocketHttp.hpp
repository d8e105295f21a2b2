#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis::unix_http {

struct Response {
    int status = 0;
    std::string body;
    bool operator==(const Response&) const = default;
};

// Bounds of one exchange. The runtime is an outside peer: a response past maxResponseBytes, or an
// exchange still running at the deadline, gives no response.
struct Limits {
    std::chrono::milliseconds sendTimeout { 2000 };
    // The longest silence while reading; silence ends the reading, it is not a failure.
    std::chrono::milliseconds receiveTimeout { 2000 };
    std::chrono::milliseconds deadline { 10000 };
    std::size_t maxResponseBytes = 16 * 1024 * 1024;
};

// Paths this long or longer cannot be connected.
inline constexpr std::size_t maxSocketPathBytes = 103;

// One HTTP/1.1 request without body on a new connection to the Unix socket; the whole response
// is read until the peer closes or falls silent. No response when any step fails or the body
// falls short of its Content-Length.
std::optional<Response> sendUnixHttpRequest(
    const std::string& socketPath, std::string_view method, std::string_view path, const Limits& limits = {});

// The request text sent for method and path.
std::string requestText(std::string_view method, std::string_view path);

// Status and body of raw response bytes (a chunked body decoded); none without a header end or a
// numeric status, or when the body is shorter than its Content-Length.
std::optional<Response> parseResponse(std::string_view raw);

// The data of a chunked body. Ends at the last chunk, at a size line that is not a number and at
// the end of the data; a chunk larger than what arrived gives what arrived.
std::string decodeChunkedBody(std::string_view data);

}
