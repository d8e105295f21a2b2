/*
 * Makes a Podman socket reachable for the ssh user, then lists the containers and restarts one of
 * them through the SSH backend. The results are stored first and the socket mode and link are put
 * back before they are checked, because a failing ASSERT leaves the test at once.
 */
#include "PodmanPeer.hpp"
#include "SSHTestPeer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantis
{
namespace
{

// The Podman API of the podman fixture, linked where the remote probe looks for a Podman machine
// socket in the ssh user's home and opened to that user for the test.
TEST(SSHRemoteContainersTest, ListsAndRestartsContainersThroughTheRemoteProbe)
{
    const auto peer = test::SSHPeer::fromEnvironment();
    const auto podman = test::PodmanPeer::fromEnvironment();
    if (!podman.unavailable.empty()) {
        GTEST_SKIP() << "Podman cannot run here: " << podman.unavailable;
    }
    ASSERT_FALSE(podman.socket.empty()) << "the podman fixture is not ready";
    const std::string& socket = podman.socket;
    const passwd* user = ::getpwnam("orvssh");
    ASSERT_NE(user, nullptr);
    const auto machine = std::filesystem::path(user->pw_dir) / ".local/share/containers/podman/machine";
    std::filesystem::create_directories(machine);
    // Directories created by the test belong to its own user, so each one below the home folder is
    // handed over, stopping before the home itself.
    for (auto folder = machine; folder != std::filesystem::path(user->pw_dir);
         folder = folder.parent_path()) {
        ASSERT_EQ(::chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
    }
    const auto link = machine / "podman.sock";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(socket, link);
    struct stat before {
    };
    // The old mode is kept for the restore, which masks it with 07777 to drop the file type bits.
    ASSERT_EQ(::stat(socket.c_str(), &before), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    test::privateRuntimeFolder();
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    const auto listing = backend.fetchContainerListing();
    const auto containers = backend.fetchContainers();
    // Stays an error if the container is not found, so a skipped restart can't look like success.
    ProcessActionResult restarted = std::unexpected(ProcessActionError::systemError(-1, "not run"));
    const auto named = std::find_if(
        containers.begin(), containers.end(), [](const ContainerInfo& c) { return c.name == "orv-test-c1"; });
    if (named != containers.end()) {
        restarted = backend.controlContainer(named->id, named->socketPath, "restart");
    }
    ::chmod(socket.c_str(), before.st_mode & 07777);
    std::filesystem::remove(link);

    ASSERT_TRUE(listing.has_value());
    // The backend reports the link it probed, not the socket behind it.
    EXPECT_EQ(listing->socketPath, link.string());
    EXPECT_EQ(listing->runtime, "Podman");
    ASSERT_NE(named, containers.end());
    EXPECT_EQ(named->runtime, "Podman");
    EXPECT_EQ(named->socketPath, link.string());
    EXPECT_TRUE(restarted.has_value()) << restarted.error().message;
}

}
}
