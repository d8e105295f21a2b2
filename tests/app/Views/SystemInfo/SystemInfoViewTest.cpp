/*
 * Drives the real system information page over a telemetry store and reads back its labels, tiles,
 * fonts and painted pixels. Most tests call make() for a store and a visible page, then either
 * replay the recording with sample() or set values on the store and call settle(). That wait
 * matters because the page gathers store changes and refreshes from the event loop, not inside the
 * setter. One test leaves recordings aside and compares the page with facts read from the machine
 * it runs on. The wording itself is covered by the model tests, so several expectations here are
 * built with the same model and formatter functions.
 */
#include "app/Views/SystemInfo/SystemInfoView.hpp"

#include "app/Design/AppBrand.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/SystemInfo/SystemInfoAboutCard.hpp"
#include "app/Views/SystemInfo/SystemInfoHardwareCards.hpp"
#include "app/Views/SystemInfo/SystemInfoHero.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoSensorsCard.hpp"
#include "app/Views/SystemInfo/SystemInfoSystemCards.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/Views/SystemInfo/SystemInfoTestData.hpp"
#include "tests/app/support/LocalStore.hpp"
#include "tests/app/support/RecordedStore.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/MachineFacts.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orvantis {
namespace {

using SystemInfoModel::Tile;

// Copies title and value of each tile in grid order into the model's type, so that a whole grid
// can be compared at once.
std::vector<Tile> tilesOf(const SpecTileGrid& grid)
{
    std::vector<Tile> tiles;
    for (const SpecTile* tile : grid.tiles())
        tiles.push_back({tile->title(), tile->value()});
    return tiles;
}

// Looks a tile up by its title in the language on display. The marker returned for a missing tile
// makes the failed comparison readable, where an index would go out of range.
QString tileValue(const SpecTileGrid& grid, const QString& title)
{
    for (const SpecTile* tile : grid.tiles())
        if (tile->title() == title)
            return tile->value();
    return QStringLiteral("<no tile>");
}

// Stands in for the browser: records what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name and QUrl argument, so renaming it also means
    // changing the strings given to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

// Holds one store and one page, both empty until make() has run or a test has filled them itself.
class SystemInfoViewTest : public ::testing::Test {
protected:
    // The language is set before the page is built, so its first texts are already in that
    // language. A failed assertion in here returns from this function only, not from the test that
    // called it.
    void make(test::Recording recording = test::recordedTelemetry(), AppLanguage language = AppLanguage::english)
    {
        recorded = test::makeRecordedStore(std::move(recording));
        store().setLanguageSetting(language);
        page = std::make_unique<SystemInfoView>(store());
        page->resize(1094, 1500);
        page->show();
        // A hidden page does not refresh, so tests must not go on before the window is really
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // Replays the recording until its thermal sample is shown.
    void sample()
    {
        // The store runs just until a thermal snapshot and two history entries are there. It is
        // stopped before the expectations, so no further sample changes the page while they are
        // checked.
        store().start();
        ASSERT_TRUE(test::waitUntil([&] { return store().currentThermal().has_value() && store().history().size() >= 2; }));
        store().stop();
        settle();
    }
    // Lets the refresh queued by a store change happen. The second round picks up work that the
    // first one may have queued.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The first star gives the RecordedStore, the second its TelemetryStore. It must not be called
    // before recorded is set.
    TelemetryStore& store() { return **recorded; }

    // Declared before the page: members are destroyed in reverse order, so at the end of a test
    // the page goes before the store it uses.
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<SystemInfoView> page;
};

// Follows two counters, the page's refreshes and the profile collections. Several changes in one
// turn of the event loop cost one refresh, a hidden page none, and a new profile is collected on
// show and on the Refresh button but not for samples.
TEST_F(SystemInfoViewTest, OneRefreshPerTurnNothingWhileHiddenAndTheProfileRefreshedOnShowAndRefresh)
{
    int collected = 0;
    test::Recording recording = test::recordedTelemetry();
    recorded = test::makeRecordedStore(recording);
    // The store collects this machine's profile through its environment: count the calls.
    SystemProfile profile = recording.profile;
    recorded.reset();
    {
        // The store is put together by hand here in order to give it a collectSystemProfile of the
        // test's own.
        auto made = std::make_unique<test::RecordedStore>();
        made->factory = std::make_shared<test::RecordedBackendFactory>(recording);
        TelemetryStoreEnvironment environment;
        environment.settings = std::make_shared<QSettings>(
            QString::fromStdString((made->folder.path() / "settings.conf").string()), QSettings::IniFormat);
        environment.dataFolder = made->folder.path();
        environment.flightPersistence = false;
        environment.backends = made->factory;
        environment.clock = made->clock;
        // Each call writes its number into the computer name, so the name label tells which
        // collection has reached the page. The lambda is mutable because it changes its own copy
        // of the profile; the counter is shared by reference and must outlive the store's use of
        // it.
        environment.collectSystemProfile = [&collected, profile]() mutable {
            ++collected;
            profile.computerName = "collected-" + std::to_string(collected);
            return profile;
        };
        made->store = std::make_unique<TelemetryStore>(recording.hardware, std::move(environment));
        recorded = std::move(made);
    }
    store().setLanguageSetting(AppLanguage::english);
    // Creating the store may already have collected, so later counts are relative to this one.
    const int atStart = collected;
    page = std::make_unique<SystemInfoView>(store());
    page->resize(1094, 1500);
    page->show();
    // Waits for the label and not for the counter, since the collected profile has to travel
    // through the store to the page first.
    ASSERT_TRUE(test::waitUntil([&] { return page->hero()->nameLabel()->text() == QString::fromStdString("collected-" + std::to_string(atStart + 1)); }));
    const int refreshes = page->refreshCount();
    // Three different values change before the event loop runs again, and together they may cause
    // one refresh only.
    store().setCurrentThermal(ThermalSnapshot{});
    store().setNvmeSMART(NVMeSMARTInfo{});
    store().setCurrentGPU(GPUSnapshot{});
    settle();
    EXPECT_EQ(page->refreshCount(), refreshes + 1);

    page->hide();
    // A change while the page is hidden must leave the refresh count where it was.
    store().setCurrentThermal(std::nullopt);
    settle();
    EXPECT_EQ(page->refreshCount(), refreshes + 1);
    page->show();
    ASSERT_TRUE(test::waitUntil([&] { return collected == atStart + 2; })) << "each show re-collects";
    ASSERT_TRUE(test::waitUntil([&] { return page->hero()->nameLabel()->text() == QString::fromStdString("collected-" + std::to_string(atStart + 2)); }));
    // No exact count here: showing the page and the arrival of the new profile can each cause a
    // refresh.
    EXPECT_GT(page->refreshCount(), refreshes + 1);

    QTest::mouseClick(page->hero()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->hero()->nameLabel()->text() == QString::fromStdString("collected-" + std::to_string(atStart + 3)); }));
    // Samples never re-collect the profile.
    store().start();
    ASSERT_TRUE(test::waitUntil([&] { return store().history().size() >= 2; }));
    // The baseline is taken while samples are already coming in, and six more history entries must
    // leave it unchanged.
    const int whileSampling = collected;
    ASSERT_TRUE(test::waitUntil([&] { return store().history().size() >= 8; }));
    store().stop();
    EXPECT_EQ(collected, whileSampling);
}

