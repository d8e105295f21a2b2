/*
 * Replays sequences of hover, click, panel and timer events and checks which frame a chart then
 * shows. Events change only the state object; resolving it against a frame list and a window start
 * yields the frame and the pinned and live flags. A pin inside the window wins over a hovered or
 * sticky index, and the newest frame is used when none of these applies. Pins follow a timestamp
 * while hovers follow a list index, which is why several cases resolve over a different list from
 * the one the events saw.
 */
#include "app/Views/Components/ChartScrubState.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orvantis {
namespace {

// Frames are one second apart, so index 3 of a list starting at 100 000 is the frame at 103 000.
std::vector<FlightFrame> framesAt(std::int64_t firstMs, int count)
{
    std::vector<FlightFrame> frames;
    for (int i = 0; i < count; ++i) {
        FlightFrame frame;
        frame.timestampMs = firstMs + i * 1000;
        frame.cpuTotal = static_cast<float>(i);
        frames.push_back(frame);
    }
    return frames;
}

// The two flags are independent: a pin that has left the window still counts as pinned while the
// newest frame is shown as live.
struct Expect {
    std::optional<std::int64_t> shownMs; // none: no frame at all
    bool isPinned;
    bool isLiveDefault;
};

void check(const ChartScrubState& state, const std::vector<FlightFrame>& frames, std::int64_t windowStartMs,
           const Expect& expect, const std::string& what)
{
    const auto result = state.resolve(frames, windowStartMs);
    // A failed ASSERT returns from this helper only, so the dereference below is not reached on a
    // mismatch and the remaining table cases still run.
    ASSERT_EQ(result.shownFrame.has_value(), expect.shownMs.has_value()) << what;
    if (expect.shownMs) {
        EXPECT_EQ(result.shownFrame->timestampMs, *expect.shownMs) << what;
    }
    EXPECT_EQ(result.isPinned, expect.isPinned) << what;
    EXPECT_EQ(result.isLiveDefault, expect.isLiveDefault) << what;
}

// Each case plays events on a fresh state over ten frames at 100 000, 101 000, … 109 000 ms (window
// from 100 000), then resolves, optionally over another list.
struct Case {
    std::string name;
    std::function<void(ChartScrubState&, const std::vector<FlightFrame>&)> events;
    Expect expect;
    std::vector<FlightFrame> resolveOver = framesAt(100000, 10);
    std::int64_t windowStartMs = 100000;
};

TEST(ChartScrubStateTest, EventsAndResolution)
{
    const std::vector<Case> cases = {
        {"nothing: the newest frame, live", [](auto&, auto&) {}, {109000, false, true}},
        {"no frames: nothing shown, a pin still says pinned",
         [](ChartScrubState& s, auto& f) {
             // The click pins from the full list, and only the resolving list is empty. The pin
             // survives with no frame to show.
             s.hover(2);
             s.click(f);
         },
         {std::nullopt, true, true}, {}},
        {"hover shows the hovered frame", [](ChartScrubState& s, auto&) { s.hover(3); }, {103000, false, false}},
        {"leaving keeps the sticky frame until the timer", [](ChartScrubState& s, auto&) {
             s.hover(3);
             // A true result asks the caller to start the release timer; until that fires, index 3
             // stays as the sticky frame.
             EXPECT_TRUE(s.hover(std::nullopt));
         },
         {103000, false, false}},
        {"the timer drops the sticky frame", [](ChartScrubState& s, auto&) {
             s.hover(3);
             s.hover(std::nullopt);
             s.releaseTimerFired();
         },
         {109000, false, true}},
        {"onto the panel within the delay keeps it past the timer", [](ChartScrubState& s, auto&) {
             s.hover(3);
             s.hover(std::nullopt);
             // Entering the panel before the timer fires protects the sticky frame, so the pointer
             // can travel from the chart to the panel.
             s.enterSnapshot();
             s.releaseTimerFired();
         },
         {103000, false, false}},
        {"leaving the panel drops it at once", [](ChartScrubState& s, auto&) {
             s.hover(3);
             s.hover(std::nullopt);
             s.enterSnapshot();
             s.releaseTimerFired();
             // The timer has already fired without effect, so leaving the panel has to drop the
             // frame itself.
             s.leaveSnapshot();
         },
         {109000, false, true}},
        {"an earlier hover end's timer clears a later sticky index", [](ChartScrubState& s, auto&) {
             s.hover(3);
             s.hover(std::nullopt); // timer A
             s.hover(5);
             s.hover(std::nullopt); // timer B
             // The state does not tell timers apart: A clears index 5 although B, started for it,
             // has yet to fire.
             s.releaseTimerFired(); // A fires first
         },
         {109000, false, true}},
        {"a timer while hovering again keeps the hover", [](ChartScrubState& s, auto&) {
             s.hover(3);
             s.hover(std::nullopt);
             s.hover(6);
             s.releaseTimerFired();
         },
         {106000, false, false}},
        {"a click pins the hovered frame; hovering elsewhere keeps it", [](ChartScrubState& s, auto& f) {
             s.hover(2);
             s.click(f);
             // The pin at 102 000 outranks the new hover at index 7.
             s.hover(7);
         },
         {102000, true, false}},
        {"a click without hover does nothing", [](ChartScrubState& s, auto& f) { s.click(f); }, {109000, false, true}},
        {"a hovered index beyond the list neither pins nor shows", [](ChartScrubState& s, auto& f) {
             // Valid indices are 0 to 9, so 12 finds no frame to pin and resolving falls back to
             // the newest.
             s.hover(12);
             s.click(f);
         },
         {109000, false, true}},
        {"clicking the pinned frame again unpins", [](ChartScrubState& s, auto& f) {
             s.hover(2);
             s.click(f);
             s.click(f);
             // The pointer still rests on index 2 after the unpin, so the hover must end and its
             // timer fire before the live frame returns.
             s.hover(std::nullopt);
             s.releaseTimerFired();
         },
         {109000, false, true}},
        {"clicking another frame re-pins", [](ChartScrubState& s, auto& f) {
             s.hover(2);
             s.click(f);
             s.hover(4);
             s.click(f);
             s.hover(std::nullopt);
             s.releaseTimerFired();
         },
         {104000, true, false}},
        {"the unpin button clears the pin", [](ChartScrubState& s, auto& f) {
             s.hover(2);
             s.click(f);
             // Only the pin goes. The hover on index 2 remains, so 102 000 is still shown, now
             // unpinned.
             s.unpin();
         },
         {102000, false, false}},
        {"a window or host change clears pin, hover and sticky", [](ChartScrubState& s, auto& f) {
             s.hover(2);
             s.click(f);
             s.hover(5);
             s.reset();
         },
         {109000, false, true}},
        // The pin holds its time while the window slides: five frames later the list starts at 105 000.
        {"a pinned frame stays put as the window slides", [](ChartScrubState& s, auto& f) {
             // Index 7 is 107 000 when clicked but would be 112 000 in the later list, so the
             // expected result shows that the time was kept, not the index.
             s.hover(7);
             s.click(f);
             s.hover(std::nullopt);
             s.releaseTimerFired();
         },
         {107000, true, false}, framesAt(105000, 10), 105000},
        {"a pinned frame thinned out of the list is shown from its copy while inside the window",
         [](ChartScrubState& s, auto& f) {
             // The other list holds 106 500 and 107 500 but not 107 000. The pinned time is still
             // after the window start, so the stored copy is shown.
             s.hover(7);
             s.click(f);
         },
         {107000, true, false}, framesAt(100500, 10), 100500},
        {"a pin that left the window is skipped but still pinned", [](ChartScrubState& s, auto& f) {
             // The pin at 101 000 lies before the window start of 105 000, so the newest frame,
             // 114 000, is shown while the pin remains set.
             s.hover(1);
             s.click(f);
             s.hover(std::nullopt);
             s.releaseTimerFired();
         },
         {114000, true, true}, framesAt(105000, 10), 105000},
        {"a skipped pin gives way to the hovered frame", [](ChartScrubState& s, auto& f) {
             s.hover(1);
             s.click(f);
             // Index 4 is read against the resolving list: 105 000 + 4 × 1000 = 109 000.
             s.hover(4);
         },
         {109000, true, false}, framesAt(105000, 10), 105000},
    };
    for (const Case& item : cases) {
        ChartScrubState state;
        // Events see this base list even in cases that resolve over another one.
        const auto frames = framesAt(100000, 10);
        item.events(state, frames);
        check(state, item.resolveOver, item.windowStartMs, item.expect, item.name);
    }
}

TEST(ChartScrubStateTest, OnlyAHoverEndAsksForATimer)
{
    ChartScrubState state;
    EXPECT_FALSE(state.hover(1));
    EXPECT_TRUE(state.hover(std::nullopt));
    EXPECT_TRUE(state.hover(std::nullopt)) << "each end has its own timer";
    state.enterSnapshot();
    EXPECT_TRUE(state.isHoveringSnapshot());
}

}
}
