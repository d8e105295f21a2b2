/*
 * Checks the texts, fractions and colours that the GPU page shows, without building a widget or a
 * store. Each test fills a World with a GPU sample, a profile or a thermal reading, turns it into
 * facts for one kind of host and one language, and compares what the page model derives from them.
 * The missing, out-of-range and non-finite inputs matter as much as the plain ones, since a host
 * may report no GPU at all.
 */
#include "app/Views/GPU/GPUPageModel.hpp"

#include "app/Design/Theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis {
namespace {

using GPUPageModel::HostKind;

// Shared by all the tests. The 16 GiB of memory is what the Apple memory tile falls back to when
// there is no GPU sample.
const HardwareInfo hardware("CPU", 8, 8, 16ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant{});

SystemProfile profileWith(std::optional<GPUInfo> gpu)
{
    return SystemProfile("host", "model", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096, std::move(gpu),
                         std::nullopt, std::nullopt);
}

GPUSnapshot sample(std::string name, double device, double renderer, double tiler)
{
    GPUSnapshot gpu;
    gpu.modelName = std::move(name);
    gpu.deviceUtilizationPercent = device;
    gpu.rendererUtilizationPercent = renderer;
    gpu.tilerUtilizationPercent = tiler;
    return gpu;
}

// Starts with no sample, no GPU in the profile and no thermal reading, so a test sets only what
// its case is about.
struct World {
    std::optional<GPUSnapshot> gpu;
    SystemProfile profile = profileWith(std::nullopt);
    std::optional<ThermalSnapshot> thermal;