// The uptime moves on with every sample: its figure alone is drawn again, and the other cards are not
// even refreshed for it.
TEST_F(SystemInfoViewTest, TheUptimeMovingOnRepaintsItsFigureAlone)
{
    test::Recording recording = test::recordedTelemetry();
    // Up for less than a day, the uptime shows its seconds; booted on a whole second, it moves on as the
    // clock turns one.
    recording.hardware.bootTime = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
        - std::chrono::hours(3);
    make(recording);
    settle();
    // The grid has no lookup by name, so the tile is found by its English title; make() chose
    // English by default.
    const SpecTile* uptime = nullptr;
    for (const SpecTile* tile : page->systemCard()->grid()->tiles())
        if (tile->title() == "Uptime")
            uptime = tile;
    ASSERT_NE(uptime, nullptr);
    // Waits until 30 ms past the next full second: from 12.4 s it sleeps until 13.03 s. The uptime
    // on the page is then out of date, and nearly a whole second remains for the refresh and the
    // 50 ms wait below.
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now())
        + std::chrono::milliseconds(30));
    // Set up after the sleep, so that the paints of showing the page are not counted.
    test::PaintRecorder painted(*page);
    const QString before = uptime->value();
    const int refreshes = page->refreshCount();
    // The signal is sent directly, without a new sample, so the time that has passed is the one
    // thing that can change.
    emit store().historyChanged();
    QTest::qWait(50);
    EXPECT_EQ(page->refreshCount(), refreshes + 1);
    EXPECT_NE(uptime->value(), before) << "a second later";
    const QRegion tile = painted.of(uptime);
    ASSERT_FALSE(tile.isEmpty());
    // The title ends one caption line below the inset of 10. Rounding down tolerates the pixel row
    // that title and value share when the font height is a fraction.
    const double titleBottom = 10 + QFontMetricsF(TextStyles::caption2()).height();
    EXPECT_GE(tile.boundingRect().top(), std::floor(titleBottom)) << "the tile's title is not drawn again";
    // The tile's rectangle is moved into page coordinates, because the region of all paints is
    // checked against it as a whole.
    const QRect tileOnPage(uptime->mapTo(page.get(), QPoint()), uptime->size());
    EXPECT_TRUE(tileOnPage.contains(painted.all().boundingRect()))
        << "nothing outside the uptime tile is painted, not even a bar set to the fill it had";
}

