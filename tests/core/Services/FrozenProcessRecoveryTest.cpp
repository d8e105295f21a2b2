/*
 * Journals a stopped process read from a fake proc tree, then rewrites that tree to see when
 * isRecordedProcess still accepts what runs under the pid. Boot id and start ticks decide when
 * both the record and the tree have them; otherwise the wall-clock start time does. Each writeTree
 * call replaces the state left by the one before, so the steps must stay in order.
 */
#include "core/Services/FrozenProcessRecovery.hpp"

#include "core/Platform/linux/LinuxProcessTableReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace orvantis;
using orvantis::test::TemporaryFolder;

namespace
{

constexpr const char* bootId = "6c1f0b8e-3d2a-4f57-9a61-0d9e2b7c4a11";

// A recorded proc tree with one stopped process started 1234.56 s after boot.
void writeTree(const TemporaryFolder& tree, std::uint64_t bootTime, std::string_view startTicks,
    const std::string& boot = bootId)
{
    tree.write(
        "proc/stat", "cpu  1 2 3 4 5 6 7 0 0 0\nbtime " + std::to_string(bootTime) + "\nprocesses 9\n");
    // The start ticks are field 22 of the stat line, so the number of fields before them must not
    // change. 123456 ticks at 100 a second are the 1234.56 s.
    tree.write("proc/4321/stat",
        "4321 (sleep) T 1 4321 4321 0 -1 4194304 100 0 0 0 0 0 0 0 20 0 1 0 " + std::string(startTicks)
            + " 8192000 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
    tree.write("proc/sys/kernel/random/boot_id", boot + "\n");
}

}

TEST(FrozenProcessRecovery, AFrozenProcessIsFoundAgainAfterTheClockIsStepped)
{
    TemporaryFolder tree;
    writeTree(tree, 1'700'000'000, "123456");
    TemporaryFolder data;
    FrozenProcessJournal journal(data.path());
    journal.recordFrozen(4321, LinuxProcessTableReader::processStartTime(4321, tree.path()), "sleep",
        LinuxProcessTableReader::processBootStart(4321, tree.path()));
    const auto records = journal.loadAll();
    ASSERT_EQ(records.size(), 1u);
    const FrozenProcessRecord& recorded = records[0];
    ASSERT_TRUE(recorded.startTimeEpochMs);
    EXPECT_EQ(recorded.bootStart, (ProcessBootStart { 123456, bootId }));
    EXPECT_TRUE(isRecordedProcess(recorded, tree.path()));

    // The wall clock stepped 30 s ahead: the kernel moves btime, and with it every start time.
    writeTree(tree, 1'700'000'030, "123456");
    EXPECT_FALSE(FrozenProcessJournal::matchesStartTime(
        recorded, LinuxProcessTableReader::processStartTime(4321, tree.path())));
    EXPECT_TRUE(isRecordedProcess(recorded, tree.path())) << "the same boot and start ticks";

    // Only the ticks differ: 123999 is 543 ticks, or 5.43 s, after the recorded start in the same
    // boot.
    writeTree(tree, 1'700'000'030, "123999");
    EXPECT_FALSE(isRecordedProcess(recorded, tree.path())) << "another process under the pid";
    writeTree(tree, 1'700'000'000, "123456", "0b5d7e2a-1111-4c3d-8e9f-222233334444");
    EXPECT_FALSE(isRecordedProcess(recorded, tree.path()))
        << "another boot, even at the same wall-clock time";

    // A record of an older journal has only the wall-clock start time; so has a tree without a boot id.
    FrozenProcessRecord older = recorded;
    older.bootStart.reset();
    writeTree(tree, 1'700'000'000, "123456");
    EXPECT_TRUE(isRecordedProcess(older, tree.path()));
    writeTree(tree, 1'700'000'030, "123456");
    EXPECT_FALSE(isRecordedProcess(older, tree.path()));
    std::filesystem::remove(tree.path() / "proc/sys/kernel/random/boot_id");
    // bootStart is recorded but the tree has no boot id, so the start times are compared, and
    // those are 30 s apart.
    EXPECT_FALSE(isRecordedProcess(recorded, tree.path()));
    writeTree(tree, 1'700'000'001, "123456");
    // writeTree has put the boot id back, so it must go again to reach the wall-clock comparison,
    // which lets a 1 s difference pass.
    std::filesystem::remove(tree.path() / "proc/sys/kernel/random/boot_id");
    EXPECT_TRUE(isRecordedProcess(recorded, tree.path()));
}
