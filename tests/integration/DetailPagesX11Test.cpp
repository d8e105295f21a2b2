// The disk and network pages in the real window on a real X server, reached through the View menu's
// keys typed with xdotool; a screenshot of each is saved under the build folder.

#include "app/App/MenuCommands.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Disk/DiskHeader.hpp"
#include "app/Views/Disk/DiskPerformanceView.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/Network/NetworkHeaderAndChart.hpp"
#include "app/Views/Network/NetworkPerformanceView.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/X11TestSupport.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Each page is checked in two steps: first the type of the window's current page, then that it is
// visible and carries its English title. The language is set to English beforehand because the
// titles are compared as text.
TEST(DetailPagesOnX, ViewMenuKeysShowTheDiskAndNetworkPages)
{
    auto client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    test::LocalStoreFixture fixture;
    auto store = fixture.makeStore();
    store->setLanguageSetting(AppLanguage::english);
    MainWindowView window(*store, [] { });
    auto* bar = new QMenuBar(&window);
    new MenuCommands(*store, {[] { }, [] { }, nullptr}, *bar);
    window.setMenuBar(bar);
    window.show();
    // The visibility test comes first because windowHandle() is null until the native window
    // exists. Exposure matters because the screenshots below read the window from the screen.
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    // Without a window argument, xdotool sends keys to whichever window has the focus, so this one
    // has to be activated before any shortcut is typed.
    test::runProgram({"xdotool", "windowactivate", "--sync", std::to_string(window.winId())});
    // The result is not asserted: a window still inactive after 3 s does not end the test here,
    // and the page checks below decide.
    waitUntil([&] { return window.isActiveWindow(); }, 3s);
    const QString folder = QStringLiteral(ORVANTIS_BINARY_DIR "/x11-screens");
    QDir().mkpath(folder);
    const auto screenshot = [&](const QString& name) {
        // Let the page's first refresh reach the screen.
        QTest::qWait(800);
        // The pixels come from the screen, not from a fresh rendering of the widgets, so the
        // picture shows what was really drawn.
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
    };

    test::runProgram({"xdotool", "key", "--clearmodifiers", "ctrl+6"});
    // qobject_cast gives null while another page is shown. The wait is an ASSERT because the page
    // pointer is dereferenced right after it.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DiskPerformanceView*>(window.page()) != nullptr; }, 5s));
    auto* disk = qobject_cast<DiskPerformanceView*>(window.page());
    EXPECT_TRUE(waitUntil([&] { return disk->isVisible() && disk->header()->titleBlock()->title() == "Disk & SSD Health"; }, 3s));
    screenshot(QStringLiteral("disk-page.png"));

    test::runProgram({"xdotool", "key", "--clearmodifiers", "ctrl+7"});
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<NetworkPerformanceView*>(window.page()) != nullptr; }, 5s));
    auto* network = qobject_cast<NetworkPerformanceView*>(window.page());
    EXPECT_TRUE(waitUntil(
        [&] { return network->isVisible() && network->header()->titleBlock()->title() == "Network & Listening Ports"; }, 3s));
    screenshot(QStringLiteral("network-page.png"));
}

}
}
