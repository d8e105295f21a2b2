/*
 * Checks the panel that describes one recorded frame: a header for its state, a summary line and a
 * chip for each of the top processes. The tests push content through setContent and read back the
 * texts, tooltips and buttons. The store supplies the language and the running processes, which
 * decide whether a chip can be clicked, and a click on a live chip goes back into the store as a
 * selection. The panel itself reports unpinning and the pointer through signals.
 */
#include "app/Views/Components/FlightSnapshotPanel.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/support/ViewStore.hpp"
#include "tests/support/TestSupport.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace orvantis {
namespace {

// The figures are chosen to show rounding in the summary: 12.34 gives 12.3%, 1536 MB gives 1.5 GB,
// and 1.25 + 0.5 = 1.75 gives 1.8 MB/s. The list is copied twice before it is moved, so the move
// must stay last.
FlightFrame frameWithTop(std::vector<FlightProcessSample> top)
{
    FlightFrame frame;
    frame.timestampMs = 1'700'000'000'000;
    frame.cpuTotal = 12.34f;
    frame.memUsedMB = 1536;
    frame.diskReadMBps = 1.25f;
    frame.diskWriteMBps = 0.5f;
    frame.topCPU = top;
    frame.topMemory = top;
    frame.topDisk = std::move(top);
    return frame;
}

ProcessEntry running(std::int32_t pid, std::string name)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = std::move(name);
    return entry;
}

class FlightSnapshotPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store().setLanguageSetting(AppLanguage::english);
        panel = std::make_unique<FlightSnapshotPanel>(store());
        panel->resize(640, FlightSnapshotPanel::panelHeight);
        panel->show();
    }
    TelemetryStore& store() { return *views.store; }
    void show(std::optional<FlightFrame> frame, FlightMetricKind metric, bool pinned, bool live)
    {
        panel->setContent({std::move(frame), metric, Theme::cpuUser(), pinned, live});
    }

    test::ViewStore views;
    // Declared after views, so the panel is destroyed before the store it refers to.
    std::unique_ptr<FlightSnapshotPanel> panel;
};

TEST_F(FlightSnapshotPanelTest, HeaderAndContentByState)
{
    // Built with the panel's own time format, since the text depends on the time zone of the
    // machine.
    const QString t = FlightSnapshotText::time(1'700'000'000'000);
    struct Case {
        std::optional<FlightFrame> frame;
        bool pinned;
        bool live;
        QString header;
        bool unpinShown;
        std::size_t chips;
    };
    const std::vector<FlightProcessSample> seven = {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}, {4, "d", 4},
                                                    {5, "e", 5}, {6, "f", 6}, {7, "g", 7}};
    FlightFrame long_ = frameWithTop(seven);
    // The model already keeps five; a longer list built by hand is cut here too.
    long_.topCPU = seven;
    // The rows also fix which state wins: without a frame the header is empty even when pinned,
    // and a pinned frame reads as a past snapshot even when live is set.
    const Case cases[] = {
        {std::nullopt, true, true, QString(), false, 0},
        {frameWithTop({}), true, true, "Past Snapshot (" + t + ")", true, 0},
        {frameWithTop({}), false, true, "Live (" + t + ") · hover or click chart", false, 0},
        {frameWithTop({}), false, false, "Preview (" + t + ") · click to pin", false, 0},
        {long_, false, false, "Preview (" + t + ") · click to pin", false, 5},
    };
    for (const Case& item : cases) {
        show(item.frame, FlightMetricKind::cpu, item.pinned, item.live);
        EXPECT_EQ(panel->headerText(), item.header);
        // isVisible is true only if the parents are visible too, which is why SetUp shows the
        // panel.
        EXPECT_EQ(panel->unpinButton()->isVisible(), item.unpinShown);
        EXPECT_EQ(panel->chips().size(), item.chips);
        EXPECT_EQ(panel->summaryText().isEmpty(), !item.frame.has_value());
    }
    show(std::nullopt, FlightMetricKind::cpu, false, true);
    EXPECT_EQ(panel->accessibleName(), "Recording telemetry frames into Flight Recorder…");
    EXPECT_EQ(FlightSnapshotText::noProcesses(ResolvedLanguage::pl), "Brak zapisanych próbek procesów w tej ramce.");
}

