// The live application icon on a real X server: the meter the store draws must reach the window's
// _NET_WM_ICON as the server holds it, and detaching must give the window its ordinary icon back.

#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/integration/X11TestSupport.hpp"

#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

using test::waitUntil;

// One image of a _NET_WM_ICON property: width, height, then width × height ARGB values.
struct IconImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;

    QColor at(int x, int y) const
    {
        const std::uint32_t argb = pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        return QColor::fromRgba(argb);
    }
};

std::vector<IconImage> iconImages(const std::vector<std::uint32_t>& values)
{
    std::vector<IconImage> images;
    for (std::size_t at = 0; at + 2 <= values.size();) {
        IconImage image { values[at], values[at + 1], {} };
        const std::size_t count = std::size_t(image.width) * image.height;
        if (count == 0 || at + 2 + count > values.size()) {
            break;
        }
        image.pixels.assign(
            values.begin() + std::ptrdiff_t(at + 2), values.begin() + std::ptrdiff_t(at + 2 + count));
        images.push_back(std::move(image));
        at += 2 + count;
    }
    return images;
}

bool isRedDominant(const QColor& c)
{
    return c.red() > 180 && c.red() > c.green() + 80 && c.red() > c.blue() + 40;
}
bool isBlueDominant(const QColor& c)
{
    return c.blue() > 180 && c.blue() > c.red() + 60;
}
bool isPurple(const QColor& c)
{
    return c.blue() > 180 && c.red() > c.green() + 40 && c.blue() > c.green() + 60;
}
bool isGreen(const QColor& c)
{
    return c.green() > 180 && c.green() > c.red() + 80;
}
bool isAmber(const QColor& c)
{
    return c.red() > 200 && c.green() > 120 && c.blue() < 100;
}
// Track of a bar above its fill: the dark tile seen through a faint white.
bool isTrack(const QColor& c)
{
    return std::max({ c.red(), c.green(), c.blue() }) < 150;
}

class LiveIconOnX : public ::testing::Test
{
protected:
    test::StoreFixture fixture;
    std::unique_ptr<test::XClient> client;
    std::unique_ptr<QWidget> window;

    void SetUp() override
    {
        client = test::openFixtureDesktop();
        ASSERT_TRUE(client);
        // The ordinary icon: plain 48 × 48 teal.
        QPixmap ordinary(48, 48);
        ordinary.fill(QColor(0, 128, 128));
        QGuiApplication::setWindowIcon(QIcon(ordinary));
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("OrvLiveIcon"));
        window->resize(320, 200);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !client->windowsOf(::getpid()).empty(); }))
            << "window not managed";
    }

    // What the X server holds for the window now.
    std::vector<IconImage> serverIcon()
    {
        return iconImages(client->property(std::uint32_t(window->winId()), "_NET_WM_ICON"));
    }

    // Waits until the server's icon satisfies the condition (Qt sends property changes on its own time).
    bool waitForIcon(const std::function<bool(const std::vector<IconImage>&)>& condition)
    {
        return waitUntil([&] { return condition(serverIcon()); }, std::chrono::seconds(5));
    }

    static bool isOrdinary(const std::vector<IconImage>& icon)
    {
        return icon.size() == 1 && icon[0].width == 48 && icon[0].height == 48
            && std::ranges::all_of(icon[0].pixels, [](std::uint32_t p) { return p == 0xff008080u; });
    }
    static bool isMeter(const std::vector<IconImage>& icon)
    {
        return icon.size() == 1 && icon[0].width == 128 && icon[0].height == 128;
    }

    static void applySample(TelemetryStore& store, double cpu, double memoryPercent)
    {
        TelemetryTickBundle bundle;
        bundle.cpu = test::cpuSample(cpu);
        MemorySnapshot memory;
        memory.totalBytes = 1000;
        memory.usedBytes = static_cast<std::uint64_t>(memoryPercent * 10);
        bundle.memory = memory;
        store.applyBackendTick(
            store.sessionGeneration(), bundle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
};

// Probe points of the 128 × 128 meter (top-left origin): the bars span y 33...85, the CPU bar around x 47,
// the memory bar around x 80 (80 % reaches y 43); the status dot sits at the top right of the panel.
constexpr int cpuBarX = 47;
constexpr int ramBarX = 80;
constexpr int nearBarBottom = 81;
constexpr int highInBar = 42;
constexpr int midBar = 60;
constexpr int dotX = 96;
constexpr int dotY = 31;

TEST_F(LiveIconOnX, TheMeterReachesTheServerAndDetachingRestoresTheOrdinaryIcon)
{
    ASSERT_TRUE(waitForIcon(isOrdinary)) << "the window starts with the ordinary icon";

    TelemetryStoreEnvironment environment = fixture.environment();
    environment.makeDockTileSink = [] { return applicationIconSink(); };
    auto store = std::make_unique<TelemetryStore>(test::testHardware(), std::move(environment));
    store->dockTileController().attachIfEnabled();
    applySample(*store, 92, 20);
    ASSERT_TRUE(waitUntil([&] { return !store->dockTileController().isAnimating(); }));
    ASSERT_TRUE(waitForIcon([](const auto& icon) {
        return isMeter(icon) && isRedDominant(icon[0].at(cpuBarX, nearBarBottom));
    })) << "a 128 × 128 meter with a hot CPU bar";
    {
        const IconImage meter = serverIcon().front();
        EXPECT_TRUE(isRedDominant(meter.at(cpuBarX, highInBar)))
            << "92 % fills the CPU bar nearly to the top";
        EXPECT_TRUE(isPurple(meter.at(ramBarX, nearBarBottom))) << "the memory bar fills from the bottom";
        EXPECT_TRUE(isTrack(meter.at(ramBarX, highInBar))) << "20 % leaves the upper memory bar empty";
        EXPECT_TRUE(isGreen(meter.at(dotX, dotY))) << "sampling runs";
        EXPECT_EQ(meter.at(1, 1).alpha(), 0) << "the tile's corner is transparent";
    }

    // Paused and calmer: the dot turns amber, the CPU bar cools to blue and drops.
    store->setIsPaused(true);
    applySample(*store, 30, 20);
    ASSERT_TRUE(waitUntil([&] { return !store->dockTileController().isAnimating(); }));
    ASSERT_TRUE(waitForIcon([](const auto& icon) {
        return isMeter(icon) && isAmber(icon[0].at(dotX, dotY)) && isTrack(icon[0].at(cpuBarX, highInBar));
    })) << "the paused, cooler meter";
    EXPECT_TRUE(isBlueDominant(serverIcon().front().at(cpuBarX, nearBarBottom)));

    store->setLiveDockIconEnabled(false);
    EXPECT_TRUE(waitForIcon(isOrdinary)) << "detached: the ordinary icon is back";
    applySample(*store, 80, 80);
    QCoreApplication::processEvents();
    EXPECT_TRUE(isOrdinary(serverIcon())) << "samples leave a detached icon alone";

    store->setLiveDockIconEnabled(true);
    EXPECT_TRUE(waitForIcon([](const auto& icon) {
        return isMeter(icon) && isPurple(icon[0].at(ramBarX, midBar));
    })) << "attached again, showing the latest sample";
}

}
}
