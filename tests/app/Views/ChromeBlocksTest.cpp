// The window chrome's blocks in the real window over recorded telemetry: banner, host selector, page
// list, footer card and toolbar controls.
#include "app/Views/MainWindowView.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/Views/RemoteConnectionStatusBanner.hpp"
#include "app/Views/SidebarFooterCard.hpp"
#include "app/Views/SidebarNavList.hpp"
#include "app/Views/SidebarNodeSelector.hpp"
#include "app/Views/ToolbarControls.hpp"
#include "core/Updates/AppVersion.hpp"
#include "tests/app/support/RecordedStore.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QClipboard>
#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace orvantis {
namespace {

using namespace connection_state;

// Flattens a menu into one string per action, so a single list comparison checks order,
// separators, labels and each action's data string together. A separator becomes a lone dash;
// another action becomes its text, a bar and its data, as in "This Computer (Local)|checkmark".
QStringList entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text() + QLatin1Char('|') + action->data().toString());
    return texts;
}

// Each test gets its own recorded store and a real, shown window built on it. The store is not
// started here, so a test that needs samples calls start(); the others set the state they need
// straight on the store and read the widgets back.
class ChromeBlocksTest : public ::testing::Test {
protected:
    // The language is fixed before the window is built, because the tests compare against English
    // texts until they switch. If the window is never exposed, the fatal assertion keeps the test
    // body from running.
    void SetUp() override
    {
        store().setLanguageSetting(AppLanguage::english);
        window = std::make_unique<MainWindowView>(store(), [] { });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes before the store is stopped, so no widget is left to react to the stop.
    void TearDown() override
    {
        window.reset();
        recorded->store->stop();
    }
    TelemetryStore& store() { return **recorded; }
    // Waits for a first process count and three history points, so the figures and sparklines have
    // real data behind them when the test goes on.
    void start()
    {
        store().start();
        ASSERT_TRUE(test::waitUntil([&] { return store().processCount() > 0 && store().history().size() >= 3; }));
    }
    // Each call draws a new random id, so two hosts made with the same name and address still
    // count as different hosts.
    RemoteHostConfig host(std::string name, std::string address)
    {
        RemoteHostConfig config;
        config.id = UUID::random();
        config.displayName = std::move(name);
        config.host = std::move(address);
        config.user = "ops";
        return config;
    }

    // Declared before the window, so it is built first and destroyed last; the window refers to
    // this store for its whole life.
    std::unique_ptr<test::RecordedStore> recorded = test::makeRecordedStore();
    std::unique_ptr<MainWindowView> window;
};

// Walks the banner through the connection states by setting them on the store, with no connection
// being made. The checks follow each change directly, so the banner has to update within the
// setter's call.
TEST_F(ChromeBlocksTest, TheBannerTakesNoSpaceLocallyAndShowsEachFormInBothLanguages)
{
    RemoteConnectionStatusBanner& banner = *window->banner();
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(window->detailColumn()->indexOf(&banner), 0) << "above the page";

    store().setConnectionState({Connecting{"box"}});
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.textLabel()->text(), QString::fromUtf8("Connecting to SSH host “box”…"));
    EXPECT_TRUE(banner.retryButton()->isHidden());
    EXPECT_EQ(banner.localButton()->text(), "This Computer");
    // Only the language changes here; the banner has to write its texts anew for the state it
    // already shows.
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(banner.textLabel()->text(), QString::fromUtf8("Łączenie z hostem SSH „box”…"));
    EXPECT_EQ(banner.localButton()->text(), "Ten komputer");
    store().setConnectionState({Reconnecting{"box", 3}});
    EXPECT_EQ(banner.textLabel()->text(), QString::fromUtf8("Ponawianie połączenia SSH z „box” (próba 3)…"));

