/*
 * Checks the tick counters and load averages parsed from proc files in a fixture tree, a temporary
 * tree and under a Polish locale. The reader goes back to the files at each call, so one reader
 * sees what a test writes after creating it.
 */
#include "core/Platform/linux/LinuxCpuReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

TEST(LinuxCpuReader, FoldsIrqSoftirqStealIntoSystemAndIowaitIntoIdle)
{
    LinuxCpuReader reader(test::fixturePath("proc-stat-offline-cpu"));
    // cpu2 is offline and has no line; the short cpu4 line and the aggregate line are skipped.
    const std::vector<CpuTicks> expected {
        { .user = 100, .system = 70, .idle = 830, .nice = 20 },
        { .user = 200, .system = 130, .idle = 960, .nice = 40 },
        { .user = 1000, .system = 600, .idle = 4200, .nice = 0 },
    };
    // With a CPU offline, the position in the result is no longer the CPU number.
    EXPECT_EQ(reader.readTicks(), expected);
    const auto averages = reader.readLoadAverages();
    ASSERT_TRUE(averages.has_value());
    EXPECT_DOUBLE_EQ((*averages)[0], 0.54);
    EXPECT_DOUBLE_EQ((*averages)[1], 1.25);
    EXPECT_DOUBLE_EQ((*averages)[2], 2.00);
}

TEST(LinuxCpuReader, MissingOrTruncatedFilesGiveNothingInsteadOfFailing)
{
    test::TemporaryFolder tree;
    LinuxCpuReader reader(tree.path());
    EXPECT_TRUE(reader.readTicks().empty());
    EXPECT_FALSE(reader.readLoadAverages().has_value());

    // The aggregate line is complete but is no core, and cpu0 has three counters where four are
    // needed. The load line breaks off before its third figure, so no partial result is given.
    tree.write("proc/stat", "cpu  1 2 3 4\ncpu0 1 2");
    tree.write("proc/loadavg", "0.5 0.");
    EXPECT_TRUE(reader.readTicks().empty());
    EXPECT_FALSE(reader.readLoadAverages().has_value());

    // Old kernels print only four counters: the missing ones count as 0.
    tree.write("proc/stat", "cpu0 10 0 5 100\n");
    // The file's order is user, nice, system, idle, so 10 0 5 100 puts the 5 in system.
    EXPECT_EQ(
        reader.readTicks(), (std::vector<CpuTicks> { { .user = 10, .system = 5, .idle = 100, .nice = 0 } }));
}

TEST(LinuxCpuReader, ReadsTheSameUnderAPolishLocale)
{
    ASSERT_TRUE(test::switchToPolishLocale());
    LinuxCpuReader reader(test::fixturePath("proc-stat-offline-cpu"));
    const auto ticks = reader.readTicks();
    const auto averages = reader.readLoadAverages();
    // Goes back to the C locale before a failing assert can end the test.
    test::restoreCLocale();
    EXPECT_EQ(ticks.size(), 3u);
    ASSERT_TRUE(averages.has_value());
    EXPECT_DOUBLE_EQ((*averages)[0], 0.54);
}

}
}
