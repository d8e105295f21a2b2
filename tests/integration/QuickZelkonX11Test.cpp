// The quick palette on a real X server, driven by xdotool as a person would: Alt+Space, typed commands and
// Return, each checked on real child processes and on the store behind the real main window.

#include "app/Services/GlobalHotKeyManager.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"
#include "core/Collectors/ListeningPortsCollector.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/X11TestSupport.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::waitUntil;

// A child started from a copy of a program under a unique file name, so that the palette finds it by
// name; reaped here, so the test reads the signal that ended it.
class NamedChild
{
public:
    NamedChild(const std::filesystem::path& folder, const std::string& name, const std::string& program,
        std::vector<std::string> arguments)
    {
        const std::filesystem::path copy = folder / name;
        std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        arguments.insert(arguments.begin(), copy.string());
        pid_ = test::ChildProcess::spawn(arguments).release();
    }
    ~NamedChild()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::kill(pid_, SIGCONT);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The signal that ended the child, 0 while it runs (or when it exited by itself).
    int endingSignal()
    {
        if (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            }
        }
        return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0;
    }
    char state() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class QuickZelkonOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = test::openFixtureDesktop();
        ASSERT_TRUE(client);
        store = fixture.makeStore();
        store->setLanguageSetting(AppLanguage::english);
        window = std::make_unique<MainWindowView>(*store, [] { });
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
        // The window manager hands the focus to a new window a moment after it maps: a palette opened
        // before that would lose it to the main window at once and hide.
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10s));
        GlobalHotKeyManager::shared().registerOptionSpace([this] {
            QuickZelkonPanelController::shared().toggle(*store, [this] { reopen(); }, [] { });
        });
        // The key is ours once the grab went through.
        ASSERT_TRUE(waitUntil([] { return test::runProgram({ ORVANTIS_X_PROBE, "grab-free" }).exitCode != 0; }, 5s));
    }
    void TearDown() override
    {
        // The desktop is shared with the other tests: its keymap goes back as it was.
        for (const std::string& empty : spareKeys) {
            test::runProgram({ "xmodmap", "-e", empty });
        }
        GlobalHotKeyManager::shared().unregister();
        palette().hide();
        window.reset();
    }

    static QuickZelkonPanelController& palette() { return QuickZelkonPanelController::shared(); }

    void reopen()
    {
        window->show();
        window->raise();
        window->activateWindow();
    }

    // A sample of this machine's processes and sockets, as the sampling session would publish it.
    void sample()
    {
        TelemetryTickBundle bundle;
        bundle.processes = fixture.factory->backend->sampleProcesses();
        const ProcessDigest digest = digestProcesses(*bundle.processes);
        bundle.ports = ListeningPortsCollector::collect(ProcessByPID(digest.byPID.begin(), digest.byPID.end()));
        store->applyBackendTick(
            store->sessionGeneration(), bundle, digest.byPID, digest.topCPU, digest.topMemory, std::nullopt);
    }

    // Runs xdotool while this test keeps handling its events: a letter outside the keymap is typed
    // through a key it maps for a moment, which must reach the palette before the map is put back.
    void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        const pid_t pid = test::ChildProcess::spawn(arguments).release();
        int status = -1;
        ASSERT_TRUE(waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Puts the keysyms on keycodes the keymap leaves empty, so xdotool types them as they are rather
    // than through a key it maps only for a moment.
    void mapSpareKeys(const std::vector<std::string>& keysyms)
    {
        const std::string map = test::runProgram({ "xmodmap", "-pke" }).output;
        std::vector<std::string> expressions;
        std::istringstream lines(map);
        for (std::string line; std::getline(lines, line) && expressions.size() < keysyms.size();) {
            if (line.ends_with("=") || line.ends_with("= ")) {
                spareKeys.push_back(line.substr(0, line.find('=')) + "=");
                expressions.push_back(spareKeys.back() + " " + keysyms[expressions.size()]);
            }
        }
        ASSERT_EQ(expressions.size(), keysyms.size()) << "no spare keycodes";
        for (const std::string& expression : expressions) {
            ASSERT_EQ(test::runProgram({ "xmodmap", "-e", expression }).exitCode, 0) << expression;
        }
        QTest::qWait(200);
    }

    bool paletteIsActive()
    {
        return palette().isVisible() && palette().panel()->isActiveWindow();
    }

    void openPalette()
    {
        // A palette just hidden gives the focus back to the main window a moment later: one opened
        // before that would lose it at once and hide.
        if (window && window->isVisible()) {
            waitUntil([&] { return window->isActiveWindow(); }, 5s);
        }
        xdotool({ "key", "--clearmodifiers", "alt+space" });
        ASSERT_TRUE(waitUntil([&] { return paletteIsActive(); }, 10s))
            << "Alt+Space opens the palette; visible " << palette().isVisible() << ", focus window "
            << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString() : "none")
            << ", active " << test::runProgram({ "xdotool", "getactivewindow", "getwindowname" }).output;
        ASSERT_TRUE(palette().view()->searchField()->hasFocus());
        ASSERT_TRUE(palette().view()->searchField()->text().isEmpty()) << "every opening starts empty";
    }

    // Opens the palette, types the command and runs the highlighted row.
    void run(const std::string& command)
    {
        openPalette();
        xdotool({ "type", "--delay", "15", command });
        ASSERT_TRUE(waitUntil([&] { return palette().view()->searchField()->text().toStdString() == command; }, 5s))
            << palette().view()->searchField()->text().toStdString();
        ASSERT_GE(palette().view()->effectiveSelection(), 0) << "no row for " << command;
        xdotool({ "key", "Return" });
        EXPECT_TRUE(waitUntil([&] { return !palette().isVisible(); }, 5s)) << "Return closes the palette";
    }

    std::unique_ptr<test::XClient> client;
    test::TemporaryFolder folder;
    test::LocalStoreFixture fixture;
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<MainWindowView> window;
    std::vector<std::string> spareKeys;
};

