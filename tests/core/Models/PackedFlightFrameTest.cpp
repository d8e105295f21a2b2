/*
 * Packs flight frames into PackedFlightFrame and checks that unpacking gives back the frame that
 * went in, together with its timestamp. The first test runs a table of ordinary and extreme frames
 * through that round trip, once on the packed object and once on a copy of it. NaN values get a
 * test of their own because they can't be compared with ==. The last test fixes what a packed
 * object built without a frame reports.
 */
#include "core/Models/PackedFlightFrame.hpp"

#include "tests/support/FlightFrameSamples.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace orvantis;

namespace {

// Edits its own by-value copy, so the caller's frame is untouched. The frame needs at least three
// topMemory entries, because the index isn't checked.
FlightFrame withName(FlightFrame frame, std::string name)
{
    frame.topMemory[2].name = std::move(name);
    return frame;
}

}

TEST(PackedFlightFrame, UnpacksToTheFrameItWasMadeFrom)
{
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    FlightFrame longLists = test::sampleFlightFrame(5);
    // Lists and names set directly are kept as they are, past the five entries and 32 bytes a
    // recorded frame has.
    longLists.topCPU.insert(longLists.topCPU.end(), longLists.topMemory.begin(), longLists.topMemory.end());
    longLists.topDisk.resize(200, FlightProcessSample(-7, "", -0.0));
    FlightFrame extremes = test::sampleFlightFrame(lowest, "", -0.0f);
    extremes.topCPU[0] = FlightProcessSample(std::numeric_limits<std::int32_t>::min(), "x",
        std::numeric_limits<double>::infinity());
    extremes.topCPU[1].value = std::numeric_limits<double>::denorm_min();
    extremes.memUsedMB = std::numeric_limits<float>::max();
    extremes.maxTempC = -std::numeric_limits<float>::infinity();
    // The name lengths straddle what seven bits can hold (127 fits, 128 doesn't) and go past
    // sixteen bits (70,000 is above 65,535). The NUL case passes its length of 5 explicitly, since
    // building the string from the bare literal would stop after "a".
    const struct {
        const char* label;
        FlightFrame frame;
    } cases[] = {
        { "full lists", test::sampleFlightFrame(1'700'000'000'123, "local") },
        { "empty lists", test::leanFlightFrame(42, "5F0B6C52-8E4B-4E8A-9C7D-0D4B3A2F1E10") },
        { "default frame", FlightFrame() },
        { "long lists", longLists },
        { "extremes", extremes },
        { "latest time", test::leanFlightFrame(highest) },
        { "name of 127 bytes", withName(test::sampleFlightFrame(1), std::string(127, 'a')) },
        { "name of 128 bytes", withName(test::sampleFlightFrame(1), std::string(128, 'b')) },
        { "name of 70,000 bytes", withName(test::sampleFlightFrame(1), std::string(70'000, 'c')) },
        { "name with NUL and a stray byte", withName(test::sampleFlightFrame(1), std::string("a\0b\xFFz", 5)) },
        { "host of 300 bytes", test::sampleFlightFrame(9, std::string(300, 'h')) },
    };
    for (const auto& item : cases) {
        const PackedFlightFrame packed(item.frame);
        // Even a default frame must pack to something non-empty, so that "no frame" and "a frame
        // of defaults" stay distinguishable.
        EXPECT_FALSE(packed.isEmpty()) << item.label;
        EXPECT_EQ(packed.timestampMs(), item.frame.timestampMs) << item.label;
        EXPECT_EQ(packed.unpack(), item.frame) << item.label;
        // Copies share the block and unpack alike.
        const PackedFlightFrame copy = packed;
        EXPECT_EQ(copy.unpack(), item.frame) << item.label;
    }
}

TEST(PackedFlightFrame, KeepsNotANumberBitForBit)
{
    FlightFrame frame = test::sampleFlightFrame(3);
    // Negating the NaN flips its sign bit, so the bit comparison below also notices a lost sign.
    const float quiet = -std::numeric_limits<float>::quiet_NaN();
    const double signalling = std::numeric_limits<double>::signaling_NaN();
    frame.cpuTotal = quiet;
    frame.packageWatts = std::numeric_limits<float>::quiet_NaN();
    frame.topDisk[4].value = signalling;
    const FlightFrame unpacked = PackedFlightFrame(frame).unpack();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(unpacked.cpuTotal), std::bit_cast<std::uint32_t>(quiet));
    EXPECT_TRUE(std::isnan(unpacked.packageWatts));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(unpacked.topDisk[4].value), std::bit_cast<std::uint64_t>(signalling));
    // A NaN is unequal even to itself, so fields next to the changed ones are compared singly to
    // show they weren't disturbed.
    EXPECT_EQ(unpacked.topDisk[3], frame.topDisk[3]);
    EXPECT_EQ(unpacked.memUsedMB, frame.memUsedMB);
}

TEST(PackedFlightFrame, AnEmptyOneUnpacksToADefaultFrame)
{
    const PackedFlightFrame empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.timestampMs(), 0);
    EXPECT_EQ(empty.unpack(), FlightFrame());
}
