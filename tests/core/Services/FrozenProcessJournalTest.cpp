/*
 * Checks a journal of frozen processes kept as a JSON array in frozen_pids.json, both through its
 * file operations and through its static decoding and matching functions. Recording and removing
 * change the stored list, and loading reads it back. Content that does not read in full is first
 * copied aside under a .bad- name, after which the readable records are kept as a clean journal.
 * The matching functions then decide whether a record still belongs to a live process, by its
 * boot-relative start when both sides have one and by wall-clock time otherwise.
 */
#include "core/Services/FrozenProcessJournal.hpp"

#include "core/Platform/linux/SysfsText.hpp"
#include "tests/support/HostileFiles.hpp"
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
    // Binary mode keeps the bytes as they are for exact comparison. A missing file gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Instant atMilliseconds(std::int64_t milliseconds)
{
    return Instant(std::chrono::milliseconds(milliseconds));
}

// Matches by prefix because the rest of the name varies. Directory order is unspecified, so
// callers rely on the count and index the result only when it holds one file.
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
    // Recording pid 100 again replaces its first record and moves it to the end, so the list reads
    // 200, 100.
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
    // The journal stamps the time itself, so only a range can be checked: 1 ms of slack below for
    // rounding and a minute above for a slow run.
    EXPECT_GE(records[1].frozenAtEpochMs, beforeMs - 1);
    EXPECT_LE(records[1].frozenAtEpochMs, beforeMs + 60'000);

    // Compact, keys in order, no start-time key when there is none.
    const auto text = readFile(journal.fileURL());
    // The freeze times come from the loaded records because they cannot be known in advance.
    // Letters outside ASCII are written as plain UTF-8, not as escapes.
    EXPECT_EQ(text,
        "[{\"pid\":200,\"name\":\"zażółć\",\"frozenAtEpochMs\":" + std::to_string(records[0].frozenAtEpochMs)
            + "},{\"pid\":100,\"startTimeEpochMs\":1700000005000,\"name\":\"again\",\"frozenAtEpochMs\":"
            + std::to_string(records[1].frozenAtEpochMs) + "}]");
    struct stat folderStatus {
    };
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for anyone else.
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);
}

TEST(FrozenProcessJournal, RemovingTheLastRecordDeletesTheFileAndAMissOnlyReads)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    journal.recordFrozen(7, std::nullopt, "a");
    const auto written = std::filesystem::last_write_time(journal.fileURL());
    journal.removeFrozen(8);
    // Pid 8 is not in the journal, so nothing may be written; a rewrite with the same content
    // would still move this time.
    EXPECT_EQ(std::filesystem::last_write_time(journal.fileURL()), written);
    EXPECT_EQ(journal.loadAll().size(), 1u);
    journal.removeFrozen(7);
    // An empty journal is a missing file, not a file holding an empty array, and loading it gives
    // no records.
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
    EXPECT_TRUE(journal.loadAll().empty());
    journal.clearAll(); // nothing there: nothing happens
    // An empty folder also rules out leftover helper files or copies set aside along the way.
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
    // A null start time counts as absent, unknown keys are skipped and key order does not matter.
    // None of this marks the result as damaged, so such a file would not be set aside.
    const auto decoded = FrozenProcessJournal::decode(
        R"([ {"name":"x","frozenAtEpochMs":5,"pid":3,"startTimeEpochMs":null,"extra":[1]},
             {"frozenAtEpochMs":6,"pid":4,"name":"y","startTimeEpochMs":9} ])");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->damaged);
    ASSERT_EQ(decoded->records.size(), 2u);
    EXPECT_EQ(decoded->records[0], (FrozenProcessRecord { 3, std::nullopt, "x", 5 }));
    EXPECT_EQ(decoded->records[1], (FrozenProcessRecord { 4, 9, "y", 6 }));
}

