/*
 * Checks the arithmetic and the rules behind the HUD without creating a widget. Snapshots go into
 * a set of figures, and the figures go into the texts, colours and bar ratios of the three
 * layouts, in English and in Polish. The rest covers the panel's geometry: reading a saved
 * position, choosing a place on the screens, fitting the frame to its content and telling a drag
 * from a click. Most expectations sit right on either side of a limit, so moving a threshold in
 * the model means changing the numbers here.
 */
#include "app/Views/HUD/HudModel.hpp"

#include "app/Design/Theme.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t gib = 1ULL << 30;

// Owns one optional per source, so a test fills in what it needs and leaves the others as "not
// sampled yet".
struct Samples {
    std::optional<CPUSnapshot> cpu;
    std::optional<MemorySnapshot> memory;
    std::optional<GPUSnapshot> gpu;
    std::optional<DiskIOSnapshot> disk;
    std::optional<NetworkSnapshot> network;
    std::optional<ThermalSnapshot> thermal;
    std::vector<ProcessEntry> processes;

    HudModel::Figures figures() const
    {
        return HudModel::figures(HudModel::Sources { cpu, memory, gpu, disk, network, thermal, processes });
    }
};

// Joins label and value, as in "CPU=42%", so a whole row is compared at once. The colour is left
// out and has a test of its own.
std::vector<QString> values(const std::vector<HudModel::Tag>& tags)
{
    std::vector<QString> result;
    for (const auto& tag : tags)
        result.push_back(tag.label + QLatin1Char('=') + tag.value);
    return result;
}

// With nullopt the snapshot exists but carries no temperature, which is a different input from
// having no thermal snapshot at all.
std::optional<ThermalSnapshot> thermalAt(std::optional<double> celsius)
{
    ThermalSnapshot snapshot;
    snapshot.cpuAverageCelsius = celsius;
    return snapshot;
}

TEST(HudModel, BeforeTheFirstSampleEveryBodyReadsZeroAndTheRatesKeepAFullStopInPolish)
{
    const HudModel::Figures none = Samples {}.figures();
    using V = std::vector<QString>;
    EXPECT_EQ(values(HudModel::microPill(none, ResolvedLanguage::en)), (V { "CPU=0%", "RAM=0.0G", "GPU=0%" }));
    EXPECT_EQ(values(HudModel::microPill(none, ResolvedLanguage::pl)), (V { "CPU=0%", "RAM=0,0G", "GPU=0%" }));
    const auto bars = HudModel::compactBars(none, ResolvedLanguage::en);
    ASSERT_EQ(bars.size(), 3U);
    for (const auto& bar : bars) {
        EXPECT_EQ(bar.value, "0%");
        // A ratio of 0 still gives 4 of the 150 pixels, the smallest fill.
        EXPECT_DOUBLE_EQ(HudModel::barFillWidth(bar.ratio, 150), 4);
    }
    for (const auto language : { ResolvedLanguage::en, ResolvedLanguage::pl }) {
        const auto dev = HudModel::aiDev(none, language);
        // Of the figures in this layout, the VRAM size takes the decimal comma in Polish. Watts
        // and rates keep the full stop in both languages.
        const QString vram = language == ResolvedLanguage::pl ? "VRAM=0,0 GB" : "VRAM=0.0 GB";
        EXPECT_EQ(values(dev[0]), (V { "GPU=0%", vram, "PWR=0.0 W" }));
        EXPECT_EQ(values(dev[1]), (V { "Disk=0.0 MB/s", "Net=↓0.0 ↑0.0" }));
    }
}