TEST_F(QuickZelkonOnX, OpensActiveAndFocusedCentredOnTheScreenAndHidesOnTheKeyOrAClickElsewhere)
{
    openPalette();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = palette().panel()->geometry();
    EXPECT_EQ(frame.size(), QSize(600, 390));
    EXPECT_NEAR(frame.x(), area.x() + area.width() / 2 - 300, 2);
    EXPECT_NEAR(frame.y(), area.y() + area.height() / 2 - 295, 2);

    xdotool({ "key", "--clearmodifiers", "alt+space" });
    EXPECT_TRUE(waitUntil([&] { return !palette().isVisible(); }, 5s)) << "Alt+Space again hides it";
    // As a person presses it again: the window manager has handed the focus back first.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 5s));
    QTest::qWait(300);

    openPalette();
    xdotool({ "type", "--delay", "15", "kil" });
    ASSERT_TRUE(waitUntil([&] { return palette().view()->searchField()->text() == "kil"; }, 5s));
    // A click on the main window takes the focus away.
    // On the sidebar, left of the centred palette.
    const QPoint inside = window->mapToGlobal(QPoint(40, window->height() / 2));
    ASSERT_FALSE(palette().panel()->geometry().contains(inside));
    xdotool({ "mousemove", std::to_string(inside.x()), std::to_string(inside.y()) });
    xdotool({ "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return !palette().isVisible(); }, 5s)) << "a click elsewhere hides it";
    openPalette();
}

TEST_F(QuickZelkonOnX, TypedCommandsEndFreezeAndResumeTheNamedProcesses)
{
    const std::string stem = "pzk" + std::to_string(::getpid() % 100000);
    NamedChild term(folder.path(), stem + "t", "/bin/sleep", { "300" });
    NamedChild forced(folder.path(), stem + "k", "/bin/sleep", { "300" });
    NamedChild frozen(folder.path(), stem + "f", "/bin/sleep", { "300" });
    ASSERT_TRUE(waitUntil([&] { return term.state() == 'S' && forced.state() == 'S' && frozen.state() == 'S'; }));
    sample();

    run("kill " + stem + "t");
    EXPECT_TRUE(waitUntil([&] { return term.endingSignal() == SIGTERM; }, 5s));

    run("kill! " + stem + "k");
    EXPECT_TRUE(waitUntil([&] { return forced.endingSignal() == SIGKILL; }, 5s));

    // The Polish letters on keys of their own, as a Polish layout has them.
    mapSpareKeys({ "zacute Zacute", "oacute Oacute" });
    run("zamroź " + stem + "f");
    EXPECT_TRUE(waitUntil([&] { return frozen.state() == 'T'; }, 5s));
    sample();
    run("wznów " + stem + "f");
    EXPECT_TRUE(waitUntil([&] { return frozen.state() == 'S'; }, 5s));
}

TEST_F(QuickZelkonOnX, APortEndsItsListenerAndFreezeNeverOffersTheDesktopOrItself)
{
    const int port = 20000 + ::getpid() % 20000;
    NamedChild server(folder.path(), "pzkhttp", "/usr/bin/python3",
        { "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1" });
    ASSERT_TRUE(waitUntil([&] {
        sample();
        return std::ranges::any_of(store->listeningPorts(), [&](const ListeningPortEntry& s) {
            return s.port == port && s.pid == server.pid();
        });
    }, 10s));

    run(":" + std::to_string(port));
    EXPECT_TRUE(waitUntil([&] { return server.endingSignal() == SIGTERM; }, 5s));

    openPalette();
    xdotool({ "type", "--delay", "15", "freeze" });
    ASSERT_TRUE(waitUntil([&] { return palette().view()->searchField()->text() == "freeze"; }, 5s));
    const std::unordered_set<Pid> desktop = store->extraProtectedPIDs();
    ASSERT_FALSE(desktop.empty()) << "the X server and the window manager are known";
    for (const QuickZelkonResultItem& item : palette().view()->results()) {
        for (const Pid pid : desktop) {
            EXPECT_NE(item.id, "freeze-" + std::to_string(pid)) << item.title;
        }
        EXPECT_NE(item.id, "freeze-" + std::to_string(::getpid())) << "never itself";
    }
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitUntil([&] { return !palette().isVisible(); }, 5s));
}

TEST_F(QuickZelkonOnX, ANameBringsTheClosedWindowBackOnItsProcessAndAPageCommandSwitchesPages)
{
    NamedChild target(folder.path(), "pzkjump", "/bin/sleep", { "300" });
    ASSERT_TRUE(waitUntil([&] { return target.state() == 'S'; }));
    sample();
    store->setSelectedSection(NavSection::overview);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));

    run("pzkjump");
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }, 5s)) << "the main window is back";
    EXPECT_EQ(store->selectedSection(), NavSection::processes);
    EXPECT_EQ(store->selectedProcessID(), target.pid());

    run("> cpu");
    EXPECT_EQ(store->selectedSection(), NavSection::cpu);
}

}
}