TEST(FrozenProcessJournal, TheBootRelativeStartFollowsTheFourKeysAndOlderJournalsStillRead)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    // The quote in the boot id checks that this field is escaped on writing and restored on
    // reading.
    journal.recordFrozen(100, atMilliseconds(1'700'000'000'123), "a", ProcessBootStart { 98765, "b-\"1" });
    const auto records = journal.loadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bootStart, (ProcessBootStart { 98765, "b-\"1" }));
    // A reader that knows only the four keys takes the record as before and skips the rest.
    EXPECT_EQ(readFile(journal.fileURL()),
        "[{\"pid\":100,\"startTimeEpochMs\":1700000000123,\"name\":\"a\",\"frozenAtEpochMs\":"
            + std::to_string(records[0].frozenAtEpochMs) + ",\"startTicks\":98765,\"bootId\":\"b-\\\"1\"}]");

    // The pair is missing or malformed in these records, for example ticks of -1 or ticks given as
    // text, and is dropped as a whole while the record stays. A malformed wall-clock start time is
    // treated more strictly and costs the record.
    const auto older = FrozenProcessJournal::decode(R"([{"pid":3,"name":"x","frozenAtEpochMs":5},
        {"pid":4,"name":"y","frozenAtEpochMs":6,"startTicks":-1,"bootId":"b"},
        {"pid":5,"name":"z","frozenAtEpochMs":7,"startTicks":9,"bootId":""},
        {"pid":6,"name":"w","frozenAtEpochMs":8,"startTicks":"9","bootId":"b"}])");
    ASSERT_TRUE(older) << "a boot start that does not read is left out, never an error";
    ASSERT_EQ(older->records.size(), 4u);
    for (const auto& record : older->records) {
        EXPECT_EQ(record.bootStart, std::nullopt) << record.pid;
    }
}

