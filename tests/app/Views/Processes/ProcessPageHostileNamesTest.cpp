/*
 * Checks that a process name made of markup, direction overrides and line breaks can't change how
 * the page reads. The first test runs a real program under such a file name and follows the name
 * through the related row, the inspector's header, the alert and the toast. The second takes a
 * recorded session with hostile names put in and opens the inspector and the alert for each one it
 * finds. In each place the pid has to stay where the page's own text puts it.
 */
#include "app/Design/OutsideText.hpp"
#include "app/Views/Processes/InspectorActions.hpp"
#include "app/Views/Processes/InspectorDetails.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/TerminationToast.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <gtest/gtest.h>

#include <QLabel>

#include <filesystem>
#include <fmt/format.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ProcessPage;
using test::waitUntil;

// A file name holds anything but "/": markup, an ampersand, a right-to-left override and a line break.
const std::string hostileName = "<b>x & \u202Ey\nz";

// True for control characters below U+0020, for the embeddings and overrides U+202A to U+202E and
// for the isolates U+2066 to U+2069. Any of these could break the line or reorder what follows,
// such as the digits of a pid. All lie below U+10000, so looking at single UTF-16 units is enough.
bool hasControlOrBidi(const QString& text)
{
    return std::ranges::any_of(text, [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x202A && c.unicode() <= 0x202E) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    });
}

TEST(ProcessPageHostileNames, ANameShowsLiterallyAndCannotMoveThePid)
{
    test::TemporaryFolder folder;
    const std::filesystem::path program = folder.path() / hostileName;
    // Linux names a process after the file it was started from and keeps 15 bytes. This name has
    // 13, as the override takes three in UTF-8, so it arrives whole.
    std::filesystem::copy_file("/bin/sleep", program);
    ProcessPage page;
    // The argument after the script becomes $0, so the path never passes through the script's
    // text; the quotes keep its spaces and line break in one word. The wait keeps the shell alive
    // as parent, which puts the program among its related rows.
    ChildProcess shell = ChildProcess::spawn({"/bin/dash", "-c", "\"$0\" 300 & wait", program.string()});
    ASSERT_TRUE(waitUntil([&] { return !test::runForOutput({"/usr/bin/pgrep", "-P", std::to_string(shell.pid())}).empty(); }));
    // std::stoi reads the digits and stops at the line break that pgrep puts after them.
    const pid_t pid = std::stoi(test::runForOutput({"/usr/bin/pgrep", "-P", std::to_string(shell.pid())}));
    page.store->setProcessDisplayMode(ProcessDisplayMode::tree);
    page.fixture.applyProcesses(*page.store);
    const ProcessEntry entry = page.entry(pid);
    // Makes sure the name reached the store with its markup, or the checks below would prove
    // nothing.
    ASSERT_TRUE(entry.name.starts_with("<b>x & ")) << entry.name;

    // The related row in the shell's inspector, then the process's own header.
    page.store->jumpToProcess(shell.pid());
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector() && page.view->inspector()->entry().pid == shell.pid(); }));
    const QString row = page.view->inspector()->details()->relatedRow(0)->accessibleName();
    EXPECT_TRUE(row.startsWith(QStringLiteral("<b>x & "))) << row.toStdString();
    EXPECT_FALSE(hasControlOrBidi(row));
    page.view->inspector()->details()->relatedRow(0)->click();
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector()->entry().pid == pid; }));
    const QString header = page.view->inspector()->nameText();
    // The header is compared with OutsideText::plain, so it must be cleaned by the same rule and
    // not merely look harmless.
    EXPECT_EQ(header, OutsideText::plain(entry.name));
    EXPECT_TRUE(header.startsWith(QStringLiteral("<b>x & ")));
    EXPECT_FALSE(hasControlOrBidi(header));

    page.view->inspector()->actions()->endButton()->click();
    ASSERT_NE(page.alert(), nullptr);
    const QString message = page.alert()->informativeText();
    // The pid comes after the name, so an override let through would show its digits reversed, and
    // a line break would push it to another line.
    EXPECT_TRUE(message.endsWith(QStringLiteral(" (PID %1)?").arg(pid))) << message.toStdString();
    // The override and the line break each become U+FFFD: they stay noticeable, and the letters
    // around them keep their places.
    EXPECT_TRUE(message.contains(QString::fromUtf8("<b>x & \uFFFDy\uFFFD"))) << message.toStdString();
    EXPECT_FALSE(hasControlOrBidi(message));
    ASSERT_TRUE(test::press(*page.alert(), "End Task"));
    ASSERT_TRUE(waitUntil([&] { return page.view->toast() != nullptr; }));
    const QString toast = page.view->toast()->messageLabel()->accessibleName();
    EXPECT_TRUE(toast.endsWith(QStringLiteral("(PID %1).").arg(pid))) << toast.toStdString();
    EXPECT_TRUE(toast.contains(QStringLiteral("<b>x & ")));
    EXPECT_FALSE(hasControlOrBidi(toast));
    // With plain text set, QLabel doesn't guess the format, so "<b>" stays visible instead of
    // turning the rest bold.
    EXPECT_EQ(page.view->toast()->messageLabel()->textFormat(), Qt::PlainText);
}

TEST(ProcessPageHostileNames, TheHostileRecordingKeepsEveryHeaderOnOneLine)
{
    auto recorded = test::makeRecordedStore(test::withHostileNames(test::recordedTelemetry()));
    TelemetryStore& store = **recorded;
    store.setLanguageSetting(AppLanguage::english);
    store.setSelectedSection(NavSection::processes);
    store.start();
    ASSERT_TRUE(waitUntil([&] { return store.processCount() > 0; }));
    // Stops after the first processes have arrived, so the list stays still while the loop
    // searches it and uses the entries it finds.
    store.stop();
    ProcessesView view(store);
    view.resize(1200, 800);
    view.show();
    int shown = 0;
    for (const std::string& name : test::hostileNames()) {
        const auto found = std::ranges::find(store.processes(), name, &ProcessEntry::name);
        // A name may be missing from the recording and is then skipped; the count checked at the
        // end keeps the test from passing with nothing examined.
        if (found == store.processes().end())
            continue;
        ++shown;
        SCOPED_TRACE(found->pid);
        store.setInspectedProcessID(found->pid);
        view.refreshNow();
        ASSERT_NE(view.inspector(), nullptr);
        EXPECT_FALSE(hasControlOrBidi(view.inspector()->nameText()));
        EXPECT_TRUE(view.inspector()->subtitleText().startsWith(QStringLiteral("PID %1 · ").arg(found->pid)));
        view.requestTermination(*found, false, false);
        ASSERT_NE(view.alerts().current(), nullptr);
        EXPECT_TRUE(view.alerts().current()->informativeText().endsWith(QStringLiteral(" (PID %1)?").arg(found->pid)));
        // Each alert is cancelled and waited out, so that the next round reads its own alert and
        // not the one before it.
        test::press(*view.alerts().current(), "Cancel");
        waitUntil([&] { return view.alerts().current() == nullptr; });
    }
    EXPECT_GE(shown, 3) << "the recording's hostile names are not among the processes";
}

}
}
