/*
 * Checks the figures, labels and dialog texts of the process page as plain functions, with no
 * window or store involved. Numbers and entries go in, and the results are compared as exact
 * values or, for text, as UTF-8 strings, so a changed space or quotation mark fails a test. The
 * model tests cover scaling, rounding, ordering and precedence; the text tests cover English and
 * Polish wording and the replacement of control characters. The one state shared beyond a single
 * test is the process locale, which the energy test switches and puts back.
 */
#include "app/Views/Processes/ProcessPageModel.hpp"
#include "app/Views/Processes/ProcessPageTexts.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis {
namespace {

using ProcessPageModel::FreezeButton;

// Gives every entry parent pid 1 and owner root. The administrator prompts quote that owner, so
// changing it here changes their expected texts; a test that needs another parent overwrites ppid
// afterwards.
ProcessEntry entry(std::int32_t pid, std::string name, std::uint64_t memory = 0)
{
    ProcessEntry made;
    made.pid = pid;
    made.ppid = 1;
    made.name = std::move(name);
    made.memoryBytes = memory;
    made.userName = "root";
    return made;
}

// A series is scaled to 1.25 times its largest sample: 8 gives 10, 100 gives 125, and 4 gives 5.
// An empty series still yields a nonzero scale, 12.5 for memory and 1.25 for disk, and disk
// samples that are all zero give 1. The CPU scale ignores data and depends on the flag alone.
TEST(ProcessPageModel, SparklineScalesFollowTheirData)
{
    EXPECT_DOUBLE_EQ(ProcessPageModel::memoryScale({}), 12.5);
    EXPECT_DOUBLE_EQ(ProcessPageModel::memoryScale({1, 8, 3}), 10);
    EXPECT_DOUBLE_EQ(ProcessPageModel::memoryScale({100, 4}), 125);
    EXPECT_DOUBLE_EQ(ProcessPageModel::diskScale({}), 1.25);
    EXPECT_DOUBLE_EQ(ProcessPageModel::diskScale({0, 0}), 1);
    EXPECT_DOUBLE_EQ(ProcessPageModel::diskScale({4}), 5);
    EXPECT_DOUBLE_EQ(ProcessPageModel::cpuScale(true), 100);
    EXPECT_DOUBLE_EQ(ProcessPageModel::cpuScale(false), 400);
}

// The Polish locale writes decimals with a comma, so a formatter that followed the process locale
// would fail here. Plain rounding would turn 0.009 into 0.01; the expected 0.00 shows that values
// under 0.01 count as zero, as negative and NaN readings do.
TEST(ProcessPageModel, EnergyKeepsAPointUnderAPolishLocale)
{
    ASSERT_TRUE(test::switchToPolishLocale());
    const struct {
        double watts;
        const char* text;
    } cases[] = {{0.01, "0.01 W"},
                 {0.009, "0.00 W"},
                 {-1, "0.00 W"},
                 {std::numeric_limits<double>::quiet_NaN(), "0.00 W"},
                 {12.345, "12.35 W"}};
    for (const auto& item : cases)
        EXPECT_EQ(ProcessPageModel::energyText(item.watts).toStdString(), item.text) << item.watts;
    // EXPECT_EQ carries on after a mismatch, so this line is reached even when a case fails and
    // later tests in the same process do not inherit the Polish locale.
    test::restoreCLocale();
}

TEST(ProcessPageModel, RelatedProcessesKeepTheFiveLargestWithStableTies)
{
    std::vector<ProcessEntry> six{entry(10, "a", 5), entry(11, "b", 9), entry(12, "c", 5),
                                  entry(13, "d", 1), entry(14, "e", 7), entry(15, "f", 5)};
    std::vector<std::int32_t> pids;
    for (const ProcessEntry& shown : ProcessPageModel::listedRelated(six))
        pids.push_back(shown.pid);
    // Memory descends 9, 7, 5, 5, 5, and the three entries with 5 keep their input order 10, 12,
    // 15. Pid 13, with 1, is the sixth and is dropped.
    EXPECT_EQ(pids, (std::vector<std::int32_t>{11, 14, 10, 12, 15}));
    EXPECT_EQ(ProcessPageModel::listedRelated({six.begin(), six.begin() + 5}).size(), 5u);

    ProcessRowNode row;
    row.descendantCount = 5;
    // The group includes the process itself: 5 descendants make 6, and the fallback 2 is ignored.
    // Without a row the fallback is used, so 2 makes 3.
    EXPECT_EQ(ProcessPageModel::groupCount(row, 2), 6);
    EXPECT_EQ(ProcessPageModel::groupCount(std::nullopt, 2), 3);
}

TEST(ProcessPageModel, TheFreezeButtonPutsStoppedBeforeProtected)
{
    ProcessEntry running = entry(10, "x");
    ProcessEntry stopped = running;
    stopped.status = ProcessStatus::stopped;
    EXPECT_EQ(ProcessPageModel::freezeButton(running, false, false), FreezeButton::freeze);
    EXPECT_EQ(ProcessPageModel::freezeButton(running, false, true), FreezeButton::protectedProcess);
    EXPECT_EQ(ProcessPageModel::freezeButton(running, true, false), FreezeButton::resume);
    // Resume wins over protection, so a process that is already stopped can be continued even when
    // the last flag would otherwise block the button. The middle flag gives resume as well, for an
    // entry whose own status is not stopped.
    EXPECT_EQ(ProcessPageModel::freezeButton(stopped, false, true), FreezeButton::resume);
}

TEST(ProcessPageModel, TheParentIsNamedWhenListed)
{
    ProcessEntry child = entry(20, "child");
    child.ppid = 10;
    // The name is looked up by the child's ppid in the given list. When no entry has pid 10 the
    // text falls back to the bare number, and the equally named entry 11 is not taken for it.
    EXPECT_EQ(ProcessPageModel::parentText(child, {entry(10, "bash")}).toStdString(), "bash (10)");
    EXPECT_EQ(ProcessPageModel::parentText(child, {entry(11, "bash")}).toStdString(), "PID 10");
}

// The two flags are force first, then group, and the message takes the child count last. The count
// is inserted without choosing a singular form, so 1 reads "1 child processes".
TEST(ProcessPageTexts, ConfirmationTitlesAndMessages)
{
    using ProcessPageTexts::confirmationMessage;
    using ProcessPageTexts::confirmationTitle;
    const ProcessEntry sleeper = entry(4242, "sleep");
    const auto en = ResolvedLanguage::en;
    const auto pl = ResolvedLanguage::pl;
    EXPECT_EQ(confirmationTitle(en, false, false).toStdString(), "Terminate process?");
    EXPECT_EQ(confirmationTitle(en, true, false).toStdString(), "Force quit process?");
    EXPECT_EQ(confirmationTitle(en, false, true).toStdString(), "Terminate entire process group?");
    EXPECT_EQ(confirmationTitle(pl, true, true).toStdString(), "Wymusić zakończenie całej grupy procesów?");
    EXPECT_EQ(confirmationMessage(en, sleeper, false, false, 0).toStdString(),
              "Are you sure you want to terminate sleep (PID 4242)?");
    EXPECT_EQ(confirmationMessage(pl, sleeper, true, false, 0).toStdString(),
              "Sygnał SIGKILL natychmiast zamknie proces sleep (PID 4242) bez zapisu niezapisanych danych.");
    EXPECT_EQ(confirmationMessage(en, sleeper, false, true, 1).toStdString(),
              "Are you sure you want to terminate sleep (PID 4242) along with 1 child processes?");
    EXPECT_EQ(confirmationMessage(pl, sleeper, false, true, 0).toStdString(),
              "Czy na pewno chcesz zakończyć sleep (PID 4242) wraz z 0 procesami podrzędnymi?");
    EXPECT_EQ(confirmationMessage(en, sleeper, true, true, 3).toStdString(),
              "SIGKILL will immediately terminate sleep (PID 4242) and 3 child processes without saving data.");
}

TEST(ProcessPageTexts, AdministratorPromptsNameTheUserAndTier)
{
    const ProcessEntry sleeper = entry(77, "sleep");
    EXPECT_EQ(ProcessPageTexts::adminTerminationMessage(ResolvedLanguage::en, sleeper).toStdString(),
              "Process sleep (PID 77) belongs to user “root”. Do you want to authenticate as administrator to terminate it?");
    EXPECT_EQ(ProcessPageTexts::adminTerminationMessage(ResolvedLanguage::pl, sleeper).toStdString(),
              "Proces sleep (PID 77) należy do użytkownika „root”. Czy chcesz autoryzować zakończenie jako administrator?");
    // The last flag selects the wording: false names the owning user, true explains that raising
    // priority needs privileges even for one's own processes.
    EXPECT_EQ(ProcessPageTexts::adminPriorityMessage(ResolvedLanguage::en, sleeper, ProcessPriorityTier::high, false)
                  .toStdString(),
              "Changing priority of sleep (PID 77) (user “root”) to High (-5) requires administrator privileges. "
              "Authenticate to apply?");
    EXPECT_EQ(ProcessPageTexts::adminPriorityMessage(ResolvedLanguage::en, sleeper, ProcessPriorityTier::high, true)
                  .toStdString(),
              "Linux requires administrator privileges to raise the priority (lower nice value) of sleep (PID 77) to "
              "High (-5) — even for your own processes. Authenticate to apply?");
    EXPECT_EQ(ProcessPageTexts::adminTitle(ResolvedLanguage::pl).toStdString(), "Wymagane uprawnienia administratora");
}

TEST(ProcessPageTexts, ControlAndBidiCharactersCannotMoveThePid)
{
    ProcessEntry hostile = entry(5, "a\nb\u202Ec\x1b");
    // The newline, the right-to-left override and the escape character each become one U+FFFD.
    // Left in place, they could break the line or reorder the text so that the PID appears
    // elsewhere.
    EXPECT_EQ(ProcessPageTexts::confirmationMessage(ResolvedLanguage::en, hostile, false, false, 0).toStdString(),
              "Are you sure you want to terminate a\uFFFDb\uFFFDc\uFFFD (PID 5)?");
    // The clipboard form keeps bidi characters (they run nothing) but no control character.
    EXPECT_EQ(ProcessPageTexts::pasteSafe("/tmp/x\ny\x1b[31m\xc2\x9b").toStdString(), "/tmp/x\uFFFDy\uFFFD[31m\uFFFD");
    // Markup passes through unchanged, so a label showing this string has to treat it as plain
    // text.
    EXPECT_EQ(ProcessPageTexts::visible("<b>x & y</b>").toStdString(), "<b>x & y</b>");
}

}
}
