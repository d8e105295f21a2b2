/*
 * Drives the real network page through its store and checks what its child widgets show. A test
 * writes snapshots, containers, ports or history into the store, calls settle() so the page can
 * catch up, and then reads the header, cards and rows; reading before settling would see the old
 * state. Ending a process takes a longer path: a row's button creates a pending request with a
 * confirmation box, and confirming or cancelling clears it. Several tests compare widget pointers
 * to prove that rows and tiles are reused rather than rebuilt.
 */
#include "app/Views/Network/NetworkPerformanceView.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/LiveDualAreaChartView.hpp"
#include "app/Views/Network/ContainersCard.hpp"
#include "app/Views/Network/ListeningPortRow.hpp"
#include "app/Views/Network/ListeningPortRows.hpp"
#include "app/Views/Network/ListeningPortsCard.hpp"
#include "app/Views/Network/NetworkHeaderAndChart.hpp"
#include "app/Views/Network/NetworkInterfacesCard.hpp"
#include "core/Collectors/ContainerRuntimeCollector.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// A missing fixture makes value() throw, which fails the test at once instead of parsing an empty
// listing. The runtime name given here is the text the badge shows later.
std::vector<ContainerInfo> fixtureContainers(const std::string& name, const std::string& runtime)
{
    const std::string body = linux_text::readFile(test::fixturePath("container-listings/" + name)).value();
    return ContainerRuntimeCollector::parseContainersJSON(body, runtime, "/run/test.sock");
}

NetworkInterfaceSnapshot interface(std::string id, bool up, std::vector<std::string> addresses)
{
    NetworkInterfaceSnapshot made;
    made.id = id;
    made.displayName = id;
    made.isUp = up;
    made.addresses = std::move(addresses);
    return made;
}

class NetworkPerformanceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The checks compare English texts, so the language is fixed before the page is built
        // instead of depending on the system's.
        store().setLanguageSetting(AppLanguage::english);
        page = std::make_unique<NetworkPerformanceView>(store());
        page->resize(1094, 900);
        page->show();
        // The test body is skipped if the window never appears, since hover and key events need a
        // window that is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    TelemetryStore& store() { return *views.store; }
    // Handling one batch of events can post more, such as a layout or repaint request, so a second
    // pass picks those up. Call this after each store write or click and before reading widgets.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Declared before the page because members are destroyed in reverse order: the page refers to
    // this store and has to go first.
    test::ViewStore views;
    std::unique_ptr<NetworkPerformanceView> page;
};

TEST_F(NetworkPerformanceViewTest, DefaultsBeforeTheFirstSampleThenKeyedInterfaceTiles)
{
    settle();
    // Before a sample arrives the header shows zeros, the badge and the container card are hidden,
    // and the port card shows its empty text.
    EXPECT_EQ(page->header()->rates()->first().value, "0 B/s");
    EXPECT_EQ(page->header()->rates()->second().detail, "Σ 0 B");
    EXPECT_TRUE(page->header()->interfaceBadge()->isHidden());
    EXPECT_EQ(page->header()->titleBlock()->line(), "Live network interfaces & socket monitor");
    EXPECT_EQ(page->interfacesCard()->title(), "Network Interfaces (0)");
    EXPECT_TRUE(page->interfacesCard()->tiles().empty());
    EXPECT_TRUE(page->containersCard()->isHidden());
    EXPECT_TRUE(page->portsCard()->showsEmptyText());
    EXPECT_EQ(page->portsCard()->title(), "Open Listening Ports (0)");

    NetworkSnapshot network;
    // The header takes its rate and total from the snapshot itself, not from a sum over the
    // interfaces, whose rates stay zero here. 2048 session bytes read as 2 KB.
    network.rxBytesPerSec = 1.5 * 1024 * 1024;
    network.sessionRxBytes = 2048;
    network.interfaces = {interface("eth0", false, {}), interface("wlan0", true, {"192.168.1.20", "fe80::1"})};
    store().setCurrentNetwork(network);
    settle();
    EXPECT_EQ(page->header()->interfaceBadge()->text(), "wlan0");
    EXPECT_EQ(page->header()->titleBlock()->line(), "Primary IP: 192.168.1.20");
    EXPECT_EQ(page->header()->rates()->first().value, "1.5 MB/s");
    EXPECT_EQ(page->header()->rates()->first().detail, "Σ 2 KB");
    const auto tiles = page->interfacesCard()->tiles();
    // Fatal, since the tiles are indexed below.
    ASSERT_EQ(tiles.size(), 2u);
    // A tile for an interface that is down carries an invalid colour, while one that is up gets
    // the live green.
    EXPECT_FALSE(tiles[0]->dot()->color().isValid());
    EXPECT_EQ(tiles[1]->dot()->color(), Theme::liveGreen());
    EXPECT_EQ(tiles[1]->tile().addresses, "192.168.1.20 · fe80::1");

    network.interfaces = {interface("wlan0", true, {"10.0.0.9"})};
    store().setCurrentNetwork(network);
    settle();
    ASSERT_EQ(page->interfacesCard()->tiles().size(), 1u);
    // The tile follows its interface, not its position: wlan0 moves from place 1 to place 0 and
    // keeps the same widget. Only pointers are compared here, as the tile for eth0 may be gone.
    EXPECT_EQ(page->interfacesCard()->tiles()[0], tiles[1]);
    EXPECT_EQ(page->interfacesCard()->title(), "Network Interfaces (1)");

    // The second column appears at a width of exactly 530.
    EXPECT_EQ(NetworkInterfacesCard::columnsFor(529), 1);
    EXPECT_EQ(NetworkInterfacesCard::columnsFor(530), 2);
    EXPECT_EQ(NetworkInterfacesCard::columnsFor(1000), 3);
}

