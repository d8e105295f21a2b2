/*
 * Checks the texts, colours, fill ratios and sparkline cuts that OverviewModel computes, with no
 * widget and no store involved. Most tests fill a FactsData, turn it into OverviewModel::Facts and
 * compare the result with literal English or Polish strings; the core tile and process badge tests
 * pass their inputs directly. Several tests change the data between two checks and call facts()
 * again for each one. Much of the work is in the fallback order: which source wins when a
 * snapshot, a profile entry or a sensor is absent.
 */
#include "app/Views/Overview/OverviewModel.hpp"

#include "app/Design/Theme.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// Owns what the facts refer to.
struct FactsData {
    ResolvedLanguage language = ResolvedLanguage::en;
    // These 16 GiB are the only memory size at hand while there is no memory snapshot, so the "16
    // GB" total expected before the first sample comes from here.
    HardwareInfo hardware{"Test CPU", 8, 8, 16ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant{}};
    SystemProfile profile{"test", "test", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096,
                          std::nullopt, std::nullopt, std::nullopt};
    bool isAppleHost = false;
    // The optionals start empty, which is the state before the first sample; a test fills just the
    // ones it is about.
    std::optional<CPUSnapshot> cpu;
    std::optional<MemorySnapshot> memory;
    std::optional<GPUSnapshot> gpu;
    std::optional<DiskIOSnapshot> disk;
    std::optional<NetworkSnapshot> network;
    std::optional<ThermalSnapshot> thermal;
    std::optional<NVMeSMARTInfo> smart;
    std::vector<TelemetryHistoryPoint> history;
    // A thermal state known without a ThermalSnapshot. TemperatureChains shows that it counts only
    // when the snapshot is missing.
    std::optional<ThermalState> local;

    OverviewModel::Facts facts() const
    {
        // The list is positional, so a member added to or moved within Facts has to be matched
        // here. Keep the FactsData alive for as long as the result is used.
        return {language, hardware, profile, isAppleHost, cpu, memory, gpu, disk, network, thermal, smart, 0,
                history, 0, 0, 0, local};
    }
};

// Joins value and subtitle of each pill into one string, so that a whole strip is compared at once
// and a failure prints all four pills.
QStringList texts(const std::array<OverviewModel::Pill, 4>& pills)
{
    QStringList result;
    for (const auto& pill : pills)
        result << pill.content.value + QStringLiteral(" | ") + pill.content.subtitle;
    return result;
}

TEST(OverviewModelTest, BeforeTheFirstSampleInPolish)
{
    FactsData data;
    data.language = ResolvedLanguage::pl;
    data.local = ThermalState::nominal;
    // Missing snapshots give zeros rather than blanks, and Polish uses a decimal comma in every
    // figure with a fraction.
    EXPECT_EQ(texts(OverviewModel::kpiStrip(data.facts())),
              QStringList({"0,0% | Użytkownik 0,0% · System 0,0%", "0,0 GB / 16 GB | 0,0% · Obciążenie: Niskie",
                           "0 | 0 wątków · 0 aplikacji", "0,00 | 5m: 0,00 · 15m: 0,00"}));
    // With neither a GPU snapshot nor a profile GPU on a non-Apple host, the GPU name falls
    // through to its last resort; the thermal pill gets its word from the local state.
    EXPECT_EQ(texts(OverviewModel::secondaryKpiStrip(data.facts())),
              QStringList({"0,0% | Brak wykrytego GPU", "R 0 B/s | W 0 B/s", "↓ 0 B/s | ↑ 0 B/s · 0 portów",
                           "Normalny | Czujniki i stan termiczny"}));
    // A pill may have no sparkline or an empty one, and both pass; the first operand keeps an
    // absent one from being dereferenced.
    for (const auto& pill : OverviewModel::kpiStrip(data.facts()))
        EXPECT_FALSE(pill.content.sparkValues && !pill.content.sparkValues->empty());
    EXPECT_EQ(OverviewModel::title(ResolvedLanguage::pl), "Przegląd systemu");
    // The load pill leads to no page, unlike the others in the view test's click table.
    EXPECT_EQ(OverviewModel::kpiStrip(data.facts())[3].target, std::nullopt);
}