TEST(FrozenProcessJournal, TheBootRelativeStartDecidesWhenBothSidesKnowIt)
{
    const FrozenProcessRecord record { 1, 10'000, "a", 0, ProcessBootStart { 500, "boot" } };
    const auto farOff = atMilliseconds(40'000);
    // The wall clocks differ by 30 s, far beyond the tolerance, yet the equal boot starts settle
    // it.
    EXPECT_TRUE(FrozenProcessJournal::matchesStart(record, farOff, ProcessBootStart { 500, "boot" }));
    // Here the wall clock agrees exactly, but one tick of difference means another process.
    EXPECT_FALSE(
        FrozenProcessJournal::matchesStart(record, atMilliseconds(10'000), ProcessBootStart { 501, "boot" }));
    // Ticks count from boot, so the same number under another boot id is no match.
    EXPECT_FALSE(
        FrozenProcessJournal::matchesStart(record, atMilliseconds(10'000), ProcessBootStart { 500, "next" }));
    EXPECT_FALSE(FrozenProcessJournal::matchesStart(record, farOff, std::nullopt)) << "the wall clock then";
    EXPECT_TRUE(FrozenProcessJournal::matchesStart(record, atMilliseconds(11'000), std::nullopt));
    // With no boot start in the record, the live process's own is ignored and the wall clock
    // decides: 30 s off fails, 1 s off passes.
    const FrozenProcessRecord older { 1, 10'000, "a", 0 };
    EXPECT_FALSE(FrozenProcessJournal::matchesStart(older, farOff, ProcessBootStart { 500, "boot" }));
    EXPECT_TRUE(
        FrozenProcessJournal::matchesStart(older, atMilliseconds(9'000), ProcessBootStart { 500, "boot" }));
}

TEST(FrozenProcessJournal, ABadElementCostsOnlyItself)
{
    const std::string good = R"({"pid":9,"name":"ok","frozenAtEpochMs":1})";
    // In order: no name, pid as text, a fractional time, a pid of 2^32 that would become 0 if cut
    // to 32 bits, a start time as text, and an element that is no object.
    for (const char* bad : {
             "{\"pid\":1,\"frozenAtEpochMs\":5}",
             "{\"pid\":\"1\",\"name\":\"a\",\"frozenAtEpochMs\":5}",
             "{\"pid\":1,\"name\":\"a\",\"frozenAtEpochMs\":5.5}",
             "{\"pid\":4294967296,\"name\":\"a\",\"frozenAtEpochMs\":5}",
             "{\"pid\":1,\"name\":\"a\",\"frozenAtEpochMs\":5,\"startTimeEpochMs\":\"x\"}",
             "7",
         }) {
        // A good record on each side shows that reading goes on past the bad one. Both have pid 9
        // and both are returned, so decoding does not merge duplicates.
        const auto decoded = FrozenProcessJournal::decode("[" + good + "," + bad + "," + good + "]");
        ASSERT_TRUE(decoded) << bad;
        EXPECT_TRUE(decoded->damaged) << bad;
        EXPECT_EQ(decoded->records.size(), 2u) << bad;
    }
    // These fail as a whole and give no result, unlike a damaged array, which still returns what
    // it could read: text that is no JSON, a top level that is no array, and nesting one level
    // over the limit of 64.
    for (const std::string& text : { std::string("not json"), std::string("{}"),
             std::string(65, '[') + std::string(65, ']') }) {
        EXPECT_FALSE(FrozenProcessJournal::decode(text)) << text;
    }
    // At the nesting budget it is still read (its one element is no record).
    const auto deepest = FrozenProcessJournal::decode(std::string(64, '[') + std::string(64, ']'));
    ASSERT_TRUE(deepest);
    EXPECT_TRUE(deepest->damaged);
}

TEST(FrozenProcessJournal, ADamagedFileIsSetAsideOnceAndItsGoodRecordsStay)
{
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    // The first record has no name and so does not read; the second is complete.
    const std::string damaged
        = R"([{"pid":31,"startTimeEpochMs":1,"frozenAtEpochMs":2},{"pid":32,"name":"ok","frozenAtEpochMs":3}])";
    temp.write("frozen_pids.json", damaged);

    const auto records = journal.loadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (FrozenProcessRecord { 32, std::nullopt, "ok", 3 }));
    auto aside = setAsideFiles(temp.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), damaged) << "the copy keeps the unreadable record";
    // Loading has also rewritten the journal with the surviving record alone, which is why the
    // next load finds nothing to set aside.
    EXPECT_EQ(readFile(journal.fileURL()), FrozenProcessJournal::encode(records));

    // Read once: later reads see the clean journal and set nothing more aside.
    journal.recordFrozen(42, std::nullopt, "new");
    EXPECT_EQ(journal.loadAll().size(), 2u);
    EXPECT_EQ(setAsideFiles(temp.path()).size(), 1u);

    // Clearing an unreadable journal also keeps what it held.
    temp.write("frozen_pids.json", "garbage");
    journal.clearAll();
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
    // One copy from the load and one from the clear: the second must get its own name and not
    // overwrite the first.
    EXPECT_EQ(setAsideFiles(temp.path()).size(), 2u);
}

TEST(FrozenProcessJournal, HostileFilesReadAsEmptyAtOnceAndAreSetAside)
{
    for (const auto kind : test::allHostileFiles) {
        // A fresh folder for each kind keeps the count of files set aside at one per round.
        TemporaryFolder temp;
        FrozenProcessJournal journal(temp.path());
        test::placeHostileFile(kind, journal.fileURL(), linux_text::smallFileLimit);
        // The steady clock cannot be adjusted, so a change of system time does not disturb the
        // limit.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(journal.loadAll().empty()) << test::name(kind);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << test::name(kind);
        EXPECT_EQ(setAsideFiles(temp.path()).size(), 1u) << test::name(kind);
        // Setting the file aside must free its path, so that the next write starts a normal
        // journal with this one record.
        journal.recordFrozen(5, std::nullopt, "after");
        EXPECT_EQ(journal.loadAll().size(), 1u) << test::name(kind);
    }
    // Deep nesting within the size cap is refused before the parser builds any level.
    TemporaryFolder temp;
    FrozenProcessJournal journal(temp.path());
    temp.write("frozen_pids.json", std::string(linux_text::smallFileLimit, '['));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(journal.loadAll().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(setAsideFiles(temp.path()).size(), 1u);
}

TEST(FrozenProcessJournal, StartTimesMatchWithinTwoSeconds)
{
    // The tolerance is two seconds either way with both ends included: a start of 10000 ms matches
    // 8000 to 12000, but not 7999 or 12001.
    const FrozenProcessRecord record { 1, 10'000, "a", 0 };
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(11'999)));
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(12'000)));
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(8'000)));
    EXPECT_FALSE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(12'001)));
    EXPECT_FALSE(FrozenProcessJournal::matchesStartTime(record, atMilliseconds(7'999)));
    // An unknown start on either side counts as a match, since nothing contradicts it. No pid is
    // passed in, so the caller must already have paired the record with the process.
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
            // Both threads change one shared list, so loading, changing and saving must act as a
            // single step; otherwise one thread would save over the other's new record.
            journal.recordFrozen(pid, atMilliseconds(pid * 1000), "p" + std::to_string(pid));
            // Removing every third pid straight after recording it mixes both kinds of change and
            // leaves 40 of 60 per thread.
            if (pid % 3 == 0) {
                journal.removeFrozen(pid);
            }
        }
    };
    {
        // A jthread joins when destroyed, so both writers are done when the block ends. Their pid
        // ranges, 1000 to 1059 and 2000 to 2059, do not overlap.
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
    // The set would hide a pid stored twice, so the number of records is compared as well: 80.
    EXPECT_EQ(records.size(), expected.size());
    // A copy here would mean that one thread had read the file while the other had it half
    // written.
    EXPECT_TRUE(setAsideFiles(temp.path()).empty());
}