TEST_F(NetworkPerformanceViewTest, ContainersFromTheRecordedListingsAndTheirPortBadges)
{
    auto containers = fixtureContainers("docker-published-and-exposed-ports.json", "Docker");
    ASSERT_EQ(containers.size(), 2u);
    // Changes the recorded state so that one row is neither running nor stopped; the capital
    // letter also checks that case is ignored when the dot colour is chosen.
    containers[1].state = "Restarting";
    store().setContainers(containers);
    // The first three entries share the published port 8080 over IPv4, IPv6 and UDP, the fourth
    // uses the second container's 6379, and 50000 belongs to neither container.
    store().setListeningPorts({
        {300, 8080, true, false, "0.0.0.0", "node", "", false},
        {300, 8080, true, true, "::", "node", "", false},
        {301, 8080, false, false, "0.0.0.0", "node", "", false},
        {302, 6379, true, false, "127.0.0.1", "redis-server", "", false},
        {303, 50000, true, false, "127.0.0.1", "node", "", false},
    });
    settle();
    ContainersCard* card = page->containersCard();
    ASSERT_FALSE(card->isHidden());
    EXPECT_EQ(card->title(), "Docker / OrbStack / Podman Containers (2)");
    const auto rows = card->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->dot()->color(), Theme::liveGreen());
    EXPECT_EQ(rows[1]->dot()->color(), Theme::warningAmber());
    // A port published twice is listed twice; the row does not merge equal numbers.
    EXPECT_EQ(rows[0]->portsText(), ":8080 :8080");
    EXPECT_EQ(rows[0]->runtimeBadge()->text(), "Docker");
    EXPECT_EQ(rows[1]->portsText(), ":6379");

    const auto ports = page->portsCard()->shownRows();
    // Fatal, because the rows are read by index from 0 to 4 below.
    ASSERT_EQ(ports.size(), 5u);
    const QString web = QString::fromStdString(containers[0].name);
    // IPv4, IPv6 and even UDP on the published port carry the badge.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ports[static_cast<std::size_t>(i)]->row().containerName, web) << i;
    // The badge and the HTTP buttons are decided separately: the UDP row has the container's
    // badge, yet its browser button stays hidden.
    EXPECT_FALSE(ports[0]->browserButton()->isHidden());
    EXPECT_TRUE(ports[2]->browserButton()->isHidden());
    // An excluded word wins over the matched container.
    EXPECT_TRUE(ports[3]->row().containerName.has_value());
    EXPECT_TRUE(ports[3]->curlButton()->isHidden());
    // Node on 50000 has no container and gets no browser button, so the process name alone is not
    // enough.
    EXPECT_TRUE(ports[4]->browserButton()->isHidden());

    // The protocol filter and the search hide rows; the title counts the shown ones.
    page->portsCard()->setProtocolFilter(NetworkPageModel::PortProtocolFilter::udp);
    EXPECT_EQ(page->portsCard()->title(), "Open Listening Ports (1)");
    page->portsCard()->setProtocolFilter(NetworkPageModel::PortProtocolFilter::all);
    page->portsCard()->searchField()->setText(QStringLiteral("REDIS"));
    ASSERT_EQ(page->portsCard()->shownRows().size(), 1u);
    // Searching brings back the same row object that stood at index 3 before, so a filter change
    // does not rebuild rows that stay.
    EXPECT_EQ(page->portsCard()->shownRows()[0], ports[3]);
    page->portsCard()->searchField()->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(page->portsCard()->showsEmptyText());
    EXPECT_EQ(page->portsCard()->title(), "Open Listening Ports (0)");

    store().setContainers({});
    settle();
    // An empty listing hides the card but does not destroy it: the same pointer is used again once
    // the Podman listing arrives.
    EXPECT_TRUE(card->isHidden());
    const auto podman = fixtureContainers("podman-published-port.json", "Podman");
    store().setContainers(podman);
    settle();
    EXPECT_FALSE(card->isHidden());
    ASSERT_EQ(card->rows().size(), 1u);
    EXPECT_EQ(card->rows()[0]->runtimeBadge()->text(), "Podman");
    EXPECT_EQ(card->rows()[0]->detailText(), "localhost/orv-test-busybox:1 · Up 26 seconds");
}