// The page over this machine as the real store reads it, checked against the system's own tools.
TEST(SystemInfoThisMachineTest, TilesAgreeWithTheSystemsTools)
{
    test::widgetApp();
    const test::MachineFacts facts = test::readMachineFacts();
    // A problem text means the facts could not be read, so the test stops before comparing
    // anything with them.
    ASSERT_EQ(facts.problem, "");
    const std::string& cpu = facts.cpuModel;
    const std::string system = facts.osPrettyName + " (" + facts.osVersionID + ")";
    const Instant boot{std::chrono::seconds(facts.bootTimeSeconds)};
    // Each language gets a store and a page of its own, so nothing carries over from the first
    // round.
    for (const ResolvedLanguage language : {ResolvedLanguage::en, ResolvedLanguage::pl}) {
        SCOPED_TRACE(language == ResolvedLanguage::pl ? "pl" : "en");
        test::LocalStore local;
        TelemetryStore& store = *local.store;
        store.setLanguageSetting(language == ResolvedLanguage::pl ? AppLanguage::polish : AppLanguage::english);
        SystemInfoView view(store);
        view.resize(1094, 1500);
        view.show();
        QCoreApplication::processEvents();
        // The refresh is bracketed by two clock readings. The uptime tile is built somewhere
        // between them and must match one of the two, as a second may turn in the meantime.
        const Instant before = std::chrono::system_clock::now();
        view.refreshNow();
        const Instant after = std::chrono::system_clock::now();
        const auto q = [](const std::string& text) { return QString::fromStdString(text); };
        // Expected texts use the app's own formatters, so it is the figures that are checked
        // against the system and not their notation.
        const auto bytes = [&](std::uint64_t value) { return q(Formatters::bytes(value, language)); };
        const bool pl = language == ResolvedLanguage::pl;

        const std::vector<Tile> processor = tilesOf(*view.processorCard()->grid());
        ASSERT_EQ(processor.size(), 7u);
        EXPECT_EQ(processor[0].value, q(cpu));
        EXPECT_EQ(processor[1].value, q(facts.architecture));
        EXPECT_EQ(processor[2].value, QString::number(facts.physicalCores) + " / " + q(facts.logicalCores));
        EXPECT_EQ(processor[3].value, q(Formatters::gigabytes(facts.memoryBytes, 0, language)));
        EXPECT_EQ(processor[4].value, bytes(facts.pageSize));
        EXPECT_EQ(processor[5].value, bytes(facts.l1InstructionCache) + " / " + bytes(facts.l1DataCache));
        // Zero means the size could not be found, which the page shows as a dash.
        EXPECT_EQ(processor[6].value, facts.l2Cache > 0 ? bytes(facts.l2Cache) : QStringLiteral("—"));

        const std::vector<Tile> systemTiles = tilesOf(*view.systemCard()->grid());
        EXPECT_EQ(systemTiles[0], (Tile{pl ? "System Linux" : "Linux Version", q(system)}));
        EXPECT_EQ(systemTiles[1].value, q(facts.kernel));
        EXPECT_TRUE(systemTiles[2].value == q(Formatters::uptime(boot, before, language)) ||
                    systemTiles[2].value == q(Formatters::uptime(boot, after, language)))
            << systemTiles[2].value.toStdString();
        EXPECT_EQ(systemTiles[3].value, "—");
        // The battery grid has to be hidden, so this test expects to run on a machine without a
        // battery.
        EXPECT_EQ(view.systemCard()->batteryGrid()->isHidden(), true);

        const std::uint64_t total = facts.rootSize;
        const std::uint64_t available = facts.rootAvailable;
        const std::vector<Tile> storage = tilesOf(*view.storageCard()->grid());
        ASSERT_EQ(storage.size(), 3u);
        EXPECT_EQ(storage[0].value, bytes(total));
        // Other programs write to the disk between the profile and df: used and available move a little.
        const auto gigabytes = [](QString text) {
            text.replace(',', '.');
            const double value = text.section(' ', 0, 0).toDouble();
            return text.contains("TB") ? value * 1024 : value;
        };
        // Used is taken as total less available, so space that is neither free to users nor
        // occupied by files counts as used.
        EXPECT_NEAR(gigabytes(storage[1].value), gigabytes(bytes(total - available)), 0.5);
        // Cuts the percentage out of the brackets: from "600.00 GB (60%)" the part after "(" and
        // before "%" is 60.
        EXPECT_NEAR(storage[1].value.section('(', 1).section('%', 0, 0).toDouble(),
                    100.0 * double(total - available) / double(total), 1.0);
        EXPECT_NEAR(gigabytes(storage[2].value), gigabytes(bytes(available)), 0.5);

        EXPECT_EQ(view.hero()->nameLabel()->text(), q(facts.hostName));
        EXPECT_EQ(view.hero()->summaryLabel()->text(),
                  q(cpu) + " · " + q(Formatters::gigabytes(facts.memoryBytes, 0, language)) + (pl ? " Pamięć RAM" : " System RAM"));
        // The rest expects a machine that reports no temperatures and no fans: dashes in the
        // summary and both lower sections hidden.
        SensorsFansCard& sensors = *view.sensorsCard();
        for (const SpecTile* tile : sensors.summaryGrid()->tiles())
            EXPECT_EQ(tile->value(), "—");
        EXPECT_FALSE(sensors.fansShown());
        EXPECT_FALSE(sensors.sensorsShown());
        EXPECT_EQ(sensors.stateChip()->text(), "—");
    }
}