    store().setLanguageSetting(AppLanguage::english);
    // 40 readable characters and 2000 without a space: far more than three lines hold, and with no
    // word break to cut at.
    const std::string longMessage = "Permission denied (publickey,password). " + std::string(2000, 'x');
    // The host name carries markup and U+202E, which reverses the text direction. The title must
    // show the tags as plain characters and drop the direction mark.
    store().setConnectionState({Failed{"<b>box</b>\u202E", longMessage}});
    EXPECT_EQ(banner.form(), BannerTexts::Form::failure);
    EXPECT_EQ(banner.textLabel()->text(), QString::fromUtf8("SSH Connection Failed for “<b>box</b>”"));
    EXPECT_EQ(banner.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(banner.retryButton()->isHidden());
    EXPECT_EQ(banner.retryButton()->text(), "Retry");
    EXPECT_EQ(banner.configureButton()->text(), QString::fromUtf8("Configure SSH…"));
    // Lets the event loop run before the shown text is read, as the fitting of the message depends
    // on the label's laid-out width. Two line breaks at most mean three lines, and the text must
    // end in an ellipsis.
    QTest::qWait(20);
    const QString shown = banner.messageLabel()->text();
    EXPECT_LE(shown.count(QLatin1Char('\n')), 2) << "at most three lines";
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(banner.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The clipboard must get the full 2040 characters, not the shortened text the label holds.
    banner.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(longMessage)) << "Copy gives it whole";

    QTest::mouseClick(banner.configureButton(), Qt::LeftButton);
    EXPECT_TRUE(store().isHostSheetPresented());
    window->hostSheet()->sheet()->reject();
    EXPECT_FALSE(banner.isHidden()) << "closing the sheet leaves the failure in place";

    // Leaving the failed host sets the state to Local, and the banner hides again without a wait.
    QTest::mouseClick(banner.localButton(), Qt::LeftButton);
    EXPECT_TRUE(std::holds_alternative<Local>(store().connectionState().value));
    EXPECT_TRUE(banner.isHidden());
}

// Runs a real connection attempt through the store against a remote that refuses it, unlike the
// test above, which sets the failed state by hand.
TEST_F(ChromeBlocksTest, TheBannerRetriesAFailedHostAndReturnsToThisComputer)
{
    test::RecordedRemote locked;
    locked.connectError = "Permission denied (publickey).";
    // Registered under the host's address, "locked", not its display name "Locked", and before
    // connecting, so the attempt meets the prepared error.
    recorded->factory->setRemote("locked", locked);
    start();
    store().connectToRemoteHost(host("Locked", "locked"));
    ASSERT_TRUE(test::waitUntil([&] { return window->banner()->form() == BannerTexts::Form::failure; }));
    EXPECT_EQ(window->banner()->fullMessage(), "Permission denied (publickey).");
    // The count is taken just before the click and compared right after it, without waiting: Retry
    // has to ask the factory for a new backend within the click itself.
    const auto made = recorded->factory->made().size();
    QTest::mouseClick(window->banner()->retryButton(), Qt::LeftButton);
    EXPECT_GT(recorded->factory->made().size(), made) << "Retry connects the host again";
    ASSERT_TRUE(test::waitUntil([&] { return window->banner()->form() == BannerTexts::Form::failure; }));
}

// Takes the selector from an empty host list to a connected server and back. The menu is rebuilt
// by hand before its entries are compared, so they reflect the store at that moment.
TEST_F(ChromeBlocksTest, TheHostSelectorListsTheMachinesAndSwitchesBetweenThem)
{
    SidebarNodeSelector& selector = *window->nodeSelector();
    selector.rebuildMenu();
    // With no saved hosts there is one separator, not two: the host group and its separator are
    // both absent.
    EXPECT_EQ(entries(selector.menu()), QStringList({QStringLiteral("This Computer (Local)|checkmark"),
        QStringLiteral("—"), QString::fromUtf8("Manage SSH Hosts…|plus.circle")}));
    EXPECT_EQ(selector.accessibleName(), "Select computer or SSH server");
    EXPECT_EQ(selector.toolTip(), QString::fromUtf8("Switch node: This Computer or remote SSH server (⌘K)"));

    test::RecordedRemote server;
    // The remote replays a captured agent session from a fixture, so connecting needs no network.
    server.recording = test::recordingFromAgentSession(test::fixturePath("agent-output-linux-nvidia-server/session.txt"));
    recorded->factory->setRemote("gpu-box", server);
    start();
    const RemoteHostConfig gpu = host("GPU & Co", "gpu-box");
    store().addOrUpdateRemoteHost(gpu);
    selector.rebuildMenu();
    // Qt reads a single ampersand in a menu text as a shortcut mark, so the name "GPU & Co" must
    // appear doubled here. The selector's own name text, checked further down, keeps the single
    // one.
    QStringList expected{QStringLiteral("This Computer (Local)|checkmark"), QStringLiteral("—"),
        QStringLiteral("GPU && Co (ops@gpu-box)|server.rack"), QStringLiteral("—"),
        QString::fromUtf8("Manage SSH Hosts…|plus.circle")};
    EXPECT_EQ(entries(selector.menu()), expected);

    // Entry 0 is this computer, 1 the separator and 2 the saved host.
    selector.menu()->actions()[2]->trigger();
    EXPECT_TRUE(selector.isRemote());
    // Waits for a latency above zero as well as for the connection, since a connection with
    // latency 0 is described without milliseconds and the description below expects a figure.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto* connected = std::get_if<Connected>(&store().connectionState().value);
        return connected && connected->latencyMs > 0;
    }));
    EXPECT_EQ(selector.nameText(), "GPU & Co");
    selector.rebuildMenu();
    // The check mark moves to the connected host, and this computer shows its own symbol instead.
    expected[0] = QStringLiteral("This Computer (Local)|laptopcomputer");
    expected[2] = QStringLiteral("GPU && Co (ops@gpu-box)|checkmark");
    EXPECT_EQ(entries(selector.menu()), expected);
    // Grabbing paints the selector, so the accessible description is read after a paint with the
    // current latency.
    selector.grab();
    EXPECT_EQ(selector.accessibleDescription(), QString::fromUtf8("GPU & Co, SSH · 12 ms"));

    selector.menu()->actions()[0]->trigger();
    EXPECT_FALSE(selector.isRemote());
    EXPECT_EQ(selector.nameText(), "This Computer");
    // A plain dialog stands in for the host sheet, so the last entry can open it without the real
    // sheet's content.
    window->hostSheet()->setFactory([](QWidget* parent) { return new QDialog(parent); });
    selector.rebuildMenu();
    selector.menu()->actions().last()->trigger();
    EXPECT_TRUE(store().isHostSheetPresented());
}

