/*
 * Checks the memory counters and stall figures that the reader gathers from several kernel files
 * in a tree. A tree with incomplete files still gives a record with some fields absent, while an
 * empty tree gives none at all.
 */
#include "core/Platform/linux/LinuxMemoryReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

TEST(LinuxMemoryReader, ReadsMeminfoVmstatZramAndPressure)
{
    // The page size is passed in so that the host's own does not matter. Without it, as in the
    // next test, the reader has to find a positive one itself.
    LinuxMemoryReader reader(test::fixturePath("meminfo-zram-zswap"), 4096);
    const auto counters = reader.readCounters();
    ASSERT_TRUE(counters.has_value());
    EXPECT_EQ(counters->memTotalKiB, 16318412u);
    EXPECT_EQ(counters->memAvailableKiB, 6234560u);
    EXPECT_EQ(counters->shmemKiB, 409600u);
    EXPECT_EQ(counters->zswapKiB, 102400u);
    EXPECT_EQ(counters->swapFreeKiB, 6291452u);
    // Active(anon) must not be taken for Active.
    EXPECT_EQ(counters->activeKiB, 7340032u);
    // Units differ within the record: the meminfo fields are in KiB, the swap counts in pages and
    // this one in bytes, here 280 MiB.
    EXPECT_EQ(counters->zramUsedBytes, 293601280u);
    EXPECT_EQ(counters->swapInPages, 123456u);
    EXPECT_EQ(counters->swapOutPages, 654321u);
    EXPECT_EQ(reader.readStall(), (MemoryStall { .someAvg10 = 1.5, .fullAvg10 = 0.0 }));
}

TEST(LinuxMemoryReader, TruncatedAndMissingFilesLeaveTheirFieldsAbsent)
{
    LinuxMemoryReader truncated(test::fixturePath("meminfo-truncated"), 4096);
    const auto counters = truncated.readCounters();
    ASSERT_TRUE(counters.has_value());
    EXPECT_EQ(counters->memTotalKiB, 8000000u);
    EXPECT_EQ(counters->memFreeKiB, 20u);
    EXPECT_FALSE(counters->memAvailableKiB.has_value());
    EXPECT_FALSE(counters->swapInPages.has_value());
    // Zram use is 0, not absent, when there is none to report.
    EXPECT_EQ(counters->zramUsedBytes, 0u);
    EXPECT_FALSE(truncated.readStall().has_value());

    test::TemporaryFolder empty;
    LinuxMemoryReader missing(empty.path());
    EXPECT_FALSE(missing.readCounters().has_value());
    EXPECT_GT(missing.pageSize(), 0u);
}

TEST(LinuxMemoryReader, ReadsStallFiguresUnderAPolishLocale)
{
    // Polish writes decimals with a comma, so parsing that follows the locale could stop at the
    // point and read 1.5 as 1.
    ASSERT_TRUE(test::switchToPolishLocale());
    LinuxMemoryReader reader(test::fixturePath("meminfo-zram-zswap"), 4096);
    const auto stall = reader.readStall();
    const auto counters = reader.readCounters();
    test::restoreCLocale();
    EXPECT_EQ(stall, (MemoryStall { .someAvg10 = 1.5, .fullAvg10 = 0.0 }));
    ASSERT_TRUE(counters.has_value());
    EXPECT_EQ(counters->memTotalKiB, 16318412u);
}

}
}