// The copied state lasts two seconds from the first click, and a click during that time copies
// again without starting the period anew.
TEST_F(SystemInfoViewTest, CopyPutsTheHardwareSummaryOnTheClipboardAndTheFirstCopyEndsTheCopiedState)
{
    make(test::recordedTelemetry(), AppLanguage::polish);
    HeroActionButton* copy = page->hero()->copyButton();
    EXPECT_EQ(copy->text(), "Kopiuj specyfikację");
    EXPECT_EQ(copy->systemImage(), "doc.on.doc");
    QTest::mouseClick(copy, Qt::LeftButton);
    // Built from the same store the page shows, so this checks what reaches the clipboard; the
    // wording of the summary has tests of its own.
    const QString expected = SystemInfoModel::hardwareSummaryText(store().systemProfile(), store().hardware(), false,
                                                                ResolvedLanguage::pl);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_EQ(copy->text(), "Skopiowano");
    EXPECT_EQ(copy->systemImage(), "checkmark");
    EXPECT_EQ(copy->tint(), Theme::liveGreen());
    QTest::qWait(1000);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_TRUE(page->isCopied());
    // The clicks come at 0 and about 1000 ms and the check at about 2150 ms. A period restarted by
    // the second click would last until 3000 ms and fail here.
    QTest::qWait(1150);
    EXPECT_FALSE(page->isCopied()) << "the second copy does not extend the first one's two seconds";
    EXPECT_EQ(copy->text(), "Kopiuj specyfikację");
    EXPECT_EQ(copy->tint(), Theme::cpuUser());

    // No callback after the page is gone.
    QTest::mouseClick(copy, Qt::LeftButton);
    page.reset();
    // Longer than the two seconds, so a callback still pending would fire within this test and
    // touch the destroyed page.
    QTest::qWait(2100);
}

// The fixture trees are read by the real collector, and the page is then compared with that
// snapshot and not with fixed numbers. A new fixture therefore needs no new expected values.
TEST_F(SystemInfoViewTest, SensorsAndFansOfRecordedMachinesThroughTheRealCollector)
{
    for (const char* fixture : {"sensors-amd-desktop", "sensors-intel-laptop"}) {
        SCOPED_TRACE(fixture);
        const ThermalSnapshot snapshot = ThermalSensorsCollector::sample(std::nullopt, test::fixturePath(fixture));
        ASSERT_TRUE(snapshot.cpuAverageCelsius.has_value());
        // The snapshot is put into every sample of the recording, so it does not matter which
        // sample is the last one shown.
        make(test::withThermal(test::recordedTelemetry(), snapshot));
        sample();
        SensorsFansCard& card = *page->sensorsCard();
        const auto degrees = [](double value) { return QString::fromStdString(Formatters::temperature(value, 0, ResolvedLanguage::en)); };
        EXPECT_EQ(card.summaryGrid()->tiles()[0]->value(),
                  degrees(*snapshot.cpuAverageCelsius) + " / " + degrees(*snapshot.cpuMaxCelsius));
        // The sizes must agree before the loop below may use one index for both lists.
        ASSERT_EQ(card.fanTiles().size(), snapshot.fans.size());
        EXPECT_EQ(card.fansShown(), !snapshot.fans.empty());
        for (std::size_t i = 0; i < snapshot.fans.size(); ++i) {
            const FanTile& tile = *card.fanTiles()[i];
            const FanReading& fan = snapshot.fans[i];
            EXPECT_EQ(tile.title(), QStringLiteral("Fan #%1").arg(fan.id + 1));
            EXPECT_EQ(tile.speed(), QStringLiteral("%1 RPM").arg(std::llround(fan.currentRPM)));
            // The bar is drawn from the exact share of the fan's range, so one pixel is allowed
            // for rounding.
            EXPECT_NEAR(tile.barFillWidth(), tile.barRect().width() * fan.speedPercent() / 100, 1.0);
        }
        // The page shows 24 sensors at most, and fewer if the machine has fewer.
        ASSERT_EQ(card.sensorFlow()->tiles().size(), std::min<std::size_t>(snapshot.sensors.size(), 24));
        for (std::size_t i = 0; i < card.sensorFlow()->tiles().size(); ++i)
            EXPECT_EQ(card.sensorFlow()->tiles()[i]->label(), QString::fromStdString(snapshot.sensors[i].label));
    }
}

