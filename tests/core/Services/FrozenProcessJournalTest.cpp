#include "core/Services/FrozenProcessJournal.hpp"

#include "tests/support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace orvantis;
using orvantis::test::TemporaryFolder;

namespace
{

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Instant atMilliseconds(std::int64_t milliseconds)
{
    return Instant(std::chrono::milliseconds(milliseconds));
}

std::vector<std::filesystem::path> setAsideFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().filename().string().starts_with("frozen_pids.json.bad-")) {
            found.push_back(item.path());
        }
    }
    return found;
}

}

TEST(FrozenProcessJournal, RoundTripKeepsOneRecordPerPidNewestLast)
{
    TemporaryFolder temp;
    const auto folder = temp.path() / "data" / "Orvantis"; // missing folders are made on the first write
    FrozenProcessJournal journal(folder);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "creating the journal touches nothing";

    const auto before = std::chrono::system_clock::now();
    journal.recordFrozen(100, atMilliseconds(1'700'000'000'123), "first \"one\"");
    journal.recordFrozen(200, std::nullopt, "zażółć");
    journal.recordFrozen(100, atMilliseconds(1'700'000'005'000), "again");

    const auto records = journal.loadAll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].pid, 200);
    EXPECT_EQ(records[0].startTimeEpochMs, std::nullopt);
    EXPECT_EQ(records[0].name, "zażółć");
    EXPECT_EQ(records[1].pid, 100);
    EXPECT_EQ(records[1].startTimeEpochMs, 1'700'000'005'000);
    EXPECT_EQ(records[1].name, "again");
    const auto beforeMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
    EXPECT_GE(records[1].frozenAtEpochMs, beforeMs - 1);
    EXPECT_LE(records[1].frozenAtEpochMs, beforeMs + 60'000);

    // Compact, keys in order, no start-time key when there is none.
    const auto text = readFile(journal.fileURL());
    EXPECT_EQ(text,
        "[{\"pid\":200,\"name\":\"zażółć\",\"frozenAtEpochMs\":" + std::to_string(records[0].frozenAtEpochMs)
            + "},{\"pid\":100,\"startTimeEpochMs\":1700000005000,\"name\":\"again\",\"frozenAtEpochMs\":"
            + std::to_string(records[1].frozenAtEpochMs) + "}]");
    struct stat folderStatus {
    };
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);
}

TEST(FrozenProcessJournal, RemovingTheLastRecordDeletesTheFileAndAMissOnlyReads)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    journal.recordFrozen(7, std::nullopt, "a");
    const auto written = std::filesystem::last_write_time(journal.fileURL());
    journal.removeFrozen(8);
    EXPECT_EQ(std::filesystem::last_write_time(journal.fileURL()), written);
    EXPECT_EQ(journal.loadAll().size(), 1u);
    journal.removeFrozen(7);
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
    EXPECT_TRUE(journal.loadAll().empty());
    journal.clearAll(); // nothing there: nothing happens
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(FrozenProcessJournal, ClearAllDeletesTheFile)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    journal.recordFrozen(7, std::nullopt, "a");
    journal.clearAll();
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
}

TEST(FrozenProcessJournal, ReadingIsLenientAboutOrderExtrasAndNullStartTimes)
{
    const auto records = FrozenProcessJournal::decode(
        R"([ {"name":"x","frozenAtEpochMs":5,"pid":3,"startTimeEpochMs":null,"extra":[1]},
             {"frozenAtEpochMs":6,"pid":4,"name":"y","startTimeEpochMs":9} ])");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0], (FrozenProcessRecord { 3, std::nullopt, "x", 5 }));
    EXPECT_EQ((*records)[1], (FrozenProcessRecord { 4, 9, "y", 6 }));
}

TEST(FrozenProcessJournal, TheBootRelativeStartFollowsTheFourKeysAndOlderJournalsStillRead)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    journal.recordFrozen(100, atMilliseconds(1'700'000'000'123), "a", ProcessBootStart { 98765, "b-\"1" });
    const auto records = journal.loadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bootStart, (ProcessBootStart { 98765, "b-\"1" }));
    // A reader that knows only the four keys takes the record as before and skips the rest.
    EXPECT_EQ(readFile(journal.fileURL()),
        "[{\"pid\":100,\"startTimeEpochMs\":1700000000123,\"name\":\"a\",\"frozenAtEpochMs\":"
            + std::to_string(records[0].frozenAtEpochMs) + ",\"startTicks\":98765,\"bootId\":\"b-\\\"1\"}]");

    const auto older = FrozenProcessJournal::decode(R"([{"pid":3,"name":"x","frozenAtEpochMs":5},
        {"pid":4,"name":"y","frozenAtEpochMs":6,"startTicks":-1,"bootId":"b"},
        {"pid":5,"name":"z","frozenAtEpochMs":7,"startTicks":9,"bootId":""},
        {"pid":6,"name":"w","frozenAtEpochMs":8,"startTicks":"9","bootId":"b"}])");
    ASSERT_TRUE(older) << "a boot start that does not read is left out, never an error";
    ASSERT_EQ(older->size(), 4u);
    for (const auto& record : *older) {
        EXPECT_EQ(record.bootStart, std::nullopt) << record.pid;
    }
}