    // Facts are put together anew on each call, so a test can change the world between two calls
    // and see the effect in the second.
    GPUPageModel::Facts facts(HostKind host, ResolvedLanguage language = ResolvedLanguage::en) const
    {
        return {language, gpu, profile, host, thermal, hardware};
    }
};

TEST(GPUPageModel, HeaderLineFollowsTheHostAndTheSample)
{
    World withSample;
    withSample.gpu = sample("Tesla T4", 35, 35, 12);
    World profileOnly;
    profileOnly.profile = profileWith(GPUInfo("Intel Integrated GPU", std::nullopt, false, 0, false));
    World nothing;
    // Holds its world by reference, so several rows can share one. The worlds above must outlive
    // the table.
    struct Case {
        const World& world;
        HostKind host;
        ResolvedLanguage language;
        const char* line;
    };
    // A sample's name comes first, then the profile's, then a fallback text. Without a sample, the
    // Apple host still names a GPU and Metal, while the other two kinds say that telemetry is
    // missing.
    const Case cases[] = {
        {withSample, HostKind::apple, ResolvedLanguage::en, "Tesla T4 · Metal"},
        {nothing, HostKind::apple, ResolvedLanguage::pl, "Apple GPU · Metal"},
        {withSample, HostKind::remote, ResolvedLanguage::en, "Tesla T4 · GPU (SSH)"},
        {nothing, HostKind::remote, ResolvedLanguage::en, "No GPU detected · No GPU telemetry on remote host"},
        {nothing, HostKind::remote, ResolvedLanguage::pl, "Brak wykrytego GPU · Brak telemetrii GPU na zdalnym hoście"},
        {withSample, HostKind::thisMachine, ResolvedLanguage::en, "Tesla T4"},
        {profileOnly, HostKind::thisMachine, ResolvedLanguage::en, "Intel Integrated GPU · No GPU telemetry"},
        {nothing, HostKind::thisMachine, ResolvedLanguage::en, "No GPU detected · No GPU telemetry"},
        {nothing, HostKind::thisMachine, ResolvedLanguage::pl, "Brak wykrytego GPU · Brak telemetrii GPU"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GPUPageModel::headerLine(c.world.facts(c.host, c.language)).toStdString(), c.line);
}

TEST(GPUPageModel, LoadsTextsAndColoursOfTheBox)
{
    World world;
    // The fractions show the rounding: the headline keeps one decimal, 42.37 becoming 42.4, while
    // the engine line rounds to whole percents, 12.6 becoming 13.
    world.gpu = sample("M3", 42.37, 40, 12.6);
    EXPECT_EQ(GPUPageModel::utilizationText(world.facts(HostKind::apple)), "42.4%");
    EXPECT_EQ(GPUPageModel::utilizationText(world.facts(HostKind::apple, ResolvedLanguage::pl)), "42,4%");
    EXPECT_EQ(GPUPageModel::engineLine(world.facts(HostKind::apple)), "Renderer 40% · Tiler 13%");
    EXPECT_EQ(Theme::heatColor(42.37), Theme::warningAmber());
    // Each colour starts exactly at its lower bound: 34.99 still has the first colour and 35
    // already has the next.
    const struct {
        double load;
        QColor color;
    } thresholds[] = {{34.99, Theme::cpuUser()}, {35, Theme::warningAmber()}, {70, QColor::fromRgbF(0.98F, 0.50F, 0.22F)},
                      {90, Theme::criticalCoral()}};
    for (const auto& t : thresholds)
        EXPECT_EQ(Theme::heatColor(t.load).rgb(), t.color.rgb()) << t.load;

    World none;
    EXPECT_EQ(GPUPageModel::utilizationText(none.facts(HostKind::thisMachine)), "0.0%");
    EXPECT_EQ(GPUPageModel::utilizationText(none.facts(HostKind::thisMachine, ResolvedLanguage::pl)), "0,0%");
    EXPECT_EQ(GPUPageModel::engineLine(none.facts(HostKind::thisMachine)), "Renderer 0% · Tiler 0%");
    // Bars carry percents from 0 to 100 while clampedFraction works on 0 to 1, hence the division.
    for (const auto& bar : GPUPageModel::engineBars(none.facts(HostKind::thisMachine)))
        EXPECT_EQ(GPUPageModel::clampedFraction(bar.percent / 100), 0);
}

TEST(GPUPageModel, BarsClampWhileTextsShowTheRealFigure)
{
    // NaN compares false with everything, so a plain min and max may let it through to the painted
    // width. Infinity gives an empty bar too, not a full one, unlike a finite value above 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        double fraction;
    } fractions[] = {{0.5, 0.5}, {1.4, 1}, {-0.05, 0}, {nan, 0}, {inf, 0}, {-inf, 0}};
    for (const auto& f : fractions)
        EXPECT_EQ(GPUPageModel::clampedFraction(f.value), f.fraction) << f.value;

    World world;
    // A load above 100 keeps its real figure in the text, 140.0%, while a negative one reads 0.0%.
    world.gpu = sample("X", 140, -5, 50);
    const auto bars = GPUPageModel::engineBars(world.facts(HostKind::remote));
    EXPECT_EQ(GPUPageModel::engineValue(bars[0].percent, ResolvedLanguage::en), "140.0%");
    EXPECT_EQ(GPUPageModel::engineValue(bars[1].percent, ResolvedLanguage::en), "0.0%");
    EXPECT_EQ(bars[0].title, "Device Overall");
    EXPECT_EQ(bars[1].title, "Renderer (Compute / Shaders)");
    EXPECT_EQ(bars[2].title, "Tiler (Geometry)");
    EXPECT_EQ(bars[0].color, Theme::gpuAccent());
}

TEST(GPUPageModel, MemoryCardFollowsTheHost)
{
    World sampled;
    sampled.gpu = sample("T4", 1, 1, 1);
    // 3 GiB in use against a limit of 2 GiB would fill 1.5 of the bar. The fraction stops at 1
    // while the tile still says 3.00 GB.
    sampled.gpu->inUseMemoryBytes = 3ULL << 30;
    sampled.gpu->allocatedMemoryBytes = 2ULL << 30;
    sampled.gpu->recommendedMaxMemoryBytes = 2ULL << 30;
    const auto over = GPUPageModel::memory(sampled.facts(HostKind::remote));
    EXPECT_EQ(over.fraction, 1);
    auto tiles = GPUPageModel::memoryTiles(sampled.facts(HostKind::remote));
    EXPECT_EQ(tiles[0].value, "3.00 GB");
    EXPECT_EQ(tiles[2].title, "Total VRAM");
    EXPECT_EQ(tiles[2].value, "2.00 GB");
    EXPECT_EQ(GPUPageModel::memoryTitle(sampled.facts(HostKind::remote)), "GPU Memory (VRAM)");

    // A limit of zero counts as unknown: the fraction becomes 0 instead of a division by zero, and
    // the tile shows a dash.
    sampled.gpu->recommendedMaxMemoryBytes = 0;
    EXPECT_EQ(GPUPageModel::memory(sampled.facts(HostKind::remote)).fraction, 0);
    EXPECT_EQ(GPUPageModel::memoryTiles(sampled.facts(HostKind::remote))[2].value, "—");

    // Without a sample only a macOS host counts its whole memory as the limit.
    World none;
    const auto apple = GPUPageModel::memoryTiles(none.facts(HostKind::apple));
    EXPECT_EQ(apple[0].value, "0 B");
    EXPECT_EQ(apple[2].title, "Metal Max Working Set");
    EXPECT_EQ(apple[2].value, "16.00 GB");
    EXPECT_EQ(GPUPageModel::memoryTitle(none.facts(HostKind::apple, ResolvedLanguage::pl)), "Pamięć GPU (Zunifikowana Metal)");
    for (const HostKind host : {HostKind::thisMachine, HostKind::remote}) {
        const auto linux = GPUPageModel::memoryTiles(none.facts(host));
        EXPECT_EQ(linux[2].title, "Total VRAM");
        EXPECT_EQ(linux[2].value, "—");
        EXPECT_EQ(GPUPageModel::memory(none.facts(host)).limit, 0u);
    }
}

TEST(GPUPageModel, TemperatureBadgeAndTileAndCoreCount)
{
    World world;
    EXPECT_TRUE(GPUPageModel::temperatureBadge(world.facts(HostKind::apple)).isEmpty());
    EXPECT_EQ(GPUPageModel::memoryTiles(world.facts(HostKind::apple))[3].value, "—");
    // A thermal snapshot without a GPU figure must look the same as no snapshot at all.
    world.thermal = ThermalSnapshot{};
    EXPECT_TRUE(GPUPageModel::temperatureBadge(world.facts(HostKind::apple)).isEmpty());
    // The badge shows whole degrees and the tile one decimal, with a comma in Polish.
    world.thermal->gpuAverageCelsius = 48;
    EXPECT_EQ(GPUPageModel::temperatureBadge(world.facts(HostKind::apple)), "48 °C");
    EXPECT_EQ(GPUPageModel::memoryTiles(world.facts(HostKind::apple))[3].value, "48.0 °C");
    EXPECT_EQ(GPUPageModel::memoryTiles(world.facts(HostKind::apple, ResolvedLanguage::pl))[3].value, "48,0 °C");
    // As with the load colours, each bound belongs to the warmer band: 47.9 is still in the first
    // and 48 opens the second.
    const struct {
        double celsius;
        QColor color;
    } thresholds[] = {{47.9, Theme::liveGreen()}, {48, Theme::gpuAccent()}, {65, Theme::warningAmber()},
                      {85, Theme::criticalCoral()}};
    for (const auto& t : thresholds)
        EXPECT_EQ(Theme::thermalColor(t.celsius).rgb(), t.color.rgb()) << t.celsius;

    EXPECT_TRUE(GPUPageModel::coreBadge(world.facts(HostKind::apple)).isEmpty());
    // The two counts differ on purpose: 10 can only come from the profile, and the 16 set later
    // only from the sample, which then wins.
    world.profile = profileWith(GPUInfo("Apple M3", 10, true, 0, true));
    world.gpu = sample("Apple M3", 1, 1, 1);
    // A sample without a count still shows the profile's.
    EXPECT_EQ(GPUPageModel::coreBadge(world.facts(HostKind::apple)), "10 GPU cores");
    world.gpu->coreCount = 16;
    EXPECT_EQ(GPUPageModel::coreBadge(world.facts(HostKind::apple, ResolvedLanguage::pl)), "16 rdzeni GPU");
}

TEST(GPUPageModel, ChartTexts)
{
    // An empty history is a valid state and gets a normal sentence with a zero.
    EXPECT_EQ(GPUPageModel::chartSubtitle(0, ResolvedLanguage::en), "Last 0 real-time samples");
    EXPECT_EQ(GPUPageModel::chartSubtitle(0, ResolvedLanguage::pl), "Okno 0 próbek w czasie rzeczywistym");
    EXPECT_EQ(GPUPageModel::loadReadout(12.34, ResolvedLanguage::pl), "Obciążenie: 12,3%");
    EXPECT_EQ(GPUPageModel::chartTitle(ResolvedLanguage::en), "GPU Utilization (0–100%)");
}

}
}