TEST_F(FlightSnapshotPanelTest, ValuesFollowTheLanguageWhileTheSummaryKeepsItsPoint)
{
    // The locale belongs to the whole process. It is switched so that a summary formatted through
    // it would show a decimal comma, and it is put back at the end for the tests that follow.
    ASSERT_TRUE(test::switchToPolishLocale());
    store().setLanguageSetting(AppLanguage::polish);
    struct Case {
        FlightMetricKind metric;
        double value;
        QString text;
    };
    // Negative and NaN values are shown as zero in the base unit, not as an error or a minus sign.
    const Case cases[] = {
        {FlightMetricKind::cpu, 1.5, "1,5%"},
        {FlightMetricKind::memory, 512, "512 MB"},
        {FlightMetricKind::memory, -4, "0 B"},
        {FlightMetricKind::memory, std::nan(""), "0 B"},
        {FlightMetricKind::disk, -1, "0 B/s"},
        {FlightMetricKind::disk, 1.5, "1,5 MB/s"},
    };
    for (const Case& item : cases) {
        show(frameWithTop({{42, "proc", item.value}}), item.metric, false, true);
        ASSERT_EQ(panel->chips().size(), 1U);
        EXPECT_EQ(static_cast<FlightProcessChip*>(panel->chips()[0])->valueText(), item.text);
        EXPECT_EQ(panel->summaryText(), "CPU 12.3% · RAM 1.5 GB · Dysk 1.8 MB/s");
    }
    // 512 MB is 512 × 1,048,576 = 536,870,912 bytes, so the chip text must agree with the shared
    // byte formatter.
    EXPECT_EQ(FlightSnapshotText::processValue(512, FlightMetricKind::memory, ResolvedLanguage::pl),
              QString::fromStdString(Formatters::bytes(536870912, ResolvedLanguage::pl)));
    test::restoreCLocale();
}

TEST_F(FlightSnapshotPanelTest, LiveChipsJumpAndEndedOnesAreDisabled)
{
    // Only the pid is compared. Process 42 runs under a different name than in the frame and its
    // chip stays live, while 43 is not in the list at all.
    store().setProcesses({running(42, "other-program-now")});
    show(frameWithTop({{42, "old-name", 3}, {43, "gone", 2}}), FlightMetricKind::cpu, false, true);
    const auto chips = panel->chips();
    ASSERT_EQ(chips.size(), 2U);
    auto* alive = static_cast<FlightProcessChip*>(chips[0]);
    auto* ended = static_cast<FlightProcessChip*>(chips[1]);
    EXPECT_TRUE(alive->isEnabled()) << "the same pid running now counts as alive";
    EXPECT_EQ(alive->toolTip(), "Click to jump to process (PID 42)");
    EXPECT_FALSE(ended->isEnabled());
    EXPECT_EQ(ended->toolTip(), "Process has already exited (PID 43)");

    QTest::mouseClick(ended, Qt::LeftButton);
    EXPECT_FALSE(store().selectedProcessID().has_value());
    // The revision is a counter, so a jump is noticed even when the same process is already
    // selected.
    const std::int64_t revision = store().scrollToProcessRevision();
    QTest::mouseClick(alive, Qt::LeftButton);
    EXPECT_EQ(store().selectedProcessID(), 42);
    EXPECT_EQ(store().selectedSection(), NavSection::processes);
    EXPECT_EQ(store().scrollToProcessRevision(), revision + 1);

    store().setLanguageSetting(AppLanguage::polish);
    // Sets new content after the language change, and with it chips whose tooltips are in Polish.
    show(frameWithTop({{43, "gone", 2}}), FlightMetricKind::cpu, true, false);
    EXPECT_EQ(panel->chips()[0]->toolTip(), "Proces został już zakończony (PID 43)");
    EXPECT_EQ(panel->unpinButton()->accessibleName(), "Odepnij");
    test::saveImage(test::renderOnBackdrop(*panel, false), QStringLiteral("FlightSnapshotPanel-pinned"));
}

TEST_F(FlightSnapshotPanelTest, UnpinAndPointerAreReported)
{
    QSignalSpy unpin(panel.get(), &FlightSnapshotPanel::unpinRequested);
    QSignalSpy hover(panel.get(), &FlightSnapshotPanel::hoverChanged);
    show(frameWithTop({}), FlightMetricKind::cpu, true, false);
    QTest::mouseClick(panel->unpinButton(), Qt::LeftButton);
    EXPECT_EQ(unpin.count(), 1);
    // Enter and leave are sent straight to the panel, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(panel.get(), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.get(), &leave);
    ASSERT_EQ(hover.count(), 2);
    EXPECT_TRUE(hover[0][0].toBool());
    EXPECT_FALSE(hover[1][0].toBool());
}

}
}
