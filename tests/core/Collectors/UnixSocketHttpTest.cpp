/*
 * Checks an HTTP client that talks over a Unix socket, at two levels. Tables of raw strings first
 * go straight into the chunk decoder and the response parser, with no socket involved. The fixture
 * tests then run a UnixSocketServer on a socket file in a temporary folder and call
 * sendUnixHttpRequest against it, with a handler playing one kind of peer. A request ends in a
 * complete Response or in no value. The server has to be built before the request is sent, because
 * connecting needs a bound socket.
 */
#include "core/Collectors/UnixSocketHttp.hpp"

#include "tests/support/TestSupport.hpp"
#include "tests/support/UnixSocketServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <thread>

namespace orvantis::unix_http {
namespace {

using test::UnixSocketServer;
using namespace std::chrono_literals;

// The decoder has no failure result: cut-off or damaged input yields whatever data could be read.
// Sizes are hexadecimal, so "a" means 10 bytes and "64" means 100.
TEST(UnixSocketHttp, DecodesChunkedBodies)
{
    struct Case {
        std::string data;
        std::string decoded;
    };
    // An extension after the semicolon is dropped, blanks around a size are tolerated, and trailer
    // lines after the zero chunk stay out of the body. A size that is not hexadecimal, or one
    // whose line never ends, gives an empty body.
    const std::vector<Case> cases {
        { "5\r\nhello\r\n0\r\n\r\n", "hello" },
        { "a;ext=1\r\n0123456789\r\n0\r\n\r\n", "0123456789" },
        { "3\r\nabc\r\n4\r\ndefg\r\n0\r\nTrailer: x\r\n\r\n", "abcdefg" },
        // Announced 100, 40 arrived.
        { "64\r\n" + std::string(40, 'x'), std::string(40, 'x') },
        // Sizes past 64 bits are clamped to what arrived.
        { "ffffffffffffffff\r\nshort", "short" },
        { "1ffffffffffffffff\r\nshort", "short" },
        { "zz\r\nabc\r\n", "" },
        { "5\r\nhello", "hello" },
        { "5", "" },
        { " 2 \r\nab\r\n0\r\n\r\n", "ab" },
    };
    for (const auto& [data, decoded] : cases) {
        EXPECT_EQ(decodeChunkedBody(data), decoded) << data;
    }
}

// A missing blank line after the headers, or a second word in the status line that is not a
// number, gives no response. Content-Length bounds the body: with 2 announced, "[]trailing" is cut
// to "[]", while 3 announced over two bytes is rejected as incomplete. Chunk decoding depends on
// the Transfer-Encoding header, matched in any letter case; the word "chunked" in another header
// leaves the body as it is.
TEST(UnixSocketHttp, ParsesStatusAndBody)
{
    struct Case {
        std::string raw;
        std::optional<Response> expected;
    };
    const std::vector<Case> cases {
        { "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[]", Response { 200, "[]" } },
        { "HTTP/1.1 204 No Content\r\n\r\n", Response { 204, "" } },
        { "HTTP/1.1  304  Not Modified\r\n\r\n", Response { 304, "" } },
        { "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", Response { 200, "hello" } },
        { "HTTP/1.1 200 OK\r\nX-Note: chunked\r\n\r\n5\r\nhello", Response { 200, "5\r\nhello" } },
        { "HTTP/1.1\r\n\r\n", std::nullopt },
        { "HTTP/1.1 OK 200\r\n\r\n", std::nullopt },
        { "HTTP/1.1 20x OK\r\n\r\n", std::nullopt },
        { "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", std::nullopt },
        { "HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\n[]", Response { 200, "[]" } },
        { "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]trailing", Response { 200, "[]" } },
        { "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[]", std::nullopt },
        { "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n[]", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(parseResponse(raw), expected) << raw;
    }
}

class UnixSocketHttpPeer : public ::testing::Test {
protected:
    // Only names the path. Nothing exists there until a server binds it, which the missing-socket
    // test relies on.
    std::filesystem::path socketPath() const { return folder.path() / "peer.sock"; }

    // GoogleTest builds a new fixture object for each test, so no socket file carries over from
    // one test to the next.
    test::TemporaryFolder folder;
};

// The answer has neither a Content-Length nor chunks, so the peer's close is what marks the end of
// the body. The "Connection: close" in the request asks for exactly that.
TEST_F(UnixSocketHttpPeer, SendsTheFixedRequestAndReadsUntilClose)
{
    UnixSocketServer server(socketPath(), UnixSocketServer::answering("HTTP/1.1 200 OK\r\n\r\n[{\"Id\":\"x\"}]"));
    const auto response = sendUnixHttpRequest(socketPath(), "GET", "/containers/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "[{\"Id\":\"x\"}]");
    // Fatal on failure, because the next check indexes the first request.
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0],
        "GET /containers/json HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST_F(UnixSocketHttpPeer, MissingSocketGivesNoResponse)
{
    EXPECT_FALSE(sendUnixHttpRequest(socketPath(), "GET", "/containers/json"));
}

TEST_F(UnixSocketHttpPeer, PathsPast103BytesAreNeverConnected)
{
    // Linux has room for 108 bytes in sun_path, so a 104-byte path would fit there too. The limit
    // checked is the client's own, which is why the server must see no request at all for the
    // longer path.
    for (const std::size_t length : { std::size_t { 103 }, std::size_t { 104 } }) {
        auto path = folder.path().string() + "/";
        // Pads the file name to the exact total length. The subtraction is unsigned, so the folder
        // path with its slash must not be longer than 103 bytes.
        path += std::string(length - path.size(), 's');
        ASSERT_EQ(path.size(), length);
        UnixSocketServer server(path, UnixSocketServer::answering("HTTP/1.1 200 OK\r\n\r\n"));
        const auto response = sendUnixHttpRequest(path, "GET", "/");
        EXPECT_EQ(response.has_value(), length == 103) << length;
        EXPECT_EQ(server.requests().size(), length == 103 ? 1U : 0U) << length;
    }
}

// Each misbehaving peer gives its expected result within the exchange's bounds, without a crash.
TEST_F(UnixSocketHttpPeer, HostilePeers)
{
    struct Case {
        std::string name;
        UnixSocketServer::Handler handler;
        std::optional<Response> expected;
        std::chrono::milliseconds within;
    };
    // Sends until the client closes, which makes send fail. MSG_NOSIGNAL turns that into an error
    // return; otherwise SIGPIPE would end the test process.
    const auto neverEndingBody = [](int fd, const std::string&, const std::atomic<bool>& stopping) {
        UnixSocketServer::sendAll(fd, "HTTP/1.1 200 OK\r\n\r\n");
        const std::string block(65536, 'x');
        while (!stopping && ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    };
    const auto silent = [](int fd, const std::string&, const std::atomic<bool>& stopping) {
        char byte;
        // With MSG_DONTWAIT, recv returns -1 while nothing is waiting and 0 once the client has
        // closed, so the loop stays silent until the client gives up.
        while (!stopping && ::recv(fd, &byte, 1, MSG_DONTWAIT) != 0) {
            std::this_thread::sleep_for(10ms);
        }
    };
    const std::vector<Case> cases {
        { "never-ending body", neverEndingBody, std::nullopt, 10500ms },
        { "status without a number", UnixSocketServer::answering("HTTP/1.1 OK\r\n\r\nbody"), std::nullopt, 1000ms },
        { "never answers", silent, std::nullopt, 3000ms },
        { "huge chunk size",
            UnixSocketServer::answering(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n[1,2,3]"),
            Response { 200, "[1,2,3]" }, 1000ms },
        { "2 GB Content-Length over a short body",
            UnixSocketServer::answering("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nshort"),
            std::nullopt, 1000ms },
        { "short body, then silence",
            [](int fd, const std::string&, const std::atomic<bool>& stopping) {
                // Announces 100 bytes, sends 12 and keeps the connection open. Neither the length
                // nor a close can end the read, so a time limit has to.
                UnixSocketServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[{\"Id\":\"x\"}]");
                while (!stopping) {
                    std::this_thread::sleep_for(10ms);
                }
            },
            std::nullopt, 3000ms },
    };
    for (const auto& [name, handler, expected, within] : cases) {
        // Lives for one iteration only, so it is gone before the next case binds the same path.
        UnixSocketServer server(socketPath(), handler);
        const auto started = std::chrono::steady_clock::now();
        const auto response = sendUnixHttpRequest(socketPath(), "GET", "/containers/json");
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(response, expected) << name;
        EXPECT_LT(elapsed, within) << name;
    }
}

TEST_F(UnixSocketHttpPeer, ADrippingPeerIsCutOffAtTheDeadline)
{
    UnixSocketServer server(socketPath(), [](int fd, const std::string&, const std::atomic<bool>& stopping) {
        UnixSocketServer::sendAll(fd, "HTTP/1.1 200 OK\r\n\r\n");
        while (!stopping && ::send(fd, "x", 1, MSG_NOSIGNAL) > 0) {
            std::this_thread::sleep_for(100ms);
        }
    });
    // A byte every 100 ms keeps the 2000 ms receive timeout from expiring, so the 800 ms deadline
    // has to stop the exchange. The 1500 ms bound lies below the receive timeout, to tell the two
    // apart.
    const Limits limits { .sendTimeout = 2000ms, .receiveTimeout = 2000ms, .deadline = 800ms };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(sendUnixHttpRequest(socketPath(), "GET", "/", limits));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

TEST_F(UnixSocketHttpPeer, ASlowAnswerWithinTheReceiveTimeoutArrives)
{
    UnixSocketServer server(socketPath(), [](int fd, const std::string&, const std::atomic<bool>&) {
        // Half the receive timeout set below, and well inside the deadline, so waiting this long
        // for the first byte must not count as a failure.
        std::this_thread::sleep_for(1500ms);
        UnixSocketServer::sendAll(fd, "HTTP/1.1 204 No Content\r\n\r\n");
    });
    const Limits limits { .sendTimeout = 2000ms, .receiveTimeout = 3000ms, .deadline = 5000ms };
    // The parentheses around the expected value keep the preprocessor from splitting the macro
    // arguments at the comma inside the braces.
    EXPECT_EQ(sendUnixHttpRequest(socketPath(), "POST", "/containers/x/stop", limits), (Response { 204, "" }));
}

}
}