// The store is not started, so the CPU row's figure stays at zero and its texts can be compared
// exactly.
TEST_F(ChromeBlocksTest, ThePageListSwitchesPagesAndNamesItsRows)
{
    SidebarNavList& list = *window->navList();
    // One fewer than the sections: system information has no row of its own.
    ASSERT_EQ(list.rows().size(), 7u);
    SidebarNavRow* cpu = list.row(NavSection::cpu);
    // The click is aimed at the middle of the label, so it is the label's area that must react.
    QTest::mouseClick(cpu, Qt::LeftButton, {}, cpu->labelRect().center().toPoint());
    EXPECT_EQ(store().selectedSection(), NavSection::cpu);
    EXPECT_TRUE(cpu->isSelected());
    cpu->grab();
    EXPECT_EQ(cpu->accessibleName(), "CPU");
    EXPECT_EQ(cpu->accessibleDescription(), "0.0% utilization");
    EXPECT_EQ(cpu->toolTip(), QString::fromUtf8("CPU — 0.0% utilization"));
    // Selecting the section without a row must clear the selection instead of leaving the CPU row
    // marked.
    store().setSelectedSection(NavSection::systemInfo);
    for (SidebarNavRow* row : list.rows())
        EXPECT_FALSE(row->isSelected());

    store().setLanguageSetting(AppLanguage::polish);
    store().setIsSidebarCollapsed(true);
    // Gives the collapse time to finish before the row's size and tooltip are checked.
    QTest::qWait(300);
    EXPECT_EQ(cpu->sizeHint(), QSize(54, 48));
    cpu->grab();
    EXPECT_EQ(cpu->toolTip(), QString::fromUtf8("Procesor — 0,0% użycia")) << "the tooltip carries title and figure";
}