// Beyond the limit of 24, this checks that tiles are matched to sensors by id: a widget is kept as
// long as its sensor is on display, even if its place changes.
TEST_F(SystemInfoViewTest, ThirtySensorsShowTheFirstTwentyFourAndTilesStayWhileTheirIdsStay)
{
    test::TemporaryFolder tree;
    // Thirty inputs rise from 30 °C in steps of 1.5, the last one at 73.5 °C, and there are no
    // fans.
    test::writeSensorTree(tree, 30, {});
    const ThermalSnapshot snapshot = ThermalSensorsCollector::sample(std::nullopt, tree.path());
    ASSERT_EQ(snapshot.sensors.size(), 30u);
    make(test::withThermal(test::recordedTelemetry(), snapshot));
    sample();
    SensorFlow& flow = *page->sensorsCard()->sensorFlow();
    ASSERT_EQ(flow.tiles().size(), 24u);
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_EQ(flow.tiles()[i]->label(), QString::fromStdString(snapshot.sensors[i].label));
    // Adaptive columns of 155 to 220: every tile within those widths, rows centred.
    EXPECT_GE(flow.columnCount(), 2);
    for (const SensorTile* tile : flow.tiles()) {
        EXPECT_GE(tile->width(), 155);
        EXPECT_LE(tile->width(), 220);
    }

    // Keeps the widget pointers, since the comparison below is about the same objects and not
    // about equal texts.
    const std::vector<SensorTile*> before = flow.tiles();
    ThermalSnapshot warmer = snapshot;
    for (TemperatureSensorReading& reading : warmer.sensors)
        reading.celsius += 1;
    // Taking one of 30 away leaves 29, still above the limit. The tile count stays at 24 because
    // the sensor that was 25th moves into the last place.
    warmer.sensors.erase(warmer.sensors.begin() + 3);
    store().setCurrentThermal(warmer);
    settle();
    ASSERT_EQ(flow.tiles().size(), 24u);
    // Tile 3 went with its id; the others are the same widgets, one place on.
    EXPECT_EQ(flow.tiles()[2], before[2]);
    EXPECT_EQ(flow.tiles()[3], before[4]);
    // The kept widget must also take the new reading, one degree above the old one.
    EXPECT_EQ(flow.tiles()[3]->temperature(), QString::fromStdString(Formatters::temperature(snapshot.sensors[4].celsius + 1, 1, ResolvedLanguage::en)));
}

// Checks the colour of the drawn temperature by its pixels, just below and exactly at each
// threshold.
TEST_F(SystemInfoViewTest, SensorTilesTakeTheHigherBandAtEachThreshold)
{
    test::TemporaryFolder tree;
    tree.write("sys/class/hwmon/hwmon0/name", "coretemp\n");
    // In thousandths of a degree, in pairs around 48, 65 and 85: 47900 is 47.9 °C and stays green,
    // while 48000 is exactly 48 °C and already takes the next band.
    const int values[] = {47900, 48000, 64900, 65000, 84900, 85000};
    for (int i = 0; i < 6; ++i)
        tree.write("sys/class/hwmon/hwmon0/temp" + std::to_string(i + 1) + "_input", std::to_string(values[i]) + "\n");
    const ThermalSnapshot snapshot = ThermalSensorsCollector::sample(std::nullopt, tree.path());
    ASSERT_EQ(snapshot.sensors.size(), 6u);
    make(test::withThermal(test::recordedTelemetry(), snapshot));
    sample();
    // Goes from the hottest band down, so a value equal to a threshold gets the higher band.
    const auto bandOf = [](double celsius) {
        return celsius >= 85 ? Theme::criticalCoral() : celsius >= 65 ? Theme::warningAmber()
                                                    : celsius >= 48 ? Theme::gpuAccent() : Theme::liveGreen();
    };
    const QColor bands[] = {Theme::liveGreen(), Theme::gpuAccent(), Theme::warningAmber(), Theme::criticalCoral()};
    for (SensorTile* tile : page->sensorsCard()->sensorFlow()->tiles()) {
        // The value is read back from the tile, so the order of the tiles does not matter. One
        // decimal is shown, which keeps 47.9 apart from 48.0.
        const double celsius = tile->temperature().section(' ', 0, 0).toDouble();
        SCOPED_TRACE(tile->temperature().toStdString());
        const QImage image = test::renderAlone(*tile);
        // Clipped to the image, since reading a pixel outside it is not valid.
        const QRect text = tile->temperatureRect().toAlignedRect().intersected(image.rect());
        int expected = 0;
        int others = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x) {
                QColor pixel = image.pixelColor(x, y);
                // Partly transparent pixels, as on the edges of letters, carry no clean band
                // colour and are left out.
                if (pixel.alpha() < 250)
                    continue;
                if (test::near(pixel, bandOf(celsius), 6))
                    ++expected;
                // Counts pixels in the colour of any other band; a single one fails the test.
                for (const QColor& band : bands)
                    if (band != bandOf(celsius) && test::near(pixel, band, 6))
                        ++others;
            }
        // Some pixels must match, or an empty drawing would pass the check for foreign colours
        // below.
        EXPECT_GT(expected, 5);
        EXPECT_EQ(others, 0);
    }
}

