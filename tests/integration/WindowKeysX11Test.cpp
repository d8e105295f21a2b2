// The window's keys on a real X server, typed with xdotool: menu shortcuts, the host sheet as the window
// manager sees it, and End Task / Force Quit next to a focused text field.

#include "app/App/MenuCommands.hpp"
#include "app/App/TextInputShortcutFilter.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/Remote/HostSwitcherSheet.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/X11TestSupport.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QApplication>
#include <QWindow>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::waitUntil;

// Alive and not a zombie.
bool isRunning(pid_t pid)
{
    // The entry under /proc is gone once the process has been reaped; text is then empty, rfind
    // finds nothing and the answer is false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may hold spaces or a ')' itself, so the last ')'
    // is taken. In "412 (sleep) S 1" it is at index 10 and the state letter at 12.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Asks through a separate program, so the answer is what the X server holds and not what Qt
// believes it has set.
std::string xprop(std::uint32_t window, const char* property)
{
    return test::runProgram({ "xprop", "-id", std::to_string(window), property }).output;
}

class WindowKeysOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: it creates the QApplication that the filter and the widgets below
        // depend on.
        client = test::openFixtureDesktop();
        ASSERT_TRUE(client);
        qApp->installEventFilter(&filter);
        store = fixture.makeStore();
        store->setLanguageSetting(AppLanguage::english);
        window = std::make_unique<MainWindowView>(*store, [] { });
        auto* bar = new QMenuBar(window.get());
        commands = new MenuCommands(*store, { [] { }, [this] { ++paletteToggles; }, nullptr }, *bar);
        window->setMenuBar(bar);
        window->show();
        // The window must be on the screen before it can be activated and given keys.
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
        activate();
    }
    void TearDown() override
    {
        // The filter is a member and ends with the fixture, so it is taken off the application
        // first.
        qApp->removeEventFilter(&filter);
        window.reset();
    }

    void activate()
    {
        // --sync waits for the window manager's side; the wait after it lets Qt learn of the
        // activation too. A timeout is not reported here and would show in the first key a test
        // expects to work.
        test::runProgram({ "xdotool", "windowactivate", "--sync", std::to_string(window->winId()) });
        waitUntil([&] { return window->isActiveWindow(); }, 3s);
    }

    void key(const char* chord)
    {
        // No window is named, so the chord goes to whichever window has the input focus; that is
        // why activation comes before the keys.
        test::runProgram({ "xdotool", "key", "--clearmodifiers", chord });
    }

    std::unique_ptr<test::XClient> client;
    TextInputShortcutFilter filter;
    // The store is made from the fixture and the window refers to the store. Members are destroyed
    // in reverse order, so keep this sequence.
    test::LocalStoreFixture fixture;
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<MainWindowView> window;
    MenuCommands* commands = nullptr;
    int paletteToggles = 0;
};

TEST_F(WindowKeysOnX, MenuKeysReachTheStore)
{
    // xdotool returns once the keys are sent, before Qt has handled them, so each effect is polled
    // for.
    key("ctrl+3");
    EXPECT_TRUE(waitUntil([&] { return store->selectedSection() == NavSection::cpu; }, 3s));
    key("ctrl+0");
    EXPECT_TRUE(waitUntil([&] { return store->selectedSection() == NavSection::systemInfo; }, 3s));
    key("ctrl+backslash");
    EXPECT_TRUE(waitUntil([&] { return store->isSidebarCollapsed(); }, 3s));
    key("ctrl+shift+space");
    EXPECT_TRUE(waitUntil([&] { return paletteToggles == 1; }, 3s));

    RemoteHostConfig remote;
    remote.id = UUID::random();
    remote.displayName = "remote";
    remote.host = "10.0.0.9";
    store->connectToRemoteHost(remote);
    // Checked without waiting: the host counts as active from the call on, whether or not anything
    // answers at that address.
    ASSERT_TRUE(store->activeRemoteHostID());
    key("ctrl+shift+1");
    EXPECT_TRUE(waitUntil([&] { return !store->activeRemoteHostID() && !store->connectionState().isRemote(); }, 3s));
}