TEST(HudModel, FiguresComeFromTheSnapshotsAndThePowerIsSummedOverTheProcesses)
{
    Samples samples;
    samples.cpu = CPUSnapshot {};
    samples.cpu->totalPercent = 42.4;
    samples.memory = MemorySnapshot {};
    samples.memory->totalBytes = 16 * gib;
    samples.memory->usedBytes = 20 * gib; // above the total: the bar is full
    samples.gpu = GPUSnapshot {};
    samples.gpu->deviceUtilizationPercent = 12;
    samples.gpu->allocatedMemoryBytes = 3 * gib / 2;
    samples.disk = DiskIOSnapshot {};
    // The rates are divided by 1048576 and read and write are added for the disk: 1.5 + 1.0 gives
    // "2.5 MB/s".
    samples.disk->readBytesPerSec = 1.5 * 1048576;
    samples.disk->writeBytesPerSec = 1.0 * 1048576;
    samples.network = NetworkSnapshot {};
    samples.network->rxBytesPerSec = 2.3 * 1048576;
    // Small enough to round down to "0.0" at one decimal.
    samples.network->txBytesPerSec = 0.04 * 1048576;
    samples.thermal = thermalAt(51.6);
    // The NaN entry has to be skipped, since adding it would turn the whole sum into NaN. The
    // others give 1.25 + 2.5 + 0.05 = 3.8 W.
    for (const double watts : { 1.25, 2.5, nan, 0.05 }) {
        ProcessEntry entry;
        entry.powerWattsEstimate = watts;
        samples.processes.push_back(entry);
    }
    const HudModel::Figures f = samples.figures();
    using V = std::vector<QString>;
    EXPECT_EQ(values(HudModel::microPill(f, ResolvedLanguage::pl)), (V { "CPU=42%", "RAM=20,0G", "GPU=12%", "T=52 °C" }));
    const auto bars = HudModel::compactBars(f, ResolvedLanguage::en);
    ASSERT_EQ(bars.size(), 4U);
    // 20 of 16 GiB is a ratio of 1.25, held to 1 and "100%" in the bar, while the pill above still
    // shows the used amount as 20,0G.
    EXPECT_EQ(bars[2].value, "100%");
    EXPECT_DOUBLE_EQ(bars[2].ratio, 1);
    EXPECT_EQ(bars[3].label, "Temp");
    // The temperature bar is full at 105 °C, so 51.6 °C fills about 0.491 of it.
    EXPECT_NEAR(bars[3].ratio, 51.6 / 105, 1e-9);
    const auto dev = HudModel::aiDev(f, ResolvedLanguage::pl);
    EXPECT_EQ(values(dev[0]), (V { "GPU=12%", "VRAM=1,5 GB", "PWR=3.8 W" }));
    EXPECT_EQ(values(dev[1]), (V { "Disk=2.5 MB/s", "Net=↓2.3 ↑0.0" }));
}

// Each bound belongs to the band above it. Load changes colour at 35, 70 and 90 percent,
// temperature at 48, 65 and 85 °C, so 34.9 and 35 must differ.
TEST(HudModel, LoadAndTemperatureColoursTakeTheHigherBandAtTheirBounds)
{
    struct Case {
        double value;
        QColor expected;
    };
    const QColor orange = QColor::fromRgbF(0.98f, 0.50f, 0.22f);
    for (const Case& item : { Case { 34.9, Theme::cpuUser() }, Case { 35, Theme::warningAmber() },
             Case { 69.9, Theme::warningAmber() }, Case { 70, orange }, Case { 90, Theme::criticalCoral() } }) {
        Samples samples;
        samples.cpu = CPUSnapshot {};
        samples.cpu->totalPercent = item.value;
        const HudModel::Figures f = samples.figures();
        // rgb() compares 8 bits per channel. Comparing QColor objects would also compare their
        // finer stored components, which can differ for the same visible colour.
        EXPECT_EQ(HudModel::microPill(f, ResolvedLanguage::en)[0].color.rgb(), item.expected.rgb()) << item.value;
        EXPECT_EQ(HudModel::compactBars(f, ResolvedLanguage::en)[0].color.rgb(), item.expected.rgb()) << item.value;
    }
    for (const Case& item : { Case { 47.9, Theme::liveGreen() }, Case { 48, Theme::gpuAccent() },
             Case { 65, Theme::warningAmber() }, Case { 85, Theme::criticalCoral() } }) {
        Samples samples;
        samples.thermal = thermalAt(item.value);
        const auto tags = HudModel::microPill(samples.figures(), ResolvedLanguage::en);
        // Stops the test before tags[3] is read if the temperature tag is absent.
        ASSERT_EQ(tags.size(), 4U);
        EXPECT_EQ(tags[3].color.rgb(), item.expected.rgb()) << item.value;
    }
}

