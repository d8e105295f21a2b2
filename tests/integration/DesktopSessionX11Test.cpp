// This desktop's X server and window manager, found through the application's X connection, are
// protected from freezing on the fixture's Xvfb with openbox (which sets no _NET_WM_PID on its check
// window, so only the X-Resource owner names it).

#include "app/State/DesktopSessionProcesses.hpp"
#include "app/State/X11Properties.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/X11TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <charconv>

namespace orvantis
{
namespace
{

// The fixture's pids file: the bus, Xvfb, openbox and trayer, one a line.
std::vector<std::int32_t> fixturePIDs()
{
    std::vector<std::int32_t> pids;
    std::ifstream file(std::string(std::getenv("ORVANTIS_X_STATE")) + "/pids");
    for (std::string line; std::getline(file, line);) {
        std::int32_t pid = 0;
        if (std::from_chars(line.data(), line.data() + line.size(), pid).ec == std::errc()) {
            pids.push_back(pid);
        }
    }
    return pids;
}

TEST(DesktopSessionOnX, TheXServerAndTheWindowManagerAreProtectedFromFreezing)
{
    const std::unique_ptr<test::XClient> client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    const std::vector<std::int32_t> pids = fixturePIDs();
    ASSERT_EQ(pids.size(), 4u);
    const std::int32_t xvfb = pids[1];
    const std::int32_t openbox = pids[2];
    const std::int32_t trayer = pids[3];
    EXPECT_EQ(desktopSessionProcessIDs(x11Connection()), (std::unordered_set<std::int32_t> { xvfb, openbox }));

    test::LocalStoreFixture fixture;
    int lookups = 0;
    TelemetryStoreEnvironment environment = fixture.base.environment();
    environment.backends = fixture.factory;
    environment.findDesktopSessionProcesses = [&] {
        ++lookups;
        return desktopSessionProcessIDs(x11Connection());
    };
    TelemetryStore store(test::testHardware(), std::move(environment));
    store.restartSamplingSession(std::nullopt);
    store.setIsPaused(true);
    store.setLanguageSetting(AppLanguage::english);
    fixture.applyProcesses(store);

    for (const std::int32_t pid : { xvfb, openbox }) {
        const ProcessEntry entry = test::entryFor(store, pid);
        EXPECT_TRUE(store.isProtected(entry)) << entry.name;
        store.suspendProcess(entry);
        EXPECT_EQ(store.actionErrorMessage(),
            fmt::format("Process {} (PID {}) is protected from freezing to prevent system instability.", entry.name, pid));
        store.setActionErrorMessage(std::nullopt);
    }
    EXPECT_FALSE(store.isProtected(test::entryFor(store, trayer)));
    EXPECT_EQ(lookups, 1);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_PRED1(test::isAwake, test::processState(xvfb));
    EXPECT_PRED1(test::isAwake, test::processState(openbox));
    EXPECT_TRUE(store.frozenByOrvantisPIDs().empty());

    // On another host the same pids are unrelated processes.
    RemoteHostConfig remote;
    remote.id = UUID::random();
    remote.displayName = "remote";
    remote.host = "10.0.0.3";
    store.connectToRemoteHost(remote);
    EXPECT_TRUE(store.extraProtectedPIDs().empty());
    store.switchToLocal();
    EXPECT_EQ(store.extraProtectedPIDs().size(), 2u);
    EXPECT_EQ(lookups, 1);
}

}
}