// Guards against rebuilding or re-laying out the window on each tick, using the running sampler
// rather than hand-fed samples.
TEST_F(ChromeBlocksTest, HundredSamplesCreateOrMoveNoWidget)
{
    start();
    QTest::qWait(50);
    // Pairs each widget below the window, at any depth, with its geometry. Comparing two such
    // lists reveals a widget that was added, removed, replaced, moved or resized.
    const auto snapshot = [&] {
        std::vector<std::pair<QWidget*, QRect>> widgets;
        for (QWidget* widget : window->findChildren<QWidget*>())
            widgets.emplace_back(widget, widget->geometry());
        return widgets;
    };
    const auto before = snapshot();
    // Sampling is already under way, so the hundred samples are counted from here and not from
    // zero.
    const int start = recorded->factory->made().front()->samplesTaken();
    ASSERT_TRUE(test::waitUntil([&] { return recorded->factory->made().front()->samplesTaken() >= start + 100; }));
    // Lets updates still queued from the last sample reach the widgets before the second snapshot.
    QTest::qWait(50);
    EXPECT_EQ(snapshot(), before);
}

// A sample moves the page list's subtitles and sparklines and, a second on, the footer's uptime: only
// those are drawn again, and what the window then shows is what a full paint draws.
TEST_F(ChromeBlocksTest, ASampleRepaintsOnlyTheFiguresThatMovedAndTheScreenShowsAFullPaint)
{
    store().setSelectedSection(NavSection::systemInfo);
    // Up for less than a day, the uptime shows its seconds; booted on a whole second, it moves on as the
    // clock turns one.
    HardwareInfo hardware = store().hardware();
    hardware.bootTime = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
        - std::chrono::hours(3);
    store().setHardware(hardware);
    const test::Recording recording = test::recordedTelemetry();
    // Shared by all calls of the lambda below, so each call applies the next recorded sample and
    // starts over after the last.
    std::size_t next = 0;
    // Feeds one recorded tick straight into the store. Sampling is never started in this test, so
    // a tick arrives just when the test asks for one. The tick carries the current session
    // generation, as a backend's would, and the wait gives the window time to repaint.
    const auto applySample = [&] {
        TelemetryTickBundle bundle = recording.samples[next++ % recording.samples.size()];
        ProcessDigest digest = digestProcesses(bundle.processes.value_or(std::vector<ProcessEntry>{}));
        store().applyBackendTick(store().sessionGeneration(), std::move(bundle), std::move(digest.byPID),
            std::move(digest.topCPU), std::move(digest.topMemory), std::nullopt);
        QTest::qWait(30);
    };
    for (int i = 0; i < 4; ++i)
        applySample();
    // Just past a second's turn, so the uptime moves with the next sample and not during the checks.
    const auto nextSecond = [] {
        // Sleeps until 30 ms after the next whole second: from 10.4 s it wakes at 11.03 s.
        const auto now = std::chrono::system_clock::now();
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(30));
    };
    nextSecond();
    applySample();

    // Recording starts after five samples have settled, so it holds what one more sample and one
    // turn of the second repaint, not the first paints.
    test::PaintRecorder painted(*window);
    nextSecond();
    applySample();
    int movedRows = 0;
    for (SidebarNavRow* row : window->navList()->rows()) {
        SCOPED_TRACE(row->objectName().toStdString());
        // A row whose figures did not change is not painted at all, so it has nothing to check.
        const QRegion region = painted.of(row);
        if (region.isEmpty())
            continue;
        ++movedRows;
        const SidebarNavRow::Parts parts = row->parts(true);
        // The aligned rectangle is rounded outwards, so touching even part of an edge pixel counts
        // as repainting the icon.
        EXPECT_FALSE(region.intersects(parts.icon.toAlignedRect())) << "the icon stays";
        EXPECT_FALSE(region.intersects(parts.title.toAlignedRect())) << "the title stays";
    }
    EXPECT_GT(movedRows, 0) << "the sample moved some row's figures";
    QWidget* figures = window->footerCard()->figures();
    const QRegion footer = painted.of(figures);
    ASSERT_FALSE(footer.isEmpty()) << "the uptime moved on";
    const double line = QFontMetricsF(TextStyles::caption2()).height();
    // The uptime's row lies below two caption lines and 20 pixels: with a line height of 13, the
    // repaint may not start above 46.
    EXPECT_GE(footer.boundingRect().top(), std::floor(2 * line + 20)) << "only the uptime's row is drawn again";

    // Seven more partial repaints pile up before the comparison, so a stale patch left by one of
    // them has the chance to show.
    for (int i = 0; i < 6; ++i)
        applySample();
    nextSecond();
    applySample();
    // Taken from the screen, so it holds what the partial repaints left there. The grab below
    // makes the widgets paint themselves in full. Both are brought to one pixel format so that
    // their colors compare directly.
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The loop reads both images at the same coordinates, so their sizes must agree first.
    ASSERT_EQ(shown.size(), full.size());
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            differing += test::near(shown.pixelColor(x, y), full.pixelColor(x, y)) ? 0 : 1;
    EXPECT_EQ(differing, 0) << "pixels the partial repaints left stale";
}

