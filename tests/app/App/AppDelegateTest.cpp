/*
 * Checks how reopen requests are held until a hook exists, and when closing the last window ends
 * the program. The delegate's hooks and flags are static, so each test sets what it needs and puts
 * values back for the tests that follow.
 */
#include "app/App/AppDelegate.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

TEST(AppDelegate, EarlyReopenRequestsCollapseIntoOneServedWhenTheHookArrives)
{
    AppDelegate::onReopenMainWindow = nullptr;
    // Drops a request that an earlier test may have left pending.
    AppDelegate::takePendingReopen();
    AppDelegate::requestReopen();
    AppDelegate::requestReopen();
    EXPECT_TRUE(AppDelegate::takePendingReopen());
    EXPECT_FALSE(AppDelegate::takePendingReopen());

    int reopened = 0;
    AppDelegate::onReopenMainWindow = [&reopened] { ++reopened; };
    // With a hook set, the request runs it at once and leaves nothing pending.
    AppDelegate::requestReopen();
    EXPECT_EQ(reopened, 1);
    EXPECT_FALSE(AppDelegate::takePendingReopen());
    AppDelegate::onReopenMainWindow = nullptr;
}

TEST(AppDelegate, TheLastWindowQuitsOnlyWhileUpdatingOrWithoutKeepRunningOrWithoutATray)
{
    struct Case {
        bool updating;
        bool keepRunning;
        bool tray;
        bool quits;
    };
    // Only the first row stays open: not updating, keep running on, tray present.
    const Case cases[] = { { false, true, true, false }, { false, false, true, true }, { true, true, true, true },
        { true, false, true, true }, { false, true, false, true } };
    const std::function<bool()> realTray = AppDelegate::hasTrayHost;
    for (const Case& item : cases) {
        AppDelegate::isUpdating = item.updating;
        AppDelegate::keepRunningInMenuBar = item.keepRunning;
        AppDelegate::hasTrayHost = [&item] { return item.tray; };
        EXPECT_EQ(AppDelegate::applicationShouldTerminateAfterLastWindowClosed(), item.quits)
            << item.updating << item.keepRunning << item.tray;
    }
    AppDelegate::isUpdating = false;
    AppDelegate::keepRunningInMenuBar = true;
    AppDelegate::hasTrayHost = realTray;
}

}
}
