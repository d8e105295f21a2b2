/*
 * Drives the container collector against a running Podman service and checks its answers with the
 * podman command line. Each test that needs a container starts its own, acts on it through the API
 * socket by id, and removes it at the end. State is read back through podman itself, so a wrong
 * answer from the collector cannot confirm itself. If Podman cannot run here the tests are
 * skipped, but a machine that should have it and has no socket fails.
 */
#include "core/Collectors/ContainerRuntimeCollector.hpp"

#include "tests/integration/PodmanPeer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

// The container client against the Podman API service that the "podman" CTest fixture starts
// (tests/integration/peers/podman-start.sh).
namespace orvantis {
namespace {

using namespace std::chrono_literals;

class ContainerRuntimePodman : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = test::PodmanPeer::fromEnvironment();
        if (!peer.unavailable.empty()) {
            GTEST_SKIP() << "Podman cannot run on this machine: " << peer.unavailable;
        }
        ASSERT_FALSE(peer.socket.empty()) << "the podman fixture is not ready";
    }

    // Starts a container of the fixture's busybox image; its id.
    std::string run(const std::string& name, bool withInit) const
    {
        // Without a network the container has no published ports, which the listing test relies
        // on.
        std::vector<std::string> arguments { "run", "-d", "--name", name, "--network", "none" };
        if (withInit) {
            // An init process passes TERM on to the program, so a stop ends quickly; without it
            // the grace period runs out.
            arguments.push_back("--init");
        }
        arguments.push_back("localhost/orv-test-busybox:1");
        const auto output = peer.podman(arguments);
        if (!output) {
            // ASSERT macros need a function returning void, so the failure is recorded and an
            // empty id returned, which callers assert on.
            ADD_FAILURE() << "podman run " << name << " failed";
            return {};
        }
        // Cuts the line end off; an id with the newline left in would not match the listing.
        return output->substr(0, output->find_first_of(" \r\n"));
    }

    std::string inspectState(const std::string& id) const
    {
        const auto output = peer.podman({ "inspect", "--format", "{{.State.Status}}", id });
        return output ? output->substr(0, output->find('\n')) : "";
    }

    std::vector<ContainerInfo> listing() const
    {
        // The label given here comes back as the runtime of every container found on this socket.
        const std::vector<SocketCandidate> sockets { { "Podman", peer.socket } };
        return ContainerRuntimeCollector::collectContainers(sockets);
    }

    // The result points into the given vector and is valid as long as that is. Passing listing()
    // directly is fine for a comparison with nullptr; to read fields, keep the vector in a
    // variable.
    const ContainerInfo* find(const std::vector<ContainerInfo>& containers, const std::string& name) const
    {
        for (const auto& container : containers) {
            if (container.name == name) {
                return &container;
            }
        }
        return nullptr;
    }

    test::PodmanPeer peer;
};

TEST_F(ContainerRuntimePodman, ListsStopsAndRestartsRealContainers)
{
    const std::string id = run("orv-list-stop", true);
    ASSERT_FALSE(id.empty());

    auto containers = listing();
    const ContainerInfo* started = find(containers, "orv-list-stop");
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->id, id);
    // An id beginning "0123456789abcdef" would be shown as "0123456789ab".
    EXPECT_EQ(started->shortID, id.substr(0, 12));
    EXPECT_EQ(started->image, "localhost/orv-test-busybox:1");
    EXPECT_EQ(started->state, "running");
    EXPECT_TRUE(started->status.starts_with("Up")) << started->status;
    EXPECT_EQ(started->runtime, "Podman");
    EXPECT_EQ(started->socketPath, peer.socket);
    EXPECT_TRUE(started->ports.empty());
    // The fixture's own container, started before this test.
    EXPECT_NE(find(containers, "orv-test-c1"), nullptr);
    // Docker-style APIs report names as "/name"; the slash must be gone.
    for (const auto& container : containers) {
        EXPECT_EQ(container.name.find('/'), std::string::npos) << container.name;
    }

    EXPECT_TRUE(ContainerRuntimeCollector::controlLocalContainer(id, peer.socket, "stop"));
    // Checked without waiting: the call returns after the container has ended.
    EXPECT_EQ(inspectState(id), "exited");
    EXPECT_EQ(find(listing(), "orv-list-stop"), nullptr) << "a stopped container is not listed";
    // Already stopped: the runtime answers 304, which counts as success.
    EXPECT_TRUE(ContainerRuntimeCollector::controlLocalContainer(id, peer.socket, "stop"));

    // Restart also starts a container that is stopped, as this one is.
    EXPECT_TRUE(ContainerRuntimeCollector::controlLocalContainer(id, peer.socket, "restart"));
    EXPECT_EQ(inspectState(id), "running");
    EXPECT_NE(find(listing(), "orv-list-stop"), nullptr);
    // Frees the name for the next run; a time of 0 kills without a grace period.
    peer.podman({ "rm", "-f", "-t", "0", id });
}

// Without an init process, sleep ignores TERM: the runtime answers only when its grace period ends
// with a kill, well after the 2 s socket time-out.
TEST_F(ContainerRuntimePodman, StopWaitsForTheWholeGracePeriod)
{
    const std::string id = run("orv-no-init", false);
    ASSERT_FALSE(id.empty());
    const auto started = std::chrono::steady_clock::now();
    const auto result = ContainerRuntimeCollector::controlLocalContainer(id, peer.socket, "stop");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    // A client that gave up at its usual time-out would return earlier and with an error.
    EXPECT_GT(elapsed, 2s);
    EXPECT_EQ(inspectState(id), "exited");
    peer.podman({ "rm", "-f", "-t", "0", id });
}

TEST_F(ContainerRuntimePodman, UnknownIdFailsWithTheRuntimeMessage)
{
    const auto result = ContainerRuntimeCollector::controlLocalContainer("deadbeef", peer.socket, "stop");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 404);
    // The message keeps the JSON escapes of the response, so the text searched for has a backslash
    // before each quote.
    EXPECT_NE(result.error().message.find("no container with name or ID \\\"deadbeef\\\" found"), std::string::npos)
        << result.error().message;
}

}
}
