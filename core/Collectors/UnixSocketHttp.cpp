/*
 * Sends one request over a fresh Unix stream socket and turns the bytes that come back into a
 * status and a body. The request asks the peer to close the connection, so the read loop can take
 * the end of the stream as the end of the answer. One steady-clock deadline is checked before each
 * send and each receive, while socket timeouts bound the single calls. The collected bytes then go
 * to the parser, which takes the body as chunked, as counted by Content-Length, or as everything
 * that arrived, in that order of preference. A failed step yields an empty optional, not an
 * exception or an error code.
 */
#include "core/Collectors/UnixSocketHttp.hpp"

#include "core/Formatting/PlainText.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace orvantis::unix_http {

namespace {

using Clock = std::chrono::steady_clock;

// Owns the descriptor, so each early return of the exchange closes it. Copying is deleted because
// two owners would close the same number twice.
class SocketHandle {
public:
    explicit SocketHandle(int fd)
        : fd_(fd)
    {
    }
    ~SocketHandle()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool setTimeout(int fd, int option, std::chrono::milliseconds timeout)
{
    // A zero timeval would mean "wait forever".
    const auto bounded = std::max(timeout, std::chrono::milliseconds(1));
    timeval value {};
    value.tv_sec = static_cast<time_t>(bounded.count() / 1000);
    // tv_usec must stay below one million, so whole seconds go to tv_sec: 2500 ms becomes 2 s and
    // 500000 us.
    value.tv_usec = static_cast<suseconds_t>((bounded.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

std::chrono::milliseconds remainingUntil(Clock::time_point deadline)
{
    // The cast drops fractions, so less than a millisecond left reads as 0, which callers treat as
    // expired. Past the deadline the result is negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

std::optional<int> decimalStatus(std::string_view piece)
{
    // from_chars accepts no plus sign, so one is removed first: "+200" gives 200.
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops without an error at the first character that is no digit; only the
    // comparison with the end refuses "200x".
    if (error != std::errc {} || end != piece.data() + piece.size() || piece.empty()) {
        return std::nullopt;
    }
    return value;
}

// Absent without the header; a header whose value is no number gives an empty value.
std::optional<std::optional<std::uint64_t>> contentLength(const std::vector<std::string_view>& lines)
{
    // The colon belongs to the name, so a longer header name that merely starts the same way does
    // not match.
    constexpr std::string_view name = "content-length:";
    // Index 0 is the status line. The first matching header decides; later ones are not looked at.
    for (std::size_t index = 1; index < lines.size(); ++index) {
        if (lines[index].size() < name.size() || plain_text::lowercasedAscii(lines[index].substr(0, name.size())) != name) {
            continue;
        }
        const auto value = plain_text::trimmed(lines[index].substr(name.size()));
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The whole trimmed value must be digits: "12, 12" stops at the comma and "-1" fails at
        // once, as the target is unsigned.
        if (value.empty() || error != std::errc {} || end != value.data() + value.size()) {
            return std::optional<std::uint64_t> {};
        }
        return std::optional<std::uint64_t> { length };
    }
    return std::nullopt;
}

}

std::string requestText(std::string_view method, std::string_view path)
{
    std::string request;
    // The fixed parts take 69 bytes, so 80 spare a second allocation.
    request.reserve(method.size() + path.size() + 80);
    request.append(method).append(" ").append(path);
    // Without "Connection: close" a peer could keep the stream open, and reading would end only
    // after a full receive timeout.
    request.append(" HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return request;
}

std::optional<Response> sendUnixHttpRequest(
    const std::string& socketPath, std::string_view method, std::string_view path, const Limits& limits)
{
    // Taken before connecting, so the time spent there counts against the exchange.
    const auto deadline = Clock::now() + limits.deadline;
    // A NUL would cut the path short and reach another socket.
    if (socketPath.size() > maxSocketPathBytes || socketPath.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return std::nullopt;
    }
    if (!setTimeout(socket.get(), SO_RCVTIMEO, limits.receiveTimeout)
        || !setTimeout(socket.get(), SO_SNDTIMEO, limits.sendTimeout)) {
        return std::nullopt;
    }
    // Zeroed because the copy below brings no terminator: sun_path holds 108 bytes on Linux, so a
    // path of at most 103 is followed by a NUL.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }

    const std::string request = requestText(method, path);
    std::size_t sent = 0;
    // send may accept only part of the text, so the loop goes on from the first unsent byte.
    while (sent < request.size()) {
        if (remainingUntil(deadline).count() <= 0) {
            return std::nullopt;
        }
        // Linux has no per-socket SIGPIPE switch: a peer that went away must not kill the program.
        const ssize_t count = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A signal interrupted the call before anything was sent; trying again passes the deadline
        // check first.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(count);
    }

    std::string raw;
    std::vector<char> buffer(8192);
    while (true) {
        const auto remaining = remainingUntil(deadline);
        if (remaining.count() <= 0) {
            return std::nullopt;
        }
        // Remembers which limit the next wait stands for. With the defaults, after 9 s only 1000
        // ms remain, less than the 2000 ms of allowed silence, so a timeout then means the
        // deadline.
        const bool deadlineIsNearer = remaining < limits.receiveTimeout;
        if (!setTimeout(socket.get(), SO_RCVTIMEO, deadlineIsNearer ? remaining : limits.receiveTimeout)) {
            return std::nullopt;
        }
        const ssize_t count = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Running into the deadline discards what was read. A timeout after the full allowed
        // silence falls through to the break below, and the bytes so far are parsed.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadlineIsNearer) {
            return std::nullopt;
        }
        if (count <= 0) {
            break;
        }
        // Checked before appending, so raw never exceeds the limit; header bytes count too, and a
        // response of exactly the limit passes.
        if (raw.size() + static_cast<std::size_t>(count) > limits.maxResponseBytes) {
            return std::nullopt;
        }
        raw.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return parseResponse(raw);
}

std::optional<Response> parseResponse(std::string_view raw)
{
    const auto headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // Only the header is repaired; the body keeps its bytes. The views in lines and pieces point
    // into this string, so it must outlive them.
    const std::string header = plain_text::repairedUTF8(raw.substr(0, headerEnd));
    std::string_view body = raw.substr(headerEnd + 4);

    std::vector<std::string_view> lines;
    // Pushes a line before testing for the end, so even an empty header leaves one entry for
    // lines.front().
    for (std::size_t start = 0;;) {
        const auto end = header.find("\r\n", start);
        lines.push_back(std::string_view(header).substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }

    // At most two splits at spaces, empty pieces dropped: only the second piece matters.
    std::vector<std::string_view> pieces;
    std::string_view statusLine = lines.front();
    // "HTTP/1.1 200 OK" gives "HTTP/1.1" and "200", then stops; repeated spaces produce empty
    // pieces, which are skipped.
    while (!statusLine.empty() && pieces.size() < 2) {
        const auto space = statusLine.find(' ');
        const auto piece = statusLine.substr(0, space);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        statusLine = space == std::string_view::npos ? std::string_view {} : statusLine.substr(space + 1);
    }
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    const auto status = decimalStatus(pieces[1]);
    if (!status) {
        return std::nullopt;
    }

    const bool chunked = std::any_of(lines.begin(), lines.end(), [](std::string_view line) {
        const auto text = plain_text::lowercasedAscii(line);
        return text.find("transfer-encoding:") != std::string::npos && text.find("chunked") != std::string::npos;
    });
    // Comes before the length check, so a Content-Length next to chunked encoding is ignored.
    if (chunked) {
        return Response { *status, decodeChunkedBody(body) };
    }
    if (const auto length = contentLength(lines)) {
        // A body cut short (the peer fell silent or went away) is no answer, not a shorter listing.
        if (!*length || body.size() < **length) {
            return std::nullopt;
        }
        // Bytes past the announced length are dropped. The cast loses nothing, as the length is at
        // most body.size() here.
        body = body.substr(0, static_cast<std::size_t>(**length));
    }
    return Response { *status, std::string(body) };
}

std::string decodeChunkedBody(std::string_view data)
{
    // For "4\r\nWiki\r\n0\r\n\r\n" the first size line ends at 1, the data runs from 3 to 7 and
    // the next size line starts at 9; its 0 ends the loop with "Wiki".
    std::string result;
    std::size_t position = 0;
    while (position < data.size()) {
        const auto lineEnd = data.find("\r\n", position);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        std::string_view sizeLine = data.substr(position, lineEnd - position);
        while (sizeLine.starts_with(';')) {
            sizeLine.remove_prefix(1);
        }
        // Cuts off a chunk extension: "1a;name=x" leaves "1a", which is 26 in base 16.
        sizeLine = plain_text::trimmed(sizeLine.substr(0, sizeLine.find(';')));
        std::uint64_t size = 0;
        const auto [end, error] = std::from_chars(sizeLine.data(), sizeLine.data() + sizeLine.size(), size, 16);
        const bool whole = end == sizeLine.data() + sizeLine.size() && !sizeLine.empty();
        // On overflow from_chars still moves past all the digits, so the test for a whole number
        // stays meaningful.
        if (error == std::errc::result_out_of_range && whole) {
            // A size beyond any real body: the rest of what arrived is the chunk.
            size = std::numeric_limits<std::uint64_t>::max();
        } else if (error != std::errc {} || !whole) {
            break;
        }
        if (size < 1) {
            break;
        }
        const std::size_t start = lineEnd + 2;
        // The minimum keeps the append within the data; start cannot pass the end because the line
        // break was found there.
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, data.size() - start));
        result.append(data.substr(start, length));
        const std::size_t after = start + length;
        // With fewer than two bytes left there is no room for the line break after the data, so no
        // further chunk can follow.
        if (data.size() - after < 2) {
            break;
        }
        position = after + 2;
    }
    return result;
}

}