// The text shows the speed as reported, while the bar is held between 0 and 1 of its width.
TEST_F(SystemInfoViewTest, FanSpeedsBeyondTheRangeAndTheBarAtItsLimits)
{
    make();
    struct Case {
        double current, minimum, maximum;
        const char* speed;
        double share; // of the bar
    };
    // 6000 is above the range and fills the bar; 500 is below it and leaves it empty. Equal limits
    // give no range to divide by, yet 3000 still gets a share of 0.2. In the last row (2999.5 -
    // 1000) / 4000 = 0.499875, so the bar uses the exact speed although the text rounds it to
    // 3000.
    const Case cases[] = {
        {std::nan(""), 1000, 5000, "—", 0},
        {1e300, 1000, 5000, "9223372036854775807 RPM", 1},
        {3000, 2000, 2000, "3000 RPM", 0.2},
        {0, 2000, 2000, "0 RPM", 0},
        {6000, 1000, 5000, "6000 RPM", 1},
        {500, 1000, 5000, "500 RPM", 0},
        {2999.5, 1000, 5000, "3000 RPM", 0.499875},
    };
    ThermalSnapshot snapshot;
    // The position serves as the fan id, which keeps the tiles in the order of the table.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        snapshot.fans.push_back({static_cast<int>(i), cases[i].current, cases[i].minimum, cases[i].maximum});
    // Set directly on the store, which is not running, so no recorded sample can replace it.
    store().setCurrentThermal(snapshot);
    settle();
    const std::vector<FanTile*>& tiles = page->sensorsCard()->fanTiles();
    ASSERT_EQ(tiles.size(), std::size(cases));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(cases[i].speed);
        EXPECT_EQ(tiles[i]->speed(), QString::fromUtf8(cases[i].speed));
        EXPECT_NEAR(tiles[i]->barFillWidth(), tiles[i]->barRect().width() * cases[i].share, 1.0);
    }
    // Fans without sensors: each section is shown or hidden on its own.
    EXPECT_FALSE(page->sensorsCard()->sensorsShown());
}

// The summary keeps its four tiles without any data, so the card does not change its layout when
// values arrive.
TEST_F(SystemInfoViewTest, WithoutSnapshotFourDashesAndASmartRecordFillsTheSSDTile)
{
    make();
    SensorsFansCard& card = *page->sensorsCard();
    EXPECT_EQ(tilesOf(*card.summaryGrid()),
              (std::vector<Tile>{{"CPU (Avg / Max)", "—"}, {"GPU", "—"}, {"SSD (NVMe)", "—"}, {"Battery", "—"}}));
    EXPECT_FALSE(card.fansShown());
    EXPECT_FALSE(card.sensorsShown());
    EXPECT_EQ(card.stateChip()->text(), "—");
    EXPECT_EQ(card.subtitle(), "Linux Thermal State: —");
    NVMeSMARTInfo smart;
    smart.temperatureCelsius = 38.04;
    // The SMART record alone fills the third tile, 38.04 shown as 38.0, and the CPU tile keeps its
    // dash.
    store().setNvmeSMART(smart);
    settle();
    EXPECT_EQ(tilesOf(*card.summaryGrid())[2].value, "38.0 °C");
    EXPECT_EQ(tilesOf(*card.summaryGrid())[0].value, "—");
}

// Covers the two ends of the storage bar and the incomplete last row of the processor grid.
TEST_F(SystemInfoViewTest, StorageAndProcessorGridsAtTheirEdges)
{
    struct Case {
        std::uint64_t total, used;
        bool full;
        const char* usedText;
    };
    // An unknown total leaves the minimum fill of 8. Used beyond the total fills the bar and stops
    // at 100%, and 1200 / 1024 = 1.17 is shown as "1 KB".
    for (const Case& item : {Case{0, 0, false, "0 B (0%)"}, Case{1000, 1200, true, "1 KB (100%)"}}) {
        test::Recording recording = test::recordedTelemetry();
        recording.profile.storage = StorageVolumeInfo("data", item.total, 0, item.used);
        make(recording);
        const CapsuleBar& bar = *page->storageCard()->bar();
        EXPECT_DOUBLE_EQ(bar.fillWidth(), item.full ? bar.width() : 8.0);
        EXPECT_EQ(page->storageCard()->subtitle(), "data");
        EXPECT_EQ(tilesOf(*page->storageCard()->grid())[1].value, item.usedText);
    }
    // Seven processor tiles without a target type; the last row holds one.
    const SpecTileGrid& processor = *page->processorCard()->grid();
    ASSERT_EQ(processor.tiles().size(), 7u);
    // Same left edge as the first tile and lower than the sixth: the seventh has started a new
    // row.
    EXPECT_EQ(processor.tiles()[6]->x(), processor.tiles()[0]->x());
    EXPECT_GT(processor.tiles()[6]->y(), processor.tiles()[5]->y());
    EXPECT_EQ(processor.tiles()[0]->width(), processor.tiles()[1]->width());
}