TEST_F(NetworkPerformanceViewTest, ChartReadoutFollowsTheHoverAndAStaleIndexShowsTheLegend)
{
    // Every point holds the same rates, so the expected readout does not depend on which point the
    // mouse lands nearest to.
    std::vector<TelemetryHistoryPoint> history(20);
    for (std::size_t i = 0; i < history.size(); ++i) {
        history[i].id = static_cast<int>(i);
        history[i].netRxMBps = 1.25;
        history[i].netTxMBps = 0.08;
    }
    store().setHistory(history);
    settle();
    NetworkThroughputCard* card = page->throughputCard();
    // With no hover the readout is empty, and the card shows the legend in its place.
    EXPECT_TRUE(card->readout().isEmpty());
    const QRectF plot = card->chart()->plotRect();
    // Two pixels inside the right edge stays within the plot and picks a point near the end of the
    // 20, an index that the shorter history below no longer has.
    QTest::mouseMove(card->chart(), QPoint(static_cast<int>(plot.right() - 2), static_cast<int>(plot.center().y())));
    settle();
    EXPECT_EQ(card->readout(), "↓ 1.25 MB/s · ↑ 0.08 MB/s");
    // The mouse does not move again, so the hovered index now lies past the five remaining points.
    // The card has to notice this from the new history alone and drop the readout.
    history.resize(5);
    store().setHistory(history);
    settle();
    EXPECT_TRUE(card->readout().isEmpty());
}

