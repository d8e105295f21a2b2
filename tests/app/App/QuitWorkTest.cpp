/*
 * Checks the work done at quit: resuming frozen processes, deleting the journal and writing out
 * waiting flight frames. Real child processes and a temporary folder are used, so the results are
 * read from process states and files. The recorder is optional, and the journal tests pass null
 * for it.
 */
#include "app/App/QuitWork.hpp"

#include "core/Collectors/ProcessCollector.hpp"
#include "core/Services/FlightRecorderStore.hpp"
#include "core/Services/FrozenProcessJournal.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;

// Returns a child that is surely stopped. Both waits matter: the first lets it start running, the
// second makes sure the stop has taken effect.
test::ChildProcess stoppedSleep()
{
    test::ChildProcess child = test::ChildProcess::spawn({ "/bin/sleep", "60" });
    EXPECT_TRUE(test::waitForState(child.pid(), "SR"));
    ::kill(child.pid(), SIGSTOP);
    EXPECT_TRUE(test::waitForState(child.pid(), "T"));
    return child;
}

TEST(QuitWork, ResumesOnlyTheJournalledProcessesThatAreStillTheSameAndDeletesTheJournal)
{
    test::TemporaryFolder folder;
    FrozenProcessJournal journal(folder.path());
    test::ChildProcess same = stoppedSleep();
    test::ChildProcess reused = stoppedSleep();
    test::ChildProcess gone = test::ChildProcess::spawn({ "/bin/true" });
    const pid_t gonePid = gone.pid();
    // Waiting reaps the child, so its pid, saved before, no longer names a running process.
    ASSERT_EQ(gone.wait(), 0);

    journal.recordFrozen(same.pid(), ProcessCollector::processStartTime(same.pid()), "sleep");
    // The same pid with a start time 5 s away: a later process took the number.
    journal.recordFrozen(reused.pid(), *ProcessCollector::processStartTime(reused.pid()) + 5s, "sleep");
    journal.recordFrozen(gonePid, std::chrono::system_clock::now(), "true");
    ASSERT_TRUE(std::filesystem::exists(journal.fileURL()));

    // Of three entries only the first is resumed: the second has the wrong start time and the
    // third is gone.
    EXPECT_EQ(runQuitWork(journal, nullptr), 1);

    EXPECT_TRUE(test::waitForState(same.pid(), "SR"));
    EXPECT_EQ(test::processState(reused.pid()), 'T');
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
}

TEST(QuitWork, DeletesAnUnreadableJournalAndAnEmptyOne)
{
    test::TemporaryFolder folder;
    FrozenProcessJournal journal(folder.path());
    // The text is cut off and the pid is not a number, so no entry can be read from it.
    folder.write(FrozenProcessJournal::fileName, "[{\"pid\": \"not a number\"");
    ASSERT_TRUE(std::filesystem::exists(journal.fileURL()));
    EXPECT_EQ(runQuitWork(journal, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(journal.fileURL()));
    // The file is already gone here, and a second run must cope with that.
    EXPECT_EQ(runQuitWork(journal, nullptr), 0);
}

TEST(QuitWork, WritesTheFramesStillWaitingForTheirBatch)
{
    test::TemporaryFolder folder;
    const auto database = folder.path() / "flight.sqlite";
    FrozenProcessJournal journal(folder.path());
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                         .count();
    FlightRecorderStore recorder(1800, database);
    for (int i = 0; i < 3; ++i) {
        // The frames lie 3, 2 and 1 seconds before now, well inside the one-minute window read
        // below.
        recorder.record(test::sampleFlightFrame(now - 3000 + i * 1000));
    }
    // The first recorder is still alive when the reader opens the file, so its destructor cannot
    // be what wrote the frames.
    runQuitWork(journal, &recorder);

    // A second recorder has an empty ring: what it finds was written to the file.
    FlightRecorderStore reader(1800, database);
    EXPECT_EQ(reader.frames("local", FlightTimeWindow::oneMinute, 100, now + 1000).size(), 3U);
}

}
}