// Once connected, hardware, storage name and system title follow the remote host. Displays, the
// thermal state and its "Linux" label still describe the machine the page runs on.
TEST_F(SystemInfoViewTest, ARemoteMacKeepsItsOwnWordsWhileDisplaysAndThermalStateStayThisMachines)
{
    struct Host {
        const char* name;
        const char* fixture;
        bool apple;
        const char* storage;
        const char* systemTitle;
    };
    const Host hosts[] = {
        {"mac", "agent-output-macos-host/session.txt", true, "Macintosh HD", "macOS Version"},
        {"laptop", "agent-output-linux-radeon-laptop/session.txt", false, "Root (/)", "Linux Version"},
    };
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        make();
        test::RecordedRemote remote;
        remote.recording = test::recordingFromAgentSession(test::fixturePath(host.fixture));
        // The agent sessions carry no storage or battery record of the root volume here.
        remote.recording->profile.storage.reset();
        remote.recording->profile.battery.reset();
        // Registered before connecting and under the same text that goes into config.host below.
        recorded->factory->setRemote(host.name, remote);
        // Copies the row values before connecting, so they can be compared afterwards even if the
        // row widgets are rebuilt.
        const std::vector<SystemInfoModel::DisplayRow> localRows = [&] {
            std::vector<SystemInfoModel::DisplayRow> rows;
            for (const DisplayRowView* row : page->graphicsCard()->displayRows())
                rows.push_back(row->row());
            return rows;
        }();
        RemoteHostConfig config;
        config.id = UUID::random();
        config.displayName = host.name;
        config.host = host.name;
        store().start();
        store().connectToRemoteHost(config);
        // Connecting finishes later in the event loop, so the test waits for the Connected state
        // before it stops the store.
        ASSERT_TRUE(test::waitUntil([&] { return std::holds_alternative<connection_state::Connected>(store().connectionState().value); }));
        store().stop();
        settle();
        EXPECT_EQ(store().isAppleHost(), host.apple);
        EXPECT_EQ(page->storageCard()->subtitle(), host.storage);
        EXPECT_EQ(page->systemCard()->systemImage(), "bolt.fill");
        EXPECT_EQ(page->systemCard()->grid()->tiles()[0]->title(), host.systemTitle);
        // Expected from the local thermal state, for the Mac host as well.
        EXPECT_EQ(page->sensorsCard()->stateChip()->text(),
                  SystemInfoModel::thermalStateLabel(store().localThermalState(), ResolvedLanguage::en));
        EXPECT_TRUE(page->sensorsCard()->subtitle().startsWith("Linux Thermal State: "));
        std::vector<SystemInfoModel::DisplayRow> rows;
        for (const DisplayRowView* row : page->graphicsCard()->displayRows())
            rows.push_back(row->row());
        EXPECT_EQ(rows, localRows);
        const QStringList copied = SystemInfoModel::hardwareSummaryText(store().systemProfile(), store().hardware(),
                                                                      host.apple, ResolvedLanguage::en).split('\n');
        EXPECT_TRUE(copied[4].startsWith(host.apple ? "macOS: " : "Linux: "));
        EXPECT_EQ(page->hero()->summaryLabel()->text().endsWith(host.apple ? " Unified Memory" : " System RAM"), true);

        const SystemProfile before = store().systemProfile();
        QTest::mouseClick(page->hero()->refreshButton(), Qt::LeftButton);
        // Leaves time for a collection that should not happen; without the wait the comparison
        // below could pass too early.
        QTest::qWait(100);
        EXPECT_EQ(store().systemProfile(), before) << "Refresh leaves a remote profile alone";
        // The page goes before its store, and both go before the next host builds new ones.
        page.reset();
        recorded.reset();
    }
}

