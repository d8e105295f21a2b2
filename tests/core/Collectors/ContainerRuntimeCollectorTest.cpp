/*
 * Checks how container listings are parsed, which sockets are kept, how several runtimes are
 * merged, and what a stop or restart reports. Parsing tests pass JSON text straight in. The socket
 * tests bind small servers inside a temporary folder, then run discovery, collection or control on
 * those paths and examine the result or the recorded requests. A server answers only while its
 * object lives, so the folder is declared first, the servers next, and the collector is called
 * last.
 */
#include "core/Collectors/ContainerRuntimeCollector.hpp"

#include "tests/support/TestSupport.hpp"
#include "tests/support/UnixSocketServer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace orvantis {
namespace {

using test::UnixSocketServer;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string here, which parses to an empty listing, so
// the problem surfaces at the size assertion of the calling test.
std::string fixtureText(const std::string& relative)
{
    std::ifstream file(test::fixturePath(relative));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// With neither a Content-Length nor chunked encoding, HTTP lets this body run until the connection
// closes.
std::string httpOK(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body;
}

TEST(ContainerRuntimeCollector, ReadsARecordedDockerListing)
{
    const auto containers = ContainerRuntimeCollector::parseContainersJSON(
        fixtureText("container-listings/docker-published-and-exposed-ports.json"), "Docker", "/var/run/docker.sock");
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter vector.
    ASSERT_EQ(containers.size(), 2U);
    const auto& web = containers[0];
    EXPECT_EQ(web.id, "8dfafdbc3a40e0f8a4b4c31cbf1a3bd1bb7c3c2b0cc3e1d5a8a2f8e1a7c55e01");
    EXPECT_EQ(web.shortID, "8dfafdbc3a40");
    EXPECT_EQ(web.name, "web-1");
    EXPECT_EQ(web.image, "nginx:1.25");
    EXPECT_EQ(web.state, "running");
    EXPECT_EQ(web.status, "Up 3 hours");
    EXPECT_EQ(web.runtime, "Docker");
    EXPECT_EQ(web.socketPath, "/var/run/docker.sock");
    // Port 80 is published on an IPv4 and an IPv6 address and stays two entries. Port 443 is only
    // exposed, so its public port and address are absent, not 0 or empty.
    const std::vector<ContainerPortMapping> webPorts {
        { 80, 8080, "tcp", "0.0.0.0" },
        { 80, 8080, "tcp", "::" },
        { 443, std::nullopt, "tcp", std::nullopt },
    };
    EXPECT_EQ(web.ports, webPorts);
    EXPECT_EQ(containers[1].name, "Cache");
    const std::vector<ContainerPortMapping> cachePorts {
        { 6379, 6379, "tcp", "127.0.0.1" },
        { 6379, std::nullopt, "udp", std::nullopt },
    };
    EXPECT_EQ(containers[1].ports, cachePorts);
}

TEST(ContainerRuntimeCollector, ReadsARecordedPodmanListing)
{
    const auto containers = ContainerRuntimeCollector::parseContainersJSON(
        fixtureText("container-listings/podman-published-port.json"), "Podman", "/run/podman/podman.sock");
    ASSERT_EQ(containers.size(), 1U);
    EXPECT_EQ(containers[0].name, "orv-web");
    // The addresses are present but empty here, and an optional holding "" does not equal
    // std::nullopt.
    const std::vector<ContainerPortMapping> ports {
        { 80, 8081, "tcp", "" },
        { 53, 5353, "udp", "" },
    };
    EXPECT_EQ(containers[0].ports, ports);
}

// The name is the first entry without its outer slashes, else the first 12 characters of the id:
// "0123456789abcdef" with "///" gives "0123456789ab". A missing status repeats the state, and a
// missing state is "unknown". Damage spreads by level: a wrong element in Names or Ports discards
// that array, a non-object in the outer array discards the listing, but an entry without a usable
// Id costs only itself.
TEST(ContainerRuntimeCollector, ListingFieldRules)
{
    struct Case {
        std::string json;
        std::vector<std::string> expected; // name|image|state|status|ports, one per container
    };
    // Flattens each container to one string so that a mismatch prints readably. An absent public
    // port becomes "-" and an absent address is left out, so a lone private port 80 reads
    // "80>-/tcp;".
    const auto describe = [](const std::vector<ContainerInfo>& containers) {
        std::vector<std::string> out;
        for (const auto& c : containers) {
            std::string ports;
            for (const auto& p : c.ports) {
                ports += std::to_string(p.privatePort) + ">"
                    + (p.publicPort ? std::to_string(*p.publicPort) : std::string("-")) + "/" + p.protocolType
                    + (p.ip ? "@" + *p.ip : std::string()) + ";";
            }
            out.push_back(c.name + "|" + c.image + "|" + c.state + "|" + c.status + "|" + ports);
        }
        return out;
    };
    // Port fractions are cut toward zero, so 80.9 becomes 80 and -1.5 becomes -1. A port entry
    // whose private port is 0 or unusable is dropped unless it has a public port:
    // {"PrivatePort":0} vanishes, while {"PublicPort":9000} stays as 0>9000. Protocols are
    // lower-cased, with tcp as the fallback.
    const std::vector<Case> cases {
        { R"([{"Id":"0123456789abcdef","Names":["///"]}])", { "0123456789ab|unknown|unknown|unknown|" } },
        { R"([{"Id":"abc","Names":["/a/b/"],"State":"exited"}])", { "a/b|unknown|exited|exited|" } },
        { R"([{"Id":"abc","Names":[],"Image":7,"State":"running","Status":null}])", { "abc|unknown|running|running|" } },
        { R"([{"Id":"abc","Names":["/x",3]}])", { "abc|unknown|unknown|unknown|" } },
        { R"([{"Id":""},{"Names":["/x"]},{"Id":5},{"Id":"keep"}])", { "keep|unknown|unknown|unknown|" } },
        { R"([{"Id":"a","Ports":[{"PrivatePort":80,"Type":"TCP"},{"PrivatePort":0},{"PublicPort":9000}]}])",
            { "a|unknown|unknown|unknown|80>-/tcp;0>9000/tcp;" } },
        { R"([{"Id":"a","Ports":[{"PrivatePort":80.9,"PublicPort":-1.5,"Type":5,"IP":1}]}])",
            { "a|unknown|unknown|unknown|80>-1/tcp;" } },
        // Numbers beyond 64 bits are not numbers.
        { R"([{"Id":"a","Ports":[{"PrivatePort":18446744073709551615,"PublicPort":1e300},{"PrivatePort":22}]}])",
            { "a|unknown|unknown|unknown|22>-/tcp;" } },
        { R"([{"Id":"a","Ports":[{"PrivatePort":80},"x"]}])", { "a|unknown|unknown|unknown|" } },
        { R"([{"Id":"a","Ports":{"PrivatePort":80}}])", { "a|unknown|unknown|unknown|" } },
        { R"([{"Id":"a"},3])", {} },
        { R"({"Id":"a"})", {} },
        { R"([{"Id":"a")", {} },
        { "", {} },
        // A stray byte in one name costs that character, not the listing.
        { "[{\"Id\":\"a\",\"Names\":[\"/caf\xe9\"]},{\"Id\":\"b\",\"Names\":[\"/ok\"]}]",
            { "caf\xEF\xBF\xBD|unknown|unknown|unknown|", "ok|unknown|unknown|unknown|" } },
        // Nested deeper than the budget: no listing, at the cost of one pass.
        { std::string(65, '[') + std::string(65, ']'), {} },
        { "[]", {} },
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(describe(ContainerRuntimeCollector::parseContainersJSON(json, "Docker", "/s")), expected) << json;
    }
}

TEST(ContainerRuntimeCollector, CandidatesInTheirFixedOrder)
{
    const auto candidates = ContainerRuntimeCollector::localSocketCandidates("/home/ala", "/run/user/1000");
    const std::vector<SocketCandidate> expected {
        { "OrbStack", "/home/ala/.orbstack/run/docker.sock" },
        { "Docker", "/var/run/docker.sock" },
        { "Docker Desktop", "/home/ala/.docker/run/docker.sock" },
        { "Podman", "/home/ala/.local/share/containers/podman/machine/podman.sock" },
        { "Podman", "/run/user/1000/podman/podman.sock" },
        { "Podman", "/run/podman/podman.sock" },
        { "Docker", "/run/user/1000/docker.sock" },
        { "Docker Desktop", "/home/ala/.docker/desktop/docker.sock" },
    };
    // The order has meaning: when two paths lead to one socket, discovery keeps the label that
    // comes first.
    EXPECT_EQ(candidates, expected);
    // An empty home and an absent runtime folder remove the candidates built on them, instead of
    // yielding paths that start at the root.
    EXPECT_EQ(ContainerRuntimeCollector::localSocketCandidates("", std::nullopt),
        (std::vector<SocketCandidate> { { "Docker", "/var/run/docker.sock" }, { "Podman", "/run/podman/podman.sock" } }));
}

TEST(ContainerRuntimeCollector, DiscoveryListsALinkedSocketOnceUnderTheFirstLabel)
{
    test::TemporaryFolder home;
    const auto orbstack = home.path() / ".orbstack/run/docker.sock";
    std::filesystem::create_directories(orbstack.parent_path());
    UnixSocketServer server(orbstack, UnixSocketServer::answering(httpOK("[]")));
    const auto dockerLink = home.path() / "var-run/docker.sock";
    std::filesystem::create_directories(dockerLink.parent_path());
    std::filesystem::create_symlink(orbstack, dockerLink);
    // This link exists but its target does not, so it has to be dropped just like the path that is
    // missing altogether.
    const auto deadLink = home.path() / "dead.sock";
    std::filesystem::create_symlink(home.path() / "nowhere.sock", deadLink);

    const std::vector<SocketCandidate> orbstackFirst {
        { "OrbStack", orbstack.string() },
        { "Docker", dockerLink.string() },
        { "Podman", (home.path() / "missing.sock").string() },
        { "Docker", deadLink.string() },
    };
    EXPECT_EQ(ContainerRuntimeCollector::discoverSockets(orbstackFirst),
        (std::vector<SocketCandidate> { orbstackFirst[0] }));

    // The link listed first keeps its own, unresolved path.
    const std::vector<SocketCandidate> linkFirst { { "Docker", dockerLink.string() }, { "OrbStack", orbstack.string() } };
    EXPECT_EQ(ContainerRuntimeCollector::discoverSockets(linkFirst), (std::vector<SocketCandidate> { linkFirst[0] }));
}

TEST(ContainerRuntimeCollector, MergesSocketsOnceEachAndSortsByName)
{
    test::TemporaryFolder folder;
    const auto first = folder.path() / "first.sock";
    const auto second = folder.path() / "second.sock";
    const auto broken = folder.path() / "broken.sock";
    UnixSocketServer firstServer(first,
        UnixSocketServer::answering(httpOK(R"([{"Id":"shared","Names":["/beta"]},{"Id":"b2","Names":["/Alpha"]}])")));
    // Chunked, as Docker sends listings.
    const std::string secondBody = R"([{"Id":"shared","Names":["/beta"]},{"Id":"c3","Names":["/alpha"]}])";
    // The chunk length is written in hexadecimal, so the 66 bytes of this body are announced as
    // 42; the zero-length chunk ends it.
    UnixSocketServer secondServer(second,
        UnixSocketServer::answering(fmt::format(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n{:x}\r\n{}\r\n0\r\n\r\n", secondBody.size(), secondBody)));
    // The body is a valid listing, so a collector that ignored the status would show a container
    // named "0". Its socket is queried first, which also shows that a failure does not stop the
    // later ones.
    UnixSocketServer brokenServer(broken,
        UnixSocketServer::answering("HTTP/1.1 500 Internal Server Error\r\n\r\n[{\"Id\":\"x\",\"Names\":[\"/0\"]}]"));

    const std::vector<SocketCandidate> sockets {
        { "Broken", broken.string() }, { "Docker", first.string() }, { "Podman", second.string() }
    };
    const auto containers = ContainerRuntimeCollector::collectContainers(sockets);
    // Four entries arrive from the two working sockets and three remain: "shared" is reported by
    // both and keeps the runtime of the earlier one, Docker.
    std::vector<std::string> seen;
    for (const auto& c : containers) {
        seen.push_back(c.name + "@" + c.runtime);
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "Alpha@Docker", "alpha@Podman", "beta@Docker" }));
    EXPECT_EQ(firstServer.requests().at(0).substr(0, 31), "GET /containers/json HTTP/1.1\r\n");
}

TEST(ContainerRuntimeCollector, ControlOutcomes)
{
    test::TemporaryFolder folder;
    const auto socket = (folder.path() / "runtime.sock").string();
    struct Case {
        std::string response;
        std::optional<std::pair<int, std::string>> failure;
    };
    // A 304 counts as success. Otherwise the error message is the trimmed body, passed on without
    // unpacking its JSON. A blank body falls back to the status, as in "HTTP 500", and an answer
    // that is not HTTP is reported like a failed connection, with code -1.
    const std::vector<Case> cases {
        { "HTTP/1.1 204 No Content\r\n\r\n", std::nullopt },
        { "HTTP/1.1 304 Not Modified\r\n\r\n", std::nullopt },
        { "HTTP/1.1 200 OK\r\n\r\n", std::nullopt },
        { "HTTP/1.1 404 Not Found\r\n\r\n {\"message\":\"No such container: x\"}\n",
            std::pair { 404, std::string("{\"message\":\"No such container: x\"}") } },
        { "HTTP/1.1 500 Internal Server Error\r\n\r\n \r\n", std::pair { 500, std::string("HTTP 500") } },
        { "HTTP/1.1 409 Conflict\r\n\r\nbad \xff byte", std::pair { 409, std::string("bad \xEF\xBF\xBD byte") } },
        { "garbage", std::pair { -1, "Cannot connect to container socket " + socket + "." } },
    };
    for (const auto& [response, failure] : cases) {
        // Each case binds the same path again, so the previous server must be gone by then. Once
        // the loop ends nothing listens there, which the last check relies on.
        UnixSocketServer server(socket, UnixSocketServer::answering(response));
        const auto result = ContainerRuntimeCollector::controlLocalContainer("x", socket, "stop");
        ASSERT_EQ(result.has_value(), !failure) << response;
        if (failure) {
            EXPECT_EQ(result.error().kind, ProcessActionError::Kind::systemError);
            EXPECT_EQ(result.error().code, failure->first) << response;
            EXPECT_EQ(result.error().message, failure->second) << response;
        }
    }
    const auto missing = ContainerRuntimeCollector::controlLocalContainer("x", socket, "stop");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Cannot connect to container socket " + socket + ".");
}

TEST(ContainerRuntimeCollector, ControlRequestPaths)
{
    test::TemporaryFolder folder;
    const auto socket = folder.path() / "runtime.sock";
    UnixSocketServer server(socket, UnixSocketServer::answering("HTTP/1.1 204 No Content\r\n\r\n"));
    // One server takes these requests in turn, so their recorded order matches this list. The
    // capitalised "Stop" goes out as a restart.
    for (const auto& [id, action] : std::vector<std::pair<std::string, std::string>> {
             { "abc123", "stop" }, { "abc123", "restart" }, { "abc123", "Stop" }, { "../images/x y?z#é", "stop" } }) {
        EXPECT_TRUE(ContainerRuntimeCollector::controlLocalContainer(id, socket.string(), action));
    }
    std::vector<std::string> lines;
    for (const auto& request : server.requests()) {
        lines.push_back(request.substr(0, request.find("\r\n")));
    }
    // The id is percent-encoded into a single path segment: "/" becomes %2F, so "../images" stays
    // below /containers/, and "é" becomes its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(lines,
        (std::vector<std::string> { "POST /containers/abc123/stop HTTP/1.1", "POST /containers/abc123/restart HTTP/1.1",
            "POST /containers/abc123/restart HTTP/1.1",
            "POST /containers/..%2Fimages%2Fx%20y%3Fz%23%C3%A9/stop HTTP/1.1" }));
}

// A stop answers only once the container has ended, which may take its whole grace period.
TEST(ContainerRuntimeCollector, AStopAnsweredAfterTheSocketTimeoutSucceeds)
{
    test::TemporaryFolder folder;
    const auto socket = folder.path() / "runtime.sock";
    // The reply is held back for three seconds; a control call that gave up sooner would return an
    // error instead of seeing the 204.
    UnixSocketServer server(socket, [](int fd, const std::string&, const std::atomic<bool>&) {
        std::this_thread::sleep_for(3s);
        UnixSocketServer::sendAll(fd, "HTTP/1.1 204 No Content\r\n\r\n");
    });
    EXPECT_TRUE(ContainerRuntimeCollector::controlLocalContainer("slow", socket.string(), "stop"));
}

}
}