TEST(FrozenProcessJournal, TheBootRelativeStartDecidesWhenBothSidesKnowIt)
{
    const FrozenProcessRecord record { 1, 10'000, "a", 0, ProcessBootStart { 500, "boot" } };
    const auto farOff = atMilliseconds(40'000);
    EXPECT_TRUE(FrozenProcessJournal::matchesStart(record, farOff, ProcessBootStart { 500, "boot" }));
    EXPECT_FALSE(
        FrozenProcessJournal::matchesStart(record, atMilliseconds(10'000), ProcessBootStart { 501, "boot" }));
    EXPECT_FALSE(
        FrozenProcessJournal::matchesStart(record, atMilliseconds(10'000), ProcessBootStart { 500, "next" }));
    EXPECT_FALSE(FrozenProcessJournal::matchesStart(record, farOff, std::nullopt)) << "the wall clock then";
    EXPECT_TRUE(FrozenProcessJournal::matchesStart(record, atMilliseconds(11'000), std::nullopt));
    const FrozenProcessRecord older { 1, 10'000, "a", 0 };
    EXPECT_FALSE(FrozenProcessJournal::matchesStart(older, farOff, ProcessBootStart { 500, "boot" }));
    EXPECT_TRUE(
        FrozenProcessJournal::matchesStart(older, atMilliseconds(9'000), ProcessBootStart { 500, "boot" }));
}

TEST(FrozenProcessJournal, OneBadElementMakesTheWholeFileUnreadable)
{
    for (const char* text : {
             "not json",
             "{}",
             "[{\"pid\":1,\"frozenAtEpochMs\":5}]",
             "[{\"pid\":\"1\",\"name\":\"a\",\"frozenAtEpochMs\":5}]",
             "[{\"pid\":1,\"name\":\"a\",\"frozenAtEpochMs\":5.5}]",
             "[{\"pid\":4294967296,\"name\":\"a\",\"frozenAtEpochMs\":5}]",
             "[{\"pid\":1,\"name\":\"a\",\"frozenAtEpochMs\":5,\"startTimeEpochMs\":\"x\"}]",
             "[{\"pid\":1,\"name\":\"a\",\"frozenAtEpochMs\":5},7]",
         }) {
        EXPECT_FALSE(FrozenProcessJournal::decode(text)) << text;
    }
}

TEST(FrozenProcessJournal, AnUnreadableFileIsSetAsideBeforeItIsReplaced)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    const std::string corrupt = "[{\"pid\":31,\"startTimeEpochMs\":1,\"frozenAtEpochMs\":2}]"; // no name
    temp.write("frozen_pids.json", corrupt);
    EXPECT_TRUE(journal.loadAll().empty());

    journal.removeFrozen(31); // matches nothing that could be read: the file stays as it is
    EXPECT_EQ(readFile(journal.fileURL()), corrupt);

    journal.recordFrozen(42, std::nullopt, "new");
    const auto records = journal.loadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pid, 42);
    const auto aside = setAsideFiles(temp.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), corrupt);

    // Clearing an unreadable journal also keeps what it held.
    temp.write("frozen_pids.json", "garbage");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    journal.clearAll();
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
    EXPECT_EQ(setAsideFiles(temp.path()).size(), 2u);
}

TEST(FrozenProcessJournal, StartTimesMatchWithinTwoSeconds)
{
    const FrozenProcessRecord record { 1, 10'000, "a", 0 };
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(11'999)));
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(12'000)));
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(8'000)));
    EXPECT_FALSE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(12'001)));
    EXPECT_FALSE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(7'999)));
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, std::nullopt));
    const FrozenProcessRecord noStart { 1, std::nullopt, "a", 0 };
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(noStart, atMilliseconds(1)));
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(noStart, std::nullopt));
}

TEST(FrozenProcessJournal, ConcurrentWritersLoseNothing)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    constexpr int perThread = 60;
    auto writer = [&journal](std::int32_t firstPid) {
        for (std::int32_t pid = firstPid; pid < firstPid + perThread; ++pid) {
            journal.recordFrozen(pid, atMilliseconds(pid * 1000), "p" + std::to_string(pid));
            if (pid % 3 == 0) {
                journal.removeFrozen(pid);
            }
        }
    };
    {
        std::jthread first(writer, 1000);
        std::jthread second(writer, 2000);
    }
    const auto records = journal.loadAll();
    std::set<std::int32_t> pids;
    for (const auto& record : records) {
        pids.insert(record.pid);
    }
    std::set<std::int32_t> expected;
    for (const std::int32_t first : { 1000, 2000 }) {
        for (std::int32_t pid = first; pid < first + perThread; ++pid) {
            if (pid % 3 != 0) {
                expected.insert(pid);
            }
        }
    }
    EXPECT_EQ(pids, expected);
    EXPECT_EQ(records.size(), expected.size());
    EXPECT_TRUE(setAsideFiles(temp.path()).empty());
}
