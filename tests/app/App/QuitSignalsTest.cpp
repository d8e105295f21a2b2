/*
 * Raises real signals in the test process and checks that they arrive as Qt signals, and that
 * destroying the object restores the default handling.
 */
#include "app/App/QuitSignals.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace orvantis
{
namespace
{

TEST(QuitSignals, TerminateInterruptAndHangUpEachReachTheMainThreadOnce)
{
    test::widgetApp();
    QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.install());
    QSignalSpy requested(&quitSignals, &QuitSignals::quitRequested);
    for (int number : { SIGTERM, SIGINT, SIGHUP }) {
        // Drops the previous round's entry, so the count of 1 holds for this signal alone.
        requested.clear();
        ASSERT_EQ(::raise(number), 0);
        // The wait sees only emissions made while it runs, so delivery must come through the event
        // loop and not from inside raise.
        ASSERT_TRUE(requested.wait(2000)) << number;
        EXPECT_EQ(requested.count(), 1);
        EXPECT_EQ(requested.front().front().toInt(), number);
    }
}

TEST(QuitSignals, TheDefaultActionsReturnWhenTheObjectGoes)
{
    test::widgetApp();
    {
        QuitSignals quitSignals;
        ASSERT_TRUE(quitSignals.install());
        struct sigaction current {
        };
        ::sigaction(SIGTERM, nullptr, &current);
        EXPECT_NE(current.sa_handler, SIG_DFL);
    }
    struct sigaction current {
    };
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    // A second object can install again.
    QuitSignals again;
    EXPECT_TRUE(again.install());
}

}
}