TEST(OverviewModelTest, GPUNameChain)
{
    struct Case {
        bool snapshot;
        bool profileGPU;
        bool apple;
        ResolvedLanguage language;
        QString name;
    };
    // Each of the first four rows takes away the source that won in the row before: the snapshot's
    // model name, then the profile's GPU, then the Apple host. The last two rows differ only in
    // language.
    const Case cases[] = {
        {true, true, true, ResolvedLanguage::en, "Radeon 780M"},
        {false, true, true, ResolvedLanguage::en, "card0 GPU"},
        {false, false, true, ResolvedLanguage::en, "Apple GPU"},
        {false, false, false, ResolvedLanguage::en, "No GPU detected"},
        {false, false, false, ResolvedLanguage::pl, "Brak wykrytego GPU"},
    };
    for (const Case& item : cases) {
        FactsData data;
        data.language = item.language;
        data.isAppleHost = item.apple;
        if (item.snapshot) {
            // The optional needs a value before a member can be written through it.
            data.gpu = GPUSnapshot{};
            data.gpu->modelName = "Radeon 780M";
        }
        if (item.profileGPU)
            data.profile.gpu = GPUInfo("card0 GPU", std::nullopt, false, 0, false);
        EXPECT_EQ(OverviewModel::gpuName(data.facts()), item.name);
    }
}

// The value takes the CPU average, then the SSD temperature, then the snapshot's state, then the
// local state, and finally a dash. A GPU reading alone never becomes the value; it appears in the
// detail line only.
TEST(OverviewModelTest, TemperatureChains)
{
    struct Case {
        std::optional<ThermalSnapshot> thermal;
        std::optional<double> smartCelsius;
        std::optional<ThermalState> local;
        ResolvedLanguage language;
        QString value;
        QString detail;
    };
    // An empty argument stands for a sensor that gave no reading.
    const auto thermal = [](ThermalState state, std::optional<double> cpu, std::optional<double> gpu,
                            std::optional<double> ssd) {
        ThermalSnapshot snapshot;
        snapshot.thermalState = state;
        snapshot.cpuAverageCelsius = cpu;
        snapshot.gpuAverageCelsius = gpu;
        snapshot.ssdCelsius = ssd;
        return snapshot;
    };
    // Readings are rounded to whole degrees: 55.6 gives 56 and 61.4 gives 61. The snapshot's
    // "Fair" beats a critical local state, and in the detail the SMART reading of 41 beats the
    // snapshot's SSD value of 30.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, ResolvedLanguage::en, "—", "Thermal sensors & cooling"},
        {std::nullopt, std::nullopt, ThermalState::serious, ResolvedLanguage::pl, "Wysoki", "Czujniki i stan termiczny"},
        {thermal(ThermalState::fair, std::nullopt, 61.4, std::nullopt), std::nullopt, ThermalState::critical,
         ResolvedLanguage::en, "Fair", "GPU 61 °C"},
        {thermal(ThermalState::fair, std::nullopt, 61.4, std::nullopt), std::nullopt, std::nullopt, ResolvedLanguage::pl,
         "Lekko podwyższony", "GPU 61 °C"},
        {thermal(ThermalState::nominal, 55.6, 48, 30), 41, std::nullopt, ResolvedLanguage::en, "56 °C",
         "GPU 48 °C · SSD 41 °C"},
        {thermal(ThermalState::nominal, std::nullopt, std::nullopt, 38.2), std::nullopt, std::nullopt,
         ResolvedLanguage::en, "38 °C", "SSD 38 °C"},
        {thermal(ThermalState::critical, std::nullopt, std::nullopt, std::nullopt), std::nullopt, std::nullopt,
         ResolvedLanguage::pl, "Krytyczny", "Czujniki i stan termiczny"},
    };
    for (const Case& item : cases) {
        FactsData data;
        data.language = item.language;
        data.thermal = item.thermal;
        data.local = item.local;
        if (item.smartCelsius) {
            data.smart = NVMeSMARTInfo{};
            data.smart->temperatureCelsius = *item.smartCelsius;
        }
        EXPECT_EQ(OverviewModel::temperatureText(data.facts()), item.value);
        EXPECT_EQ(OverviewModel::temperatureDetail(data.facts()), item.detail);
    }
}