TEST_F(NetworkPerformanceViewTest, HostileNamesStayLiteralOnOneLineAndPidOneIsRefused)
{
    // Combines markup, a line break and a right-to-left override, and is used as interface,
    // container, process and address text.
    const std::string hostile = "<b>bold</b>\n\u202Eevil & co";
    NetworkSnapshot network;
    network.interfaces = {interface(hostile, true, {hostile})};
    store().setCurrentNetwork(network);
    ContainerInfo container;
    container.id = "c1";
    container.name = hostile;
    // The 400 extra letters make the detail text far wider than the page, which the width check
    // further down relies on.
    container.image = hostile + std::string(400, 'x');
    container.state = "running";
    container.runtime = "Podman";
    store().setContainers({container});
    store().setListeningPorts({{1, 7, true, false, hostile, hostile, "", false}});
    settle();
    // In rows and tiles the newline and the override together leave a single space, and the tags
    // stay visible as text instead of making it bold.
    const QString shown = QStringLiteral("<b>bold</b> evil & co");
    EXPECT_EQ(page->interfacesCard()->tiles()[0]->tile().name, shown);
    EXPECT_EQ(page->header()->interfaceBadge()->text(), shown);
    ASSERT_EQ(page->containersCard()->rows().size(), 1u);
    EXPECT_FALSE(page->containersCard()->rows()[0]->detailText().contains(QLatin1Char('\n')));
    ListeningPortRow* row = page->portsCard()->shownRows().at(0);
    EXPECT_EQ(row->row().processName, shown);
    // Long text must be cut or wrapped inside the page; if it widened the content, the page would
    // scroll sideways.
    EXPECT_LE(page->scrollArea()->widget()->width(), page->width());

    row->endButton()->click();
    settle();
    // The click only opens the confirmation; nothing is ended until its button is pressed.
    ASSERT_NE(page->confirmation(), nullptr);
    // The box cleans names differently from the rows: the newline and the override each become one
    // U+FFFD, so the user can see that something was replaced.
    EXPECT_EQ(page->confirmation()->informativeText(),
              QStringLiteral("Process <b>bold</b>\uFFFD\uFFFDevil & co (PID 1) is listening on TCP port :7."));
    // Found by object name, so the lookup does not depend on the button's text, which changes with
    // the force choice and the language.
    page->confirmation()->findChild<QAbstractButton*>(QStringLiteral("portKillConfirm"))->click();
    settle();
    // Confirming clears the pending request right away, whereas the refusal for pid 1 can arrive
    // later as the store's error message. That is why the next check waits while it keeps the
    // event loop running.
    EXPECT_FALSE(page->pendingPortKill());
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return store().actionErrorMessage().has_value();
    }));
}

TEST_F(NetworkPerformanceViewTest, ANewerRequestReplacesThePendingOneAndEscapeCancels)
{
    store().setListeningPorts({{4182, 3000, true, false, "127.0.0.1", "node", "", false}});
    settle();
    ListeningPortRow* row = page->portsCard()->shownRows().at(0);
    row->endButton()->click();
    settle();
    // Copied now, because the next click replaces the request and its id can no longer be read
    // from the page.
    const QUuid first = page->pendingPortKill()->id;
    // Clicked while the first confirmation is still open. The new request must take over with its
    // own id, the force flag and the stronger wording, so that a later confirmation cannot act on
    // the older choice.
    row->forceButton()->click();
    settle();
    ASSERT_TRUE(page->pendingPortKill());
    EXPECT_NE(page->pendingPortKill()->id, first);
    EXPECT_TRUE(page->pendingPortKill()->force);
    EXPECT_EQ(page->confirmation()->text(), "Force quit process holding port?");
    EXPECT_EQ(page->confirmation()->findChild<QAbstractButton*>(QStringLiteral("portKillConfirm"))->text(),
              "Force Quit (SIGKILL)");
    // The key goes to the box rather than the page.
    QTest::keyClick(page->confirmation(), Qt::Key_Escape);
    // Escape animates a click on Cancel.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !page->pendingPortKill();
    }));
    // Cancelling drops the request without leaving an action error behind.
    EXPECT_FALSE(store().actionErrorMessage().has_value());
}

// Pixels of the window's backing store (what is on screen) that differ from a fresh paint of the page.
int stalePixels(QWidget& page)
{
    // Both images are brought to one pixel format, since the screen and a painted pixmap may store
    // their pixels differently.
    const QImage shown = page.screen()->grabWindow(page.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage fresh = page.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The loops use the size of one image for both, so differing sizes would read outside the
    // other. Counting the whole area instead makes the comparison fail.
    if (shown.size() != fresh.size())
        return shown.width() * shown.height();
    int stale = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = fresh.pixel(x, y);
            // A channel may differ by up to 8, which lets small rounding differences pass: 8 is
            // accepted, 9 counts the pixel as stale. One channel beyond the limit is enough.
            if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8 ||
                std::abs(qAlpha(a) - qAlpha(b)) > 8)
                ++stale;
        }
    }
    return stale;
}