TEST_F(ChromeBlocksTest, TheFooterShowsTheMachineAndOffersTheUpdateOnlyWithItsSheet)
{
    SidebarFooterCard& footer = *window->footerCard();
    footer.figures()->grab();
    EXPECT_EQ(footer.figures()->accessibleName(), "Memory Load: Low");
    EXPECT_EQ(footer.figures()->toolTip(),
        "The system has plenty of RAM headroom and does not need to compress memory aggressively or swap to disk.");
    // Only the pressure is set, as the footer's memory load is what this part checks.
    MemorySnapshot critical;
    critical.pressure = MemoryPressureLevel::critical;
    store().setCurrentMemory(critical);
    footer.figures()->grab();
    EXPECT_EQ(footer.figures()->accessibleName(), "Memory Load: Critical");

    AvailableUpdate offer;
    offer.version = *AppVersion::parse("1.3.0", 5);
    EXPECT_TRUE(footer.updateButton()->isHidden()) << "no offer: no row";
    // The row needs both an offer and an available sheet. The condition is set to false before the
    // offer arrives, so the offer alone must not bring the row up.
    footer.setUpdateSheetAvailable([] { return false; });
    store().setAvailableUpdate(offer);
    EXPECT_TRUE(footer.updateButton()->isHidden()) << "no update sheet: no row";
    // The offer is already stored, so replacing the condition has to re-evaluate the row at once.
    footer.setUpdateSheetAvailable([this] { return window->updateSheet()->hasFactory(); });
    EXPECT_FALSE(footer.updateButton()->isHidden());
    footer.updateButton()->grab();
    EXPECT_EQ(footer.updateButton()->toolTip(), "Orvantis v1.3.0 is available");
    QTest::mouseClick(footer.updateButton(), Qt::LeftButton);
    EXPECT_TRUE(store().isUpdateSheetPresented());
    EXPECT_EQ(window->updateSheet()->sheet()->objectName(), "updateSheet");
    window->updateSheet()->sheet()->reject();

    QTest::mouseClick(footer.makerMark(), Qt::LeftButton);
    EXPECT_EQ(store().selectedSection(), NavSection::systemInfo);

    store().setLanguageSetting(AppLanguage::polish);
    store().setIsSidebarCollapsed(true);
    // The offer and the sheet are both still there; collapsing the sidebar is enough to hide the
    // row.
    EXPECT_TRUE(footer.updateButton()->isHidden()) << "the collapsed tile has no update row";
    footer.figures()->grab();
    // When collapsed, the tooltip takes over what the card no longer has room for: the load, still
    // critical from above, its explanation and the core count.
    EXPECT_TRUE(footer.figures()->toolTip().startsWith(QString::fromUtf8("Obciążenie pamięci: Krytyczne — Brakuje")));
    EXPECT_TRUE(footer.figures()->toolTip().contains(QStringLiteral(" · Rdzenie: ")));
}