TEST_F(WindowKeysOnX, CtrlKOpensTheSheetAsAModalChildOfTheWindow)
{
    key("ctrl+k");
    // A QPointer turns null when its dialog is deleted, which is how the end of this test sees
    // that the sheet is gone and not just hidden.
    QPointer<QDialog> sheet;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->hostSheet()->sheet();
        return sheet && sheet->isVisible() && sheet->windowHandle()->isExposed();
    }, 5s));
    EXPECT_NE(qobject_cast<HostSwitcherSheet*>(sheet.data()), nullptr);
    EXPECT_TRUE(store->isHostSheetPresented());
    const std::uint32_t id = static_cast<std::uint32_t>(sheet->winId());
    ASSERT_TRUE(waitUntil([&] { return xprop(id, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL") != std::string::npos; }, 3s))
        << xprop(id, "_NET_WM_STATE");
    // xprop prints window ids in hexadecimal, so the id is formatted alike: 20971526 becomes
    // 0x1400006.
    char transientFor[32];
    std::snprintf(transientFor, sizeof transientFor, "0x%x", static_cast<unsigned>(window->winId()));
    EXPECT_NE(xprop(id, "WM_TRANSIENT_FOR").find(transientFor), std::string::npos) << xprop(id, "WM_TRANSIENT_FOR");
    const std::string geometry = test::runProgram({ "xwininfo", "-id", std::to_string(id) }).output;
    EXPECT_NE(geometry.find("Width: 740"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 520"), std::string::npos) << geometry;

    // Escape has to reach the sheet, so the sheet is made the active window first.
    test::runProgram({ "xdotool", "windowactivate", "--sync", std::to_string(id) });
    key("Escape");
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull(); }, 3s));
    EXPECT_FALSE(store->isHostSheetPresented());
}

TEST_F(WindowKeysOnX, EndTaskKeysSpareATextFieldAndEndTheSelectedProcessElsewhere)
{
    test::ChildProcess sleeper = test::ChildProcess::spawn({ "/bin/sleep", "60" });
    // The shell ignores SIGTERM, and its short sleeps mean that no child outlives it by more than
    // about 0.2 s.
    test::ChildProcess stubborn = test::ChildProcess::spawn({ "/bin/sh", "-c", "trap '' TERM; while :; do sleep 0.2; done" });
    fixture.applyProcesses(*store);
    store->setSelectedProcessID(sleeper.pid());
    ASSERT_TRUE(store->selectedProcess());

    // A text field in the page's place, focused.
    auto* field = new QLineEdit(window->page()->parentWidget());
    window->detailColumn()->insertWidget(0, field);
    field->setText(QStringLiteral("alpha beta"));
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 3s));
    key("ctrl+BackSpace");
    EXPECT_TRUE(waitUntil([&] { return field->text() == "alpha "; }, 3s)) << field->text().toStdString();
    // A condition that never holds makes this a plain 500 ms pause, time for a wrongly sent signal
    // to take effect before the check.
    waitUntil([] { return false; }, 500ms);
    EXPECT_TRUE(isRunning(sleeper.pid())) << "the key edited the field and ended nothing";

    field->clearFocus();
    window->setFocus();
    key("ctrl+BackSpace");
    EXPECT_TRUE(waitUntil([&] { return !isRunning(sleeper.pid()); }, 5s)) << "End Task ended the sleep";

    fixture.applyProcesses(*store);
    store->setSelectedProcessID(stubborn.pid());
    ASSERT_TRUE(store->selectedProcess());
    key("ctrl+BackSpace");
    waitUntil([] { return false; }, 700ms);
    EXPECT_TRUE(isRunning(stubborn.pid())) << "it ignores SIGTERM";
    // Selected again so that Force Quit aims at this pid, whatever End Task left selected.
    store->setSelectedProcessID(stubborn.pid());
    key("ctrl+shift+BackSpace");
    EXPECT_TRUE(waitUntil([&] { return !isRunning(stubborn.pid()); }, 5s)) << "Force Quit ended it";
}

}
}