TEST(OverviewModelTest, MemoryDiskAndSparklines)
{
    FactsData data;
    data.memory = MemorySnapshot{};
    // A zero total has to give 0 percent even with 5 bytes used, instead of dividing by it.
    data.memory->totalBytes = 0;
    data.memory->usedBytes = 5;
    EXPECT_EQ(OverviewModel::usedMemoryPercent(data.memory), 0);
    // 4 of 16 GiB is the 25.0% expected below; the word after it follows the pressure level, not
    // the percentage.
    data.memory->totalBytes = 16ULL << 30;
    data.memory->usedBytes = 4ULL << 30;
    data.memory->pressure = MemoryPressureLevel::critical;
    EXPECT_EQ(OverviewModel::kpiStrip(data.facts())[1].content.subtitle, "25.0% · Load: Critical");

    struct Smart {
        int used;
        QString subtitle;
    };
    // The remaining life is 100 minus the used percentage, held within 0 to 100: 130 would give
    // -30 and becomes 0, -5 would give 105 and becomes 100, and 7 gives 93.
    for (const Smart& item : {Smart{130, "W 0 B/s · SSD 0%"}, Smart{-5, "W 0 B/s · SSD 100%"}, Smart{7, "W 0 B/s · SSD 93%"}}) {
        data.smart = NVMeSMARTInfo{};
        data.smart->percentageUsed = item.used;
        EXPECT_EQ(OverviewModel::secondaryKpiStrip(data.facts())[1].content.subtitle, item.subtitle);
    }

    // Each point's value is its index, so the ends of the sparkline tell which points were kept:
    // the last 30 of 45 run from 15 to 44.
    for (int i = 0; i < 45; ++i) {
        TelemetryHistoryPoint point;
        point.cpuTotal = i;
        data.history.push_back(point);
    }
    // The member pointer selects which figure of each history point is plotted.
    const auto spark = OverviewModel::sparkline(data.history, &TelemetryHistoryPoint::cpuTotal);
    ASSERT_EQ(spark.size(), 30U);
    EXPECT_EQ(spark.front(), 15);
    EXPECT_EQ(spark.back(), 44);
    EXPECT_EQ(OverviewModel::cpuChartSubtitle(0, ResolvedLanguage::pl), "Ostatnie 0 próbek (0–100%)");
    EXPECT_EQ(OverviewModel::cpuChartSubtitle(0, ResolvedLanguage::en), "Last 0 samples (0–100%)");
}

