// The process page on the fixture's X desktop: the X server and the window manager the store finds on
// it are never offered a freeze, and the inspector's working-folder copy is what another program pastes
// (xclip reading the clipboard selection the page owns), with control characters made harmless.
#include "app/Views/Processes/DeveloperContextSection.hpp"
#include "app/Views/Processes/InspectorActions.hpp"
#include "app/Views/Processes/ProcessActionDock.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/ProcessRowMenu.hpp"
#include "app/Views/Processes/CapsuleButton.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"
#include "tests/integration/X11TestSupport.hpp"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace orvantis {
namespace {

using test::ChildProcess;
using test::ProcessPage;
using test::waitUntil;

// The fixture's pids file: the session bus, Xvfb, openbox, then trayer.
std::vector<pid_t> fixturePids()
{
    std::vector<pid_t> pids;
    std::ifstream in(std::string(std::getenv("ORVANTIS_X_STATE")) + "/pids");
    // Stops at the first thing that is not a number or at the end of the file. A file that cannot
    // be opened gives an empty list, which the caller's size check catches.
    for (pid_t pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

std::string commandName(pid_t pid)
{
    // A process that has already gone gives an empty name rather than an error.
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The sample has to be applied before the jump, so that a newly started process is known. Null
// means that the inspector did not reach this pid in time.
ProcessInspectorView* inspect(ProcessPage& page, pid_t pid)
{
    page.fixture.applyProcesses(*page.store);
    page.store->jumpToProcess(pid);
    if (!waitUntil([&] { return page.view->inspector() && page.view->inspector()->entry().pid == pid; }))
        return nullptr;
    return page.view->inspector();
}

// The row menu's freeze entry for a pid (rowFreeze, rowResume or rowProtected) and whether it can be chosen.
std::pair<QString, bool> menuFreeze(ProcessPage& page, pid_t pid)
{
    const auto& nodes = page.store->displayedRowNodes();
    // Searches the rows as displayed, so a process that is sampled but not shown gives "no row"
    // instead of a menu.
    const auto node = std::ranges::find(nodes, pid, [](const ProcessRowNode& n) { return n.entry.pid; });
    if (node == nodes.end())
        return {QStringLiteral("no row"), false};
    std::unique_ptr<QMenu> menu(ProcessRowMenu::build(*page.store, *node, {}, nullptr));
    // The object name identifies the entry independently of its label. The first match decides,
    // and a menu with none of the three gives an empty name.
    for (QAction* action : menu->actions())
        if (const QString name = action->objectName(); name == "rowFreeze" || name == "rowResume" || name == "rowProtected")
            return {name, action->isEnabled()};
    return {QString(), false};
}

TEST(ProcessPageOnX, TheXServerAndTheWindowManagerShowProtectedWhileAnOwnSleepCanFreeze)
{
    auto client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    const std::vector<pid_t> pids = fixturePids();
    // Index 2 is the highest one read below, so three pids are enough and the tray may be absent.
    ASSERT_GE(pids.size(), 3u);
    const pid_t xvfb = pids[1];
    const pid_t openbox = pids[2];
    // Confirms the file's order before relying on it: a changed order fails here instead of
    // testing the wrong process.
    ASSERT_EQ(commandName(xvfb), "Xvfb");
    ASSERT_EQ(commandName(openbox), "openbox");
    ChildProcess sleeper = ChildProcess::spawn({"/bin/sleep", "300"});

    ProcessPage page;
    ASSERT_TRUE(page.exposed);
    const std::unordered_set<Pid>& desktop = page.store->extraProtectedPIDs();
    EXPECT_TRUE(desktop.contains(xvfb)) << "the X server is found";
    EXPECT_TRUE(desktop.contains(openbox)) << "the window manager is found";

    // Both run as this user, so only the desktop rule stands between them and a freeze.
    const struct {
        pid_t pid;
        const char* text;
        // The sleeper is the counterexample: without it, a page that protected every process would
        // pass too.
        bool enabled;
    } cases[] = {{xvfb, "Protected", false}, {openbox, "Protected", false}, {sleeper.pid(), "Freeze", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(commandName(c.pid));
        ProcessInspectorView* inspector = inspect(page, c.pid);
        ASSERT_NE(inspector, nullptr);
        ProcessPageButton* freeze = inspector->actions()->freezeButton();
        EXPECT_EQ(freeze->text(), c.text);
        EXPECT_EQ(freeze->isEnabled(), c.enabled);
        // Inspector, dock and row menu each offer the freeze on their own, so all three are
        // checked for the same answer.
        auto* dock = qobject_cast<ProcessActionDock*>(page.view->actionDock());
        ASSERT_NE(dock, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dock->isVisible(); }));
        EXPECT_EQ(dock->freezeButton()->text(), c.text);
        EXPECT_EQ(dock->freezeButton()->isEnabled(), c.enabled);
        const auto [entry, enabled] = menuFreeze(page, c.pid);
        EXPECT_EQ(entry, c.enabled ? "rowFreeze" : "rowProtected");
        EXPECT_EQ(enabled, c.enabled);
    }
    // 'S' is an ordinary sleep; a frozen server would show 'T', and nothing on this display would
    // respond any more.
    EXPECT_EQ(test::processState(xvfb), 'S');
}

TEST(ProcessPageOnX, AnotherProgramPastesTheWorkingFolderWithControlCharactersReplaced)
{
    auto client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    ProcessPage page;
    ASSERT_TRUE(page.exposed);
    test::TemporaryFolder folder;

    // Each control character becomes one U+FFFD and the rest stays. In the third case only the
    // escape byte goes, leaving "[31mred" as plain text. In the fourth, the bytes C2 9B are the
    // UTF-8 form of the single character U+009B, so they give one replacement, not two. That
    // literal is split because "\x9b2" would be read as one longer hex escape.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"plain proj", "plain proj"},
        {"line\nbreak", "line\uFFFDbreak"},
        {"esc\x1b[31mred", "esc\uFFFD[31mred"},
        {"c1\xc2\x9b" "2J", "c1\uFFFD2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::filesystem::path directory = folder.path() / c.name;
        std::filesystem::create_directories(directory);
        // The folder is passed as $0 rather than pasted into the script, so newlines and escapes
        // reach cd unchanged. With exec, sleep takes over the shell's pid, which keeps the /proc
        // path below valid.
        ChildProcess child = ChildProcess::spawn({"/bin/sh", "-c", "cd \"$0\" && exec /bin/sleep 300", directory.string()});
        const std::string cwdLink = "/proc/" + std::to_string(child.pid()) + "/cwd";
        // Both conditions are needed: the folder changes while the process is still the shell, and
        // a sample taken then could record the wrong name. The error_code overload turns an
        // unreadable link into another try instead of an exception.
        ASSERT_TRUE(waitUntil([&] {
            std::error_code error;
            return std::filesystem::read_symlink(cwdLink, error) == directory && commandName(child.pid()) == "sleep";
        }));

        ProcessInspectorView* inspector = inspect(page, child.pid());
        ASSERT_NE(inspector, nullptr);
        DeveloperContextSection* section = inspector->contextSection();
        // The section can appear later than the inspector, and its copy button is of use only once
        // it is shown.
        ASSERT_TRUE(waitUntil([&] { return section->isSectionShown(); }));
        section->copyButton()->click();
        const QString text = test::pastedClipboard();
        // The parent folder must come through unchanged, with replacements only in the last
        // component.
        EXPECT_EQ(text, QString::fromStdString(folder.path().string() + "/") + QString::fromUtf8(c.expected));
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_FALSE(text.contains(QChar(0x1b)));
        // Compares decoded characters, not bytes, so it looks for U+009B itself.
        EXPECT_FALSE(text.contains(QChar(0x9b)));
    }
}

}
}
