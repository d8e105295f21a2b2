/*
 * Starts a real container with the podman command, then drives it through a store whose backend
 * talks to the same Podman service. Each control call returns before its effect is visible, so the
 * test polls the store for the banner or the changed list and starts the next step only then.
 */
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/PodmanPeer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The store's container list and control against the Podman API service of the "podman" CTest fixture.
namespace orvantis {
namespace {

TEST(StoreContainersPodman, ListsStopsAndRestartsThroughTheStore)
{
    const auto peer = test::PodmanPeer::fromEnvironment();
    // A machine that cannot run Podman skips the test, while a usable Podman without a socket
    // counts as a failure of the fixture.
    if (!peer.unavailable.empty()) {
        GTEST_SKIP() << "Podman cannot run on this machine: " << peer.unavailable;
    }
    ASSERT_FALSE(peer.socket.empty()) << "the podman fixture is not ready";
    const auto started = peer.podman({ "run", "-d", "--init", "--name", "orv-store-web", "--network", "none",
        "localhost/orv-test-busybox:1" });
    ASSERT_TRUE(started.has_value());

    // The store needs a GUI application; no display is needed for it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::LocalStoreFixture fixture;
    // The socket is set before makeStore, so the store's first use of the backend already finds
    // it.
    fixture.factory->backend->containerSocket = peer.socket;
    auto store = fixture.makeStore();
    store->setLanguageSetting(AppLanguage::english);
    // Searches again on each call, because a refresh changes the list and an iterator kept from
    // before would go stale.
    const auto listed = [&] {
        return std::ranges::find(store->containers(), std::string("orv-store-web"), &ContainerInfo::name);
    };
    store->refreshContainers();
    ASSERT_TRUE(test::waitUntil([&] { return listed() != store->containers().end(); }, std::chrono::seconds(20)));
    // A copy, since the entry leaves the list after the stop and the later control call still
    // needs it.
    const ContainerInfo web = *listed();

    store->controlContainer(web, "stop");
    ASSERT_TRUE(test::waitUntil([&] { return store->terminationBanner().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(store->terminationBanner()->message, "Stopped container orv-store-web.");
    // The banner's follow-up refresh drops the stopped container from the list.
    EXPECT_TRUE(test::waitUntil([&] { return listed() == store->containers().end(); }, std::chrono::seconds(20)));

    store->controlContainer(web, "pause");
    ASSERT_TRUE(test::waitUntil([&] { return store->terminationBanner()->message == "Restarted container orv-store-web."; },
        std::chrono::seconds(30)));
    EXPECT_TRUE(test::waitUntil([&] { return listed() != store->containers().end(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(store->actionErrorMessage().has_value());
    // With -t 0 the removal does not wait for a grace period.
    peer.podman({ "rm", "-f", "-t", "0", "orv-store-web" });
}

}
}