TEST(OverviewModelTest, CoreTiles)
{
    struct Case {
        double load;
        QString value;
        QColor color;
        double tint;
    };
    // The two limits at 40 differ: a load of exactly 40 is already amber but keeps the faint tint,
    // and 40.1 gets the stronger one while still printing as 40%. A load of 130 is shown as 100%.
    const Case cases[] = {
        {40, "40%", Theme::warningAmber(), 0.02},
        {40.1, "40%", Theme::warningAmber(), 0.08},
        {95, "95%", Theme::criticalCoral(), 0.08},
        {130, "100%", Theme::criticalCoral(), 0.08},
        {10, "10%", Theme::cpuUser(), 0.02},
    };
    // Without topology entries there is no tier to show, hence no badge and an empty tooltip.
    const HardwareInfo plain("x", 2, 2, 1 << 30, {}, {}, 0, 0, 0, "x86_64", Instant{});
    for (const Case& item : cases) {
        // The load sits wholly in the sample's second field. The history has a series for core 0
        // only, so index 9 must be handled without reading past its end.
        const auto tile = OverviewModel::coreTile(CoreCPUSample{9, item.load, 0, 0}, plain, {{1, 2}}, ResolvedLanguage::en);
        EXPECT_EQ(tile.value, item.value);
        EXPECT_EQ(tile.color, item.color);
        EXPECT_DOUBLE_EQ(tile.tintOpacity, item.tint);
        EXPECT_TRUE(tile.spark.empty()) << "a core beyond the history has an empty sparkline";
        EXPECT_FALSE(tile.badge.has_value());
        EXPECT_TRUE(tile.tooltip.isEmpty());
        EXPECT_EQ(tile.label, "Core 9");
    }
    // A tile keeps the last 24 values; of 0 to 39 these start at 40 - 24 = 16.
    std::vector<double> series(40);
    for (int i = 0; i < 40; ++i)
        series[static_cast<std::size_t>(i)] = i;
    const auto tile = OverviewModel::coreTile(CoreCPUSample{0, 1, 1, 98}, plain, {series}, ResolvedLanguage::pl);
    ASSERT_EQ(tile.spark.size(), 24U);
    EXPECT_EQ(tile.spark.front(), 16);
    EXPECT_EQ(tile.label, "Rdzeń 0");

    // Cores 0 and 1 are performance cores, 2 and 3 efficiency cores, so sample 3 below must get
    // the efficiency badge.
    std::vector<CoreTopologyEntry> topology;
    for (int i = 0; i < 4; ++i)
        topology.push_back(CoreTopologyEntry{i, i < 2 ? CoreTier::performance : CoreTier::efficiency,
                                             i < 2 ? "P-core" : "E-core", std::nullopt, std::nullopt});
    const HardwareInfo hybrid("x", 4, 4, 1 << 30, {}, topology, 0, 0, 0, "x86_64", Instant{});
    // The badge check means something only if the mixed tiers are recognised, so the test stops
    // here otherwise.
    ASSERT_TRUE(hybrid.hasHeterogeneousCores());
    const auto efficient = OverviewModel::coreTile(CoreCPUSample{3, 1, 1, 98}, hybrid, {}, ResolvedLanguage::en);
    EXPECT_EQ(efficient.badge, CoreTier::efficiency);
    EXPECT_TRUE(efficient.tooltip.startsWith("E-core · "));
}

TEST(OverviewModelTest, TopProcessBadges)
{
    ProcessEntry entry;
    entry.cpuPercentRaw = 150;
    entry.cpuPercentNormalized = 50;
    entry.memoryBytes = 3ULL << 30;
    // The fourth argument, the boolean, picks the raw or the normalized percentage. Raw 150 fills
    // 0.75 of the bar, a scale of 200, while normalized 50 fills 0.5, a scale of 100.
    const auto raw = OverviewModel::topProcessBadge(entry, OverviewModel::TopMode::cpu, false, 16ULL << 30, ResolvedLanguage::en);
    EXPECT_EQ(raw.text, "150.0%");
    EXPECT_EQ(raw.color, Theme::criticalCoral());
    EXPECT_DOUBLE_EQ(raw.ratio, 0.75);
    const auto normal = OverviewModel::topProcessBadge(entry, OverviewModel::TopMode::cpu, true, 16ULL << 30, ResolvedLanguage::pl);
    EXPECT_EQ(normal.text, "50,0%");
    EXPECT_DOUBLE_EQ(normal.ratio, 0.5);
    // The memory bar is full at an eighth of the total, 2 GiB of 16. So 3 GiB is capped at 1, and
    // 1 GiB below gives 0.5.
    const auto memory = OverviewModel::topProcessBadge(entry, OverviewModel::TopMode::memory, true, 16ULL << 30, ResolvedLanguage::en);
    EXPECT_DOUBLE_EQ(memory.ratio, 1) << "from 2 GiB up on 16 GiB";
    entry.memoryBytes = 1ULL << 30;
    EXPECT_DOUBLE_EQ(OverviewModel::topProcessBadge(entry, OverviewModel::TopMode::memory, true, 16ULL << 30,
                                                    ResolvedLanguage::en).ratio, 0.5);
    EXPECT_DOUBLE_EQ(OverviewModel::topProcessBadge(entry, OverviewModel::TopMode::memory, true, 0,
                                                    ResolvedLanguage::en).ratio, 1) << "a zero total never divides by 0";
}

}
}