TEST(HudModel, ATemperatureAtOrBelowZeroOrMissingDropsTheTagAndTheRowAndAHotOneFillsTheBar)
{
    // Three inputs that mean "no reading": missing, exactly zero and below zero. Each leaves the
    // three other tags and rows in place.
    for (const std::optional<double> celsius : { std::optional<double> {}, std::optional<double> { 0.0 },
             std::optional<double> { -3.0 } }) {
        Samples samples;
        samples.thermal = thermalAt(celsius);
        EXPECT_EQ(HudModel::microPill(samples.figures(), ResolvedLanguage::en).size(), 3U);
        EXPECT_EQ(HudModel::compactBars(samples.figures(), ResolvedLanguage::en).size(), 3U);
    }
    Samples hot;
    hot.thermal = thermalAt(110);
    // 110 / 105 is above 1 and is held to 1.
    EXPECT_DOUBLE_EQ(HudModel::compactBars(hot.figures(), ResolvedLanguage::en)[3].ratio, 1);
}

TEST(HudModel, ABarIsNeverNarrowerThanFourPixels)
{
    struct Case {
        double ratio;
        double width;
    };
    // The ratio is held to 0..1, multiplied by the full width and raised to at least 4. So 0.01
    // gives 1.5 and becomes 4, 0.5 gives 75, and 3 stops at 150. NaN ends up at the minimum too.
    for (const Case& item : { Case { 0, 4 }, Case { -0.5, 4 }, Case { nan, 4 }, Case { 0.01, 4 }, Case { 0.5, 75 },
             Case { 1, 150 }, Case { 3, 150 } })
        EXPECT_DOUBLE_EQ(HudModel::barFillWidth(item.ratio, 150), item.width) << item.ratio;
}

TEST(HudModel, ASavedOriginMustBeTwoFiniteNumbers)
{
    EXPECT_EQ(HudModel::savedOrigin(QVariant(120.0), QVariant(40.0)), QPoint(120, 40));
    // Numbers stored as text are accepted as well, including negative ones, which occur on screens
    // left of or above the main one.
    EXPECT_EQ(HudModel::savedOrigin(QVariant(QStringLiteral("300")), QVariant(QStringLiteral("-20"))), QPoint(300, -20));
    EXPECT_FALSE(HudModel::savedOrigin(QVariant(120.0), QVariant()));
    EXPECT_FALSE(HudModel::savedOrigin(QVariant(), QVariant(40.0)));
    EXPECT_FALSE(HudModel::savedOrigin(QVariant(QStringLiteral("left")), QVariant(40.0)));
    EXPECT_FALSE(HudModel::savedOrigin(QVariant(nan), QVariant(40.0)));
    EXPECT_FALSE(HudModel::savedOrigin(QVariant(std::numeric_limits<double>::infinity()), QVariant(40.0)));
    // This value is finite but far outside the range of an int coordinate, so it has to be refused
    // before any conversion to QPoint.
    EXPECT_FALSE(HudModel::savedOrigin(QVariant(1e300), QVariant(40.0)));
}