// Markup has to appear as typed and not be rendered, and line breaks and direction marks must not
// reach the labels.
TEST_F(SystemInfoViewTest, HostileNamesShowLiterallyOnOneLine)
{
    make(test::withHostileNames(test::recordedTelemetry()));
    const QString name = page->hero()->nameLabel()->text();
    EXPECT_EQ(name, "evil name iso<b>x</b>two lines");
    const QString chip = tileValue(*page->processorCard()->grid(), "Chip");
    EXPECT_TRUE(chip.startsWith("<b>x</b> two lines ")) << chip.toStdString();
    for (const QString& text : {name, chip, page->hero()->summaryLabel()->text()}) {
        EXPECT_FALSE(text.contains('\n'));
        // U+202E would reverse the reading direction of the text after it.
        EXPECT_FALSE(text.contains(QChar(0x202E)));
    }
    // One line each: the hostile texts leave the hero and the tiles at their usual heights.
    EXPECT_EQ(page->hero()->nameLabel()->height(), page->hero()->nameLabel()->sizeHint().height());
    EXPECT_EQ(page->processorCard()->grid()->tiles()[0]->height(), page->processorCard()->grid()->tiles()[1]->height());
    // The long value ends in an ellipsis, so it was cut to one line and not wrapped; the equal
    // tile heights above rely on that.
    EXPECT_TRUE(page->processorCard()->grid()->tiles()[0]->shownValue().endsWith(QChar(0x2026)));
}

// A change of language reaches the open page without building it again. Version badge, subtitle
// and link must not change with it.
TEST_F(SystemInfoViewTest, AboutShowsTheBuildAndOpensTheSiteAndOnlyLanguageTextsChange)
{
    make();
    AboutCard& about = *page->aboutCard();
    EXPECT_EQ(about.versionBadge()->text(),
              QStringLiteral("v%1 (%2)").arg(AppBrand::appVersion(), AppBrand::buildNumber()));
    EXPECT_EQ(about.link()->text(), "https://" + AppBrand::websiteURL().host());

    UrlCatcher catcher;
    // Takes over both web schemes, so the click ends in the catcher and no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QTest::mouseClick(about.link(), Qt::LeftButton);
    // Handlers are removed as soon as the click is done, because Qt would otherwise keep pointing
    // to a catcher that ends with this test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{AppBrand::websiteURL()});

    // Texts are copied now, since the same widgets show Polish after the switch.
    const std::vector<Tile> english = tilesOf(*about.facts());
    const QString badge = about.versionBadge()->text();
    const QString subtitle = about.subtitle();
    store().setLanguageSetting(AppLanguage::polish);
    settle();
    EXPECT_EQ(about.title(), "O aplikacji i autorze");
    EXPECT_EQ(about.note()->text(), "Dystrybucja bezpośrednia · 100% lokalnie");
    const std::vector<Tile> polish = tilesOf(*about.facts());
    ASSERT_EQ(polish.size(), 4u);
    EXPECT_EQ(polish[2], (Tile{"Licencja", "Własnościowa"}));
    // The licence at index 2 is left out because its value is translated too; for the other three
    // only the title may change.
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_NE(polish[i].title, english[i].title);
        EXPECT_EQ(polish[i].value, english[i].value);
    }
    EXPECT_EQ(about.versionBadge()->text(), badge);
    EXPECT_EQ(about.subtitle(), subtitle);
    EXPECT_EQ(about.link()->text(), "https://" + AppBrand::websiteURL().host());
}

// The first half relies on the offscreen platform, whose single-size screen of 800 by 800 has no
// name and so gets a number. The second half tests a tile on its own, without the page.
TEST_F(SystemInfoViewTest, OffscreenDisplayAndALongValueShrinksBeforeItIsElided)
{
    make();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(page->graphicsCard()->displayRows().size(), static_cast<std::size_t>(screens.size()));
    EXPECT_EQ(page->graphicsCard()->displaysHeading()->text(), QStringLiteral("Connected Displays (%1)").arg(screens.size()));
    const SystemInfoModel::DisplayRow& first = page->graphicsCard()->displayRows()[0]->row();
    EXPECT_EQ(first.name, "Display 1");
    EXPECT_EQ(first.pixels, "800 × 800 px");

    SpecTile tile;
    tile.resize(160, tile.sizeHint().height());
    // A value short enough for the tile sets the full font size that the longer one is measured
    // against.
    tile.setTile({"Kernel", "Linux 6.1.0-28-amd64"});
    const int full = tile.shownValueFont().pixelSize();
    tile.setTile({"Kernel", "Linux 6.1.0-28-amd64 #1 SMP PREEMPT_DYNAMIC"});
    // The font may shrink to 85% and no further: from 20 pixels down to 17. Text that is still too
    // wide at that size is cut with an ellipsis.
    EXPECT_GE(tile.shownValueFont().pixelSize(), std::ceil(full * 0.85));
    EXPECT_LT(tile.shownValueFont().pixelSize(), full);
    EXPECT_TRUE(tile.shownValue().endsWith(QChar(0x2026)));
}

}
}

#include "SystemInfoViewTest.moc"
