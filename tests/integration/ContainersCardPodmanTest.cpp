/*
 * Operates the containers card of the network page on a real Podman container: it waits for the
 * row, presses restart and then stop, and checks both the store's banner and the container itself.
 * The page, store and card are the application's own; the test backend is given the peer's socket.
 * Work finishes asynchronously, so each step processes Qt events until its effect shows or a time
 * limit passes.
 */
#include "app/Views/Network/ContainersCard.hpp"
#include "app/Views/Network/NetworkPerformanceView.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Design/Theme.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/PodmanPeer.hpp"

#include <QTest>

#include <gtest/gtest.h>

// The network page's containers card against the Podman API service of the "podman" CTest fixture.
namespace orvantis {
namespace {

TEST(ContainersCardPodman, ShowsRestartsAndStopsTheTestContainer)
{
    const auto peer = test::PodmanPeer::fromEnvironment();
    if (!peer.unavailable.empty()) {
        GTEST_SKIP() << "Podman cannot run on this machine: " << peer.unavailable;
    }
    ASSERT_FALSE(peer.socket.empty()) << "the podman fixture is not ready";
    // A container left by an interrupted run would block the name. The result is ignored, since
    // usually there is none.
    peer.podman({"rm", "-f", "-t", "0", "orv-card-web"});
    ASSERT_TRUE(peer.podman({"run", "-d", "--init", "--name", "orv-card-web", "--network", "none",
                             "localhost/orv-test-busybox:1"}).has_value());
    const auto startedAt = [&] {
        return peer.podman({"inspect", "--format", "{{.State.StartedAt}}", "orv-card-web"}).value_or("");
    };
    const std::string firstStart = startedAt();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::LocalStoreFixture fixture;
    // Set before the store is made, so its first fetch already goes to the peer.
    fixture.factory->backend->containerSocket = peer.socket;
    auto store = fixture.makeStore();
    store->setLanguageSetting(AppLanguage::english);
    // Showing the page fetches the containers.
    NetworkPerformanceView page(*store);
    page.resize(1094, 900);
    page.show();
    ContainersCard* card = page.containersCard();
    // Looks the row up afresh on every call, because a refresh may replace the row widgets and a
    // kept pointer could dangle. A row in a hidden card counts as absent.
    const auto row = [&]() -> ContainerRowView* {
        QCoreApplication::processEvents();
        for (ContainerRowView* candidate : card->rows()) {
            if (candidate->container().name == "orv-card-web" && !card->isHidden())
                return candidate;
        }
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return row() != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(row()->runtimeBadge()->text(), "Podman");
    EXPECT_EQ(row()->dot()->color(), Theme::liveGreen());
    EXPECT_TRUE(row()->portsText().isEmpty());

    row()->restartButton()->click();
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return store->terminationBanner() && store->terminationBanner()->message == "Restarted container orv-card-web.";
    }, std::chrono::seconds(30)));
    // The banner alone would not prove a restart; a new start time from podman does.
    EXPECT_NE(startedAt(), firstStart);

    ASSERT_NE(row(), nullptr);
    row()->stopButton()->click();
    // The restart banner may still be up, so the wait is for the stop text and not just for a
    // banner.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return store->terminationBanner() && store->terminationBanner()->message == "Stopped container orv-card-web.";
    }, std::chrono::seconds(30)));
    // The refresh after the stop drops its row.
    EXPECT_TRUE(test::waitUntil([&] { return row() == nullptr; }, std::chrono::seconds(20)));
    // Neither action may have left an error behind, even though both reported success.
    EXPECT_FALSE(store->actionErrorMessage().has_value());
    peer.podman({"rm", "-f", "-t", "0", "orv-card-web"});
}

}
}
