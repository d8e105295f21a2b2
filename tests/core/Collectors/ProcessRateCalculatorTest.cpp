/*
 * Checks the rates made from two running counters and the nanoseconds between them: 2000 bytes
 * over 2 s give 1000 per second. No elapsed time or a falling counter gives 0.
 */
#include "core/Collectors/ProcessRateCalculator.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(ProcessRateCalculator, BytesPerSecond)
{
    EXPECT_EQ(ProcessRateCalculator::computeBytesPerSec(3000, 1000, 2'000'000'000), 1000u);
    EXPECT_EQ(ProcessRateCalculator::computeBytesPerSec(3000, 1000, 0), 0u);
    EXPECT_EQ(ProcessRateCalculator::computeBytesPerSec(1000, 3000, 1'000'000'000), 0u); // went back
    // Halves round away from zero: 3 bytes over 2 s.
    EXPECT_EQ(ProcessRateCalculator::computeBytesPerSec(3, 0, 2'000'000'000), 2u);
    // The true rate does not fit 64 bits, so it stops at the maximum.
    EXPECT_EQ(ProcessRateCalculator::computeBytesPerSec(UINT64_MAX, 0, 1), UINT64_MAX);
}

TEST(ProcessRateCalculator, Watts)
{
    EXPECT_DOUBLE_EQ(ProcessRateCalculator::computeWatts(5'000'000'000, 0, 1'000'000'000), 5.0);
    EXPECT_EQ(ProcessRateCalculator::computeWatts(5, 0, 0), 0.0);
    EXPECT_EQ(ProcessRateCalculator::computeWatts(4, 5, 1'000'000'000), 0.0);
}