// Checks both directions: a click or menu choice must reach the store, and a change in the store
// must reach the control's text without a wait.
TEST_F(ChromeBlocksTest, ToolbarControlsFollowAndWriteTheStore)
{
    ToolbarControls& controls = *window->toolbarControls();
    EXPECT_EQ(controls.livePause()->text(), "Live");
    EXPECT_EQ(controls.livePause()->toolTip(), QString::fromUtf8("Pause sampling (⌘P)"));
    EXPECT_EQ(controls.interval()->text(), "1 s");
    EXPECT_EQ(controls.cpuScale()->text(), QString::fromUtf8("CPU: 0–100%"));
    EXPECT_EQ(controls.language()->text(), "EN");
    EXPECT_EQ(controls.appearance()->accessibleName(), "Color theme");

    QTest::mouseClick(controls.livePause(), Qt::LeftButton);
    EXPECT_TRUE(store().isPaused());
    EXPECT_EQ(controls.livePause()->text(), "Resume");
    store().setIsPaused(false);
    EXPECT_EQ(controls.livePause()->text(), "Live") << "a change made elsewhere shows at once";

    QTest::mouseClick(controls.cpuScale(), Qt::LeftButton);
    // The scale starts normalized, so one click switches it to per-core.
    EXPECT_FALSE(store().useNormalizedCPUScale());
    EXPECT_EQ(controls.cpuScale()->text(), "CPU: Per-Core");

    controls.rebuildIntervalMenu();
    // Collects just the checkable entries, so headings or separators in the menu do not shift the
    // indexes used below.
    QList<QAction*> choices;
    for (QAction* action : controls.interval()->menu()->actions())
        if (action->isCheckable())
            choices << action;
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(choices[1]->text(), "Normal (1 s)");
    EXPECT_TRUE(choices[1]->isChecked());
    // The first choice is the half-second interval. It is the one whose label changes with the
    // language, from "0.5 s" to "0,5 s".
    choices[0]->trigger();
    EXPECT_EQ(store().samplingInterval(), 0.5);
    EXPECT_EQ(controls.interval()->text(), "0.5 s");
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(controls.interval()->text(), "0,5 s");
    EXPECT_EQ(controls.language()->text(), "PL");
    EXPECT_EQ(controls.livePause()->toolTip(), QString::fromUtf8("Wstrzymaj próbkowanie (⌘P)"));

    controls.rebuildLanguageMenu();
    QStringList languages;
    for (QAction* action : controls.language()->menu()->actions())
        if (action->isCheckable())
            languages << action->text();
    EXPECT_EQ(languages.size(), 3);
    // The system entry names the detected language in brackets, which depends on the machine, so
    // only its start is compared. The other two languages are written in their own names.
    EXPECT_TRUE(languages[0].startsWith(QStringLiteral("Systemowy (")));
    EXPECT_EQ(languages.mid(1), QStringList({QStringLiteral("Polski"), QStringLiteral("English")}));

    controls.rebuildAppearanceMenu();
    // The store is still in Polish, so the dark theme is found by its Polish label.
    for (QAction* action : controls.appearance()->menu()->actions())
        if (action->text() == QStringLiteral("Ciemny"))
            action->trigger();
    EXPECT_EQ(store().appearanceMode(), AppAppearance::dark);
    EXPECT_EQ(controls.appearanceSymbol(), "moon.stars.fill");
    store().setAppearanceMode(AppAppearance::light);
}

}
}
