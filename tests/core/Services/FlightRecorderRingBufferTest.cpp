/*
 * Checks the fixed-size in-memory buffer of frames: appending past the capacity drops the oldest
 * entries, and a snapshot returns what is left in order of appending, optionally from a given time
 * on. Most checks compare timestamps alone, and the last test compares whole frames.
 */
#include "core/Services/FlightRecorderRingBuffer.hpp"

#include "tests/support/FlightFrameSamples.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace {

std::vector<std::int64_t> times(const std::vector<FlightFrame>& frames)
{
    std::vector<std::int64_t> result;
    for (const auto& frame : frames) {
        result.push_back(frame.timestampMs);
    }
    return result;
}

}

TEST(FlightRecorderRingBuffer, CapacityIsAtLeastOne)
{
    // Zero and negative sizes are raised to 1, so there is room for a frame whatever size is asked
    // for.
    for (auto [given, expected] : { std::pair { 0, 1 }, { -3, 1 }, { 1, 1 }, { 2, 2 }, { 1800, 1800 } }) {
        EXPECT_EQ(FlightRecorderRingBuffer(given).capacity(), expected) << given;
    }
    FlightRecorderRingBuffer one(0);
    one.append(test::leanFlightFrame(1));
    one.append(test::leanFlightFrame(2));
    EXPECT_EQ(times(one.snapshot()), (std::vector<std::int64_t> { 2 }));
}

TEST(FlightRecorderRingBuffer, KeepsTheNewestInAppendOrder)
{
    FlightRecorderRingBuffer ring(3);
    EXPECT_TRUE(ring.snapshot().empty());
    ring.append(test::leanFlightFrame(10));
    ring.append(test::leanFlightFrame(20));
    EXPECT_EQ(times(ring.snapshot()), (std::vector<std::int64_t> { 10, 20 }));
    // Five frames have now gone into three places, so 10 and 20 are pushed out, the second of them
    // partway through this batch.
    ring.append({ test::leanFlightFrame(30), test::leanFlightFrame(40), test::leanFlightFrame(50) });
    EXPECT_EQ(ring.count(), 3);
    EXPECT_EQ(times(ring.snapshot()), (std::vector<std::int64_t> { 30, 40, 50 }));
    // The order is the order of appending, not of time.
    ring.append(test::leanFlightFrame(5));
    EXPECT_EQ(times(ring.snapshot()), (std::vector<std::int64_t> { 40, 50, 5 }));
    // The bound is inclusive and tested on each frame by itself: 40 stays, while 5 is left out
    // although it was appended last.
    EXPECT_EQ(times(ring.snapshot(40)), (std::vector<std::int64_t> { 40, 50 }));
    EXPECT_EQ(times(ring.snapshot(41)), (std::vector<std::int64_t> { 50 }));
    EXPECT_TRUE(ring.snapshot(51).empty());
    ring.clear();
    EXPECT_EQ(ring.count(), 0);
    EXPECT_TRUE(ring.snapshot().empty());
    // Appending after a clear has to start afresh, with none of the old frames showing up again.
    ring.append(test::leanFlightFrame(7));
    EXPECT_EQ(times(ring.snapshot()), (std::vector<std::int64_t> { 7 }));
}

TEST(FlightRecorderRingBuffer, GivesBackEveryFigureNameAndList)
{
    FlightRecorderRingBuffer ring(2);
    // A filled-in frame beside a lean one, so that equality covers the process lists and names as
    // well as the figures.
    const FlightFrame first = test::sampleFlightFrame(1'000, "5F0B6C52-8E4B-4E8A-9C7D-0D4B3A2F1E10", 97.5f);
    const FlightFrame second = test::leanFlightFrame(2'000);
    ring.append(first);
    ring.append(second);
    EXPECT_EQ(ring.snapshot(), (std::vector<FlightFrame> { first, second }));
    EXPECT_EQ(ring.snapshot(1'001), (std::vector<FlightFrame> { second }));
}