TEST(HudModel, APanelGoesWhereItsTopLeftCornerTouchesAScreenElseToTheDefaultPlace)
{
    // The default place is 280 pixels left of the screen's right edge and 20 below its top. The
    // first screen gives 1280 - 280 = 1000 and 24 + 20 = 44, the second 3200 - 280 = 2920 and 20.
    // An index of -1 falls back to the first screen.
    const std::vector<QRect> screens { QRect(0, 24, 1280, 776), QRect(1280, 0, 1920, 1080) };
    struct Case {
        std::optional<QPoint> saved;
        int primary;
        QPoint expected;
    };
    const Case cases[] = {
        { std::nullopt, 0, QPoint(1000, 44) },
        { std::nullopt, 1, QPoint(2920, 20) },
        { std::nullopt, -1, QPoint(1000, 44) },
        { QPoint(300, 200), 0, QPoint(300, 200) },
        { QPoint(2000, 500), 0, QPoint(2000, 500) },
        // Only the 120 × 60 corner has to touch: one pixel of overlap at the top-left of the first screen.
        { QPoint(-119, -35), 0, QPoint(-119, -35) },
        { QPoint(-120, -35), 0, QPoint(1000, 44) },
        { QPoint(5000, 5000), 0, QPoint(1000, 44) },
    };
    // At x = -119 the 120 pixel corner covers -119 to 0 and touches column 0. At -120 it ends at
    // -1 and misses the screen, so the default place is used.
    for (const Case& item : cases)
        EXPECT_EQ(HudModel::placeOrigin(item.saved, screens, item.primary), item.expected)
            << (item.saved ? item.saved->x() : -1);
    // Without a screen there is nothing to check a saved point against, so even a valid one gives
    // way to the fixed (80, 80).
    EXPECT_EQ(HudModel::placeOrigin(QPoint(300, 200), {}, 0), QPoint(80, 80));
    EXPECT_EQ(HudModel::placeOrigin(std::nullopt, {}, -1), QPoint(80, 80));
}

TEST(HudModel, TheFitKeepsLeftAndTopAndIgnoresTinyOrUnlaidSizes)
{
    const QRect frame(300, 200, 250, 120);
    struct Case {
        QSize fitting;
        std::optional<QRect> expected;
    };
    // A fitting size must be more than 40 wide and more than 20 high to count as laid out. It must
    // also differ from the frame by more than one pixel in at least one direction: 251 × 119 is
    // one off in both and is ignored, 252 × 120 is two off in width and is taken.
    const Case cases[] = {
        { QSize(244, 96), QRect(300, 200, 244, 96) },
        { QSize(41, 21), QRect(300, 200, 41, 21) },
        { QSize(40, 96), std::nullopt },
        { QSize(244, 20), std::nullopt },
        { QSize(251, 119), std::nullopt },
        { QSize(252, 120), QRect(300, 200, 252, 120) },
        { QSize(250, 122), QRect(300, 200, 250, 122) },
    };
    for (const Case& item : cases)
        EXPECT_EQ(HudModel::fittedFrame(frame, item.fitting), item.expected) << item.fitting.width() << "x" << item.fitting.height();
}

TEST(HudModel, ADragStartsAtFourPixelsJumpsTheWholeDistanceAndSwallowsItsRelease)
{
    HudModel::DragTracker drag;
    std::optional<QPoint> moveTo;
    std::optional<QPoint> finished;
    EXPECT_FALSE(drag.move(QPointF(10, 10), moveTo)) << "no press tracked";

    // press() takes the cursor position and the panel's origin. Later moves are measured from this
    // pair, not from the previous step.
    drag.press(QPointF(500, 300), QPoint(400, 250));
    // 3.9 pixels is still under the threshold, so the panel stays put and the release is not
    // swallowed.
    EXPECT_FALSE(drag.move(QPointF(503.9, 300), moveTo));
    EXPECT_FALSE(moveTo);
    EXPECT_FALSE(drag.release(QPoint(400, 250), finished)) << "a click goes through";
    EXPECT_FALSE(finished);

    drag.press(QPointF(500, 300), QPoint(400, 250));
    EXPECT_TRUE(drag.move(QPointF(504, 300), moveTo));
    // The first step covers the full distance from the press, 400 + 4 = 404, without taking the
    // threshold off.
    EXPECT_EQ(moveTo, QPoint(404, 250));
    // Once dragging, every step follows, however small.
    EXPECT_TRUE(drag.move(QPointF(400, 361), moveTo));
    // Offsets from the press are -100 and +61, so the origin (400, 250) becomes (300, 311).
    EXPECT_EQ(moveTo, QPoint(300, 311));
    EXPECT_TRUE(drag.release(QPoint(300, 311), finished));
    EXPECT_EQ(finished, QPoint(300, 311));
    EXPECT_FALSE(drag.isTracking());

    drag.press(QPointF(500, 300), QPoint(400, 250));
    // After a reset even a move of 100 pixels is ignored until the next press.
    drag.reset();
    EXPECT_FALSE(drag.move(QPointF(600, 300), moveTo)) << "click-through dropped the press";
}

}
}
