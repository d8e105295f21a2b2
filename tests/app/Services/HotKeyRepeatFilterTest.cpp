/*
 * Feeds scripted press and release times to the key filter and counts the presses it lets through,
 * then registers and unregisters handlers on the shared hot-key manager under an offscreen
 * platform. The verdict on a press depends on the events before it, so each table row gets a fresh
 * filter.
 */
#include "app/Services/HotKeyRepeatFilter.hpp"
#include "app/Services/GlobalHotKeyManager.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvantis
{
namespace
{

struct KeyEvent {
    bool press;
    std::uint32_t time;
};

struct RepeatCase {
    std::string name;
    std::vector<KeyEvent> events;
    int handlerRuns;
};

TEST(HotKeyRepeatFilter, AHeldKeyRunsTheHandlerOnceWhicheverWayTheServerRepeats)
{
    // What separates the rows is the gap from a release to the next press. Gaps of 0, 1 and 22
    // (633 to 655) are still the same held key, while 80 (160 to 240) is already a second tap.
    const std::vector<RepeatCase> cases {
        { "one tap", { { true, 100 }, { false, 180 } }, 1 },
        { "two taps", { { true, 100 }, { false, 180 }, { true, 400 }, { false, 470 } }, 2 },
        // Detectable auto-repeat: presses only, one release at the end.
        { "held, detectable repeat",
            { { true, 100 }, { true, 600 }, { true, 633 }, { true, 666 }, { false, 700 } }, 1 },
        // Classic auto-repeat: a release and a press with the same time stamp per repeat.
        { "held, classic repeat",
            { { true, 100 }, { false, 600 }, { true, 600 }, { false, 633 }, { true, 633 }, { false, 900 } },
            1 },
        // A loaded server reads its clock apart for the release and the press.
        { "held, classic repeat on a busy server",
            { { true, 100 }, { false, 600 }, { true, 601 }, { false, 633 }, { true, 655 }, { false, 900 } },
            1 },
        { "a quick second tap still counts",
            { { true, 100 }, { false, 160 }, { true, 240 }, { false, 300 } }, 2 },
        { "held, then tapped again",
            { { true, 100 }, { false, 600 }, { true, 600 }, { false, 900 }, { true, 1500 }, { false, 1560 } },
            2 },
        // Time stamp 0 is a real server time too.
        { "first press at time 0", { { true, 0 }, { false, 50 } }, 1 },
    };
    for (const RepeatCase& item : cases) {
        HotKeyRepeatFilter filter;
        int runs = 0;
        for (const KeyEvent& event : item.events) {
            if (event.press) {
                // A true from press stands for one handler run.
                runs += filter.press(event.time) ? 1 : 0;
            } else {
                filter.release(event.time);
            }
        }
        EXPECT_EQ(runs, item.handlerRuns) << item.name;
    }
}

TEST(GlobalHotKeyManager, WithoutAnX11ConnectionNothingIsGrabbedAndNothingBreaks)
{
    test::widgetApp(); // offscreen
    GlobalHotKeyManager& manager = GlobalHotKeyManager::shared();
    int runs = 0;
    manager.registerOptionSpace([&runs] { ++runs; });
    // This handler adds 10 and the first adds 1, so a total other than 0 would tell which of them
    // had run.
    manager.registerOptionSpace([&runs] { runs += 10; });
    EXPECT_FALSE(manager.isRegistered());
    manager.unregister();
    // A repeated unregister must do no harm, even when nothing was ever grabbed.
    manager.unregister();
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_EQ(runs, 0);
}

}
}