// A search only repaints what it moves; what it leaves on screen must still match a fresh paint, also
// where the shrinking table uncovers the page and where the scroll position has to follow it.
TEST_F(NetworkPerformanceViewTest, WhatASearchLeavesOnScreenMatchesAFreshPaint)
{
    std::vector<ListeningPortEntry> ports;
    // Ports run from 20000 to 20119. Every third entry is UDP, and the names alternate between
    // postgres and node, so each name matches 60 rows.
    for (int i = 0; i < 120; ++i)
        ports.emplace_back(1000 + i, static_cast<std::uint16_t>(20000 + i), i % 3 != 0, false, "127.0.0.1",
                           i % 2 ? "node" : "postgres", "", false);
    store().setListeningPorts(ports);
    // The fixture's page is put away so that only the page inside the new window is on screen for
    // the comparison.
    page->hide();
    // The page in an opaque window, as in the main window: the translucent page alone never clears what
    // the offscreen screen kept.
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::darkCyan);
    window.setPalette(palette);
    // The window owns this page and is destroyed at the end of the test body, before the fixture's
    // store that the page refers to.
    auto* shownPage = new NetworkPerformanceView(store(), &window);
    window.resize(1094, 900);
    shownPage->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    ListeningPortsCard* card = shownPage->portsCard();
    QScrollArea* scroll = shownPage->scrollArea();
    // The search field near the top of the view, rows below it.
    scroll->verticalScrollBar()->setValue(card->searchField()->mapTo(scroll->widget(), QPoint()).y() - 40);
    settle();
    // The short wait between the two settles gives delayed layout and repaint work time to finish;
    // comparing earlier could count pixels that are still about to be painted.
    const auto typeAndCompare = [&](const QString& text, const char* where) {
        card->searchField()->setText(text);
        settle();
        QTest::qWait(20);
        settle();
        EXPECT_EQ(stalePixels(window), 0) << where << ": \"" << text.toStdString() << '"';
    };
    // The table shrinks and grows in turn: 60 rows, then 1, none, all 120, and 60 again. This
    // covers both uncovering the page and filling it again.
    for (const QString& text : {QStringLiteral("node"), QStringLiteral(":20001"), QStringLiteral("zzz"), QString(),
                                QStringLiteral("post")})
        typeAndCompare(text, "below the search field");
    // Scrolled to the end, where the column's shrinking moves the view.
    typeAndCompare(QString(), "back to all");
    // At the maximum, a shorter table lowers the scroll range and forces the view to move. The
    // search for 20119 leaves only the last row, and the empty text then brings all 120 back.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    for (const QString& text : {QStringLiteral("20119"), QString()})
        typeAndCompare(text, "at the end");
}

TEST_F(NetworkPerformanceViewTest, ALongTableMakesOnlyTheRowsInViewAndKeepsThemAcrossSamples)
{
    // Ports run from 20000 to 20499, so each entry can be found by its port alone.
    std::vector<ListeningPortEntry> ports;
    for (int i = 0; i < 500; ++i)
        ports.emplace_back(1000 + i, static_cast<std::uint16_t>(20000 + i), true, false, "127.0.0.1", "node", "", false);
    store().setListeningPorts(ports);
    settle();
    ListeningPortsCard* card = page->portsCard();
    // The count and the title cover all matching entries, while madeCount() covers only rows that
    // exist as widgets. A row outside the view may therefore have no widget at all.
    EXPECT_EQ(card->shownCount(), 500u);
    EXPECT_EQ(card->title(), "Open Listening Ports (500)");
    EXPECT_LT(card->rowsView()->madeCount(), 60u);

    // Matches only the last of the 500 entries, which lay far below the view, so its row has to be
    // made once the search brings it to the top.
    card->searchField()->setText(QStringLiteral(":20499"));
    settle();
    ASSERT_EQ(card->shownCount(), 1u);
    ListeningPortRow* last = card->shownRows().at(0);
    EXPECT_EQ(last->entry().port, 20499);

    // A sample with the same sockets and one renamed owner keeps the row and changes its text.
    ports[499].processName = "deno";
    store().setListeningPorts(ports);
    settle();
    // The row is tied to its socket and not to the process name, so a renamed owner updates the
    // text in place and the pointer stays valid.
    EXPECT_EQ(card->shownRows().at(0), last);
    EXPECT_EQ(last->row().processName, "deno");
    // The socket goes: so does its row.
    ports.pop_back();
    // The search text is still set, so 499 sockets remain in the store but none match. The old row
    // pointer must not be used from here on.
    store().setListeningPorts(ports);
    settle();
    EXPECT_EQ(card->shownCount(), 0u);
    EXPECT_TRUE(card->showsEmptyText());
}

}
}
