/*
 * Checks the texts and figures behind the system information page without creating a widget. Each
 * test builds records by hand, hands them to the SystemInfoModel functions and compares the exact
 * strings, tiles or widths that come back. The two builders describe one small Linux machine and
 * leave its optional parts out, so a test states just what it varies. Language and host kind are
 * plain arguments, and the tests share no mutable state, so they can run in any order.
 */
#include "app/Views/SystemInfo/SystemInfoModel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis {
namespace {

using namespace SystemInfoModel;
constexpr auto en = ResolvedLanguage::en;
constexpr auto pl = ResolvedLanguage::pl;

// Eight logical and four physical cores, 16 GB of memory and both L1 caches at zero. The L2 size
// is a parameter because zero stands for an unknown size and selects a fallback text.
HardwareInfo hardware(std::uint64_t l2 = 0)
{
    return HardwareInfo("Test CPU 8-Core", 8, 4, 16ULL << 30, {}, {}, 0, 0, l2, "x86_64", Instant{});
}

// Without a product name the model identifier "Box1,2" takes its place in the copied summary. The
// 4096 is the page size that the processor tiles show as "4 KB".
SystemProfile profile(std::optional<std::string> product = std::nullopt, std::optional<GPUInfo> gpu = std::nullopt,
                      std::optional<StorageVolumeInfo> storage = std::nullopt,
                      std::optional<BatteryInfo> battery = std::nullopt)
{
    return SystemProfile("box", "Box1,2", std::move(product), std::nullopt, "Debian GNU/Linux 12 (bookworm)", "12",
                         "Linux 6.1.0", 4096, std::move(gpu), std::move(storage), std::move(battery));
}

// Empty parts are kept by the split, so a stray or trailing line break would raise the line count
// that the tests check.
QStringList lines(const QString& text) { return text.split(QLatin1Char('\n')); }

// Five lines are fixed; a GPU and a storage record each add one after them, in that order.
TEST(SystemInfoModelTest, HardwareSummaryHasFiveToSevenLinesWithTheLanguagesLabels)
{
    // A known core count adds the brackets after the GPU name, and a missing one leaves the name
    // bare.
    const GPUInfo withCores("Radeon 780M", 12, false, 0, false);
    const GPUInfo withoutCores("llvmpipe", std::nullopt, false, 0, false);
    // The total comes first and the used size last; the summary line turns them round and shows
    // used before total, 600 of 1000 GB.
    const StorageVolumeInfo storage("Root (/)", 1000ULL << 30, 400ULL << 30, 600ULL << 30);

    const QString five = hardwareSummaryText(profile(), hardware(), false, en);
    EXPECT_EQ(five, "Orvantis — box\n"
                    "Model: Box1,2 (Box1,2)\n"
                    "Processor: Test CPU 8-Core (8 cores)\n"
                    "Memory: 16 GB\n"
                    "Linux: Debian GNU/Linux 12 (bookworm) (12) · Linux 6.1.0");
    EXPECT_FALSE(five.endsWith('\n'));

    // A product name replaces the first half of the model line, while the identifier stays in
    // brackets.
    const QString six = hardwareSummaryText(profile("ThinkPad X13", withCores), hardware(), false, pl);
    EXPECT_EQ(lines(six).size(), 6);
    EXPECT_EQ(lines(six)[1], "Model: ThinkPad X13 (Box1,2)");
    EXPECT_EQ(lines(six)[2], "Procesor: Test CPU 8-Core (8 rdzeni)");
    EXPECT_EQ(lines(six)[3], "Pamięć RAM: 16 GB");
    EXPECT_EQ(lines(six)[5], "GPU: Radeon 780M (12 rdzeni)");

    const QString seven = hardwareSummaryText(profile(std::nullopt, withoutCores, storage), hardware(), false, pl);
    ASSERT_EQ(lines(seven).size(), 7);
    EXPECT_EQ(lines(seven)[5], "GPU: llvmpipe");
    EXPECT_EQ(lines(seven)[6], "Dysk: 600,00 GB / 1000,00 GB");

    // With no GPU the storage line moves up to index 5. The host flag alone turns the system label
    // into "macOS"; the text after it still comes from the profile.
    const QString storageOnly = hardwareSummaryText(profile(std::nullopt, std::nullopt, storage), hardware(), true, en);
    ASSERT_EQ(lines(storageOnly).size(), 6);
    EXPECT_EQ(lines(storageOnly)[4], "macOS: Debian GNU/Linux 12 (bookworm) (12) · Linux 6.1.0");
    EXPECT_EQ(lines(storageOnly)[5], "Storage: 600.00 GB / 1000.00 GB");
}

// Each control character becomes one U+FFFD, so a field can neither start a new line of the
// summary nor carry a terminal sequence into it.
TEST(SystemInfoModelTest, HostileProfileTextsLeaveNoControlCharacterInTheCopy)
{
    // ESC [201~ marks the end of a bracketed paste in a terminal, which is why the escape
    // character must not survive the copy.
    SystemProfile hostile = profile("Evil\x1b[201~Box");
    hostile.computerName = "host\r\nrm -rf ~\x07";
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, the 3 and the 1 would join the 9b.
    hostile.osVersion = "OS\xc2\x9b" "31m"; // C1 CSI
    hostile.gpu = GPUInfo("GPU\tname", std::nullopt, false, 0, false);
    HardwareInfo cpu = hardware();
    cpu.cpuBrand = "<b>CPU</b>\x7f";
    const QString text = hardwareSummaryText(hostile, cpu, false, en);
    const QStringList split = lines(text);
    // Five fixed lines and the GPU. The line break inside the computer name has not added a
    // seventh.
    ASSERT_EQ(split.size(), 6);
    // Other_Control covers the C0 range, DEL and the C1 range. The line feeds left out here are
    // the separators that the summary itself puts in.
    for (const QChar c : text) {
        if (c != QLatin1Char('\n')) {
            EXPECT_NE(c.category(), QChar::Other_Control) << int(c.unicode());
        }
    }
    // CR and LF are replaced one by one, hence two marks in a row between "host" and "rm".
    EXPECT_EQ(split[0], QStringLiteral("Orvantis — host\uFFFD\uFFFDrm -rf ~\uFFFD"));
    EXPECT_EQ(split[1], QStringLiteral("Model: Evil\uFFFD[201~Box (Box1,2)"));
    // Everything but the control characters stays exact, markup included.
    EXPECT_EQ(split[2], QStringLiteral("Processor: <b>CPU</b>\uFFFD (8 cores)"));
    EXPECT_EQ(split[5], QStringLiteral("GPU: GPU\uFFFDname"));
}

// The symbol depends on whether the profile has a battery, not on the model name. The summary
// starts with the product name if there is one and, unlike the copied text, does not fall back to
// the model identifier.
TEST(SystemInfoModelTest, HeroFollowsTheHostKind)
{
    const BatteryInfo battery(80, false, false, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(heroSymbol(profile()), "desktopcomputer");
    EXPECT_EQ(heroSymbol(profile(std::nullopt, std::nullopt, std::nullopt, battery)), "laptopcomputer");
    EXPECT_EQ(heroSummary(profile(), hardware(), false, en), "Test CPU 8-Core · 16 GB System RAM");
    // The host flag also picks the word for memory: unified on an Apple host, plain RAM elsewhere.
    EXPECT_EQ(heroSummary(profile("MacBook Pro"), hardware(), true, pl),
              "MacBook Pro · Test CPU 8-Core · 16 GB Pamięć zunifikowana");
    EXPECT_EQ(heroSummary(profile(), hardware(), false, pl), "Test CPU 8-Core · 16 GB Pamięć RAM");
    // The hero line puts the system family in front for an Apple host only and ends with the
    // kernel. The subtitle below names the family for both kinds of host and leaves the kernel
    // out.
    EXPECT_EQ(heroSystemLine(profile(), false), "Debian GNU/Linux 12 (bookworm) (12) · Linux 6.1.0");
    SystemProfile mac = profile();
    mac.osVersion = "macOS 14.5";
    mac.osBuild = "23F79";
    mac.kernelVersion = "Darwin 23.5.0";
    EXPECT_EQ(heroSystemLine(mac, true), "macOS macOS 14.5 (23F79) · Darwin 23.5.0");
    EXPECT_EQ(systemSubtitle(mac, true), "macOS macOS 14.5 (23F79)");
    EXPECT_EQ(systemSubtitle(profile(), false), "Linux Debian GNU/Linux 12 (bookworm) (12)");
    EXPECT_EQ(systemTiles(mac, hardware(), Instant{}, std::nullopt, true, en)[0].title, "macOS Version");
    EXPECT_EQ(systemTiles(profile(), hardware(), Instant{}, std::nullopt, false, pl)[0].title, "System Linux");
}

// Seven tiles are fixed and a target type appends an eighth, so the indices of the first seven
// hold with or without it.
TEST(SystemInfoModelTest, ProcessorTilesCacheFallbacksAndTheOptionalTarget)
{
    const std::vector<Tile> linux = processorTiles(hardware(), profile(), false, en);
    ASSERT_EQ(linux.size(), 7u);
    EXPECT_EQ(linux[2], (Tile{"Physical / Logical", "4 / 8"}));
    EXPECT_EQ(linux[4], (Tile{"Page Size", "4 KB"}));
    EXPECT_EQ(linux[5], (Tile{"L1 Cache (I / D)", "0 B / 0 B"}));
    // An L2 size of zero gives a dash on Linux but the word for unified on an Apple host. A known
    // size, 1 << 20 bytes below, is shown as "1.0 MB".
    EXPECT_EQ(linux[6], (Tile{"L2 Cache", "—"}));
    EXPECT_EQ(processorTiles(hardware(), profile(), true, pl)[6], (Tile{"Cache L2", "Zunifikowana"}));
    EXPECT_EQ(processorTiles(hardware(1 << 20), profile(), false, en)[6].value, "1.0 MB");
    SystemProfile board = profile();
    board.targetType = "rk3588";
    const std::vector<Tile> eight = processorTiles(hardware(), board, false, pl);
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight[7], (Tile{"Platforma", "rk3588"}));
}

// The profile's record decides whether there are tiles at all. A live sample replaces the model
// name and the memory size, while the core count and ray tracing still come from the record.
TEST(SystemInfoModelTest, GraphicsRecordAndSampleCombinations)
{
    GPUSnapshot sample;
    sample.modelName = "AMD Radeon RX 7800 XT";
    sample.recommendedMaxMemoryBytes = 16ULL << 30;
    // No core count and zero memory: both must come out as dashes and not as "0".
    const GPUInfo record("Navi 32", std::nullopt, false, 0, false);
    const GPUInfo full("Navi 32", 60, false, 8ULL << 30, true);
    struct Case {
        std::optional<GPUInfo> record;
        std::optional<GPUSnapshot> sample;
        bool apple;
        const char* subtitle;
        std::vector<Tile> tiles;
    };
    // A sample without a record still names the GPU in the subtitle but yields no tiles. In the
    // last row the sample's 16 GB wins over the record's 8 GB, and the 60 cores stay.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, "No GPU detected", {}},
        {std::nullopt, std::nullopt, true, "Apple GPU", {}},
        {std::nullopt, sample, false, "AMD Radeon RX 7800 XT", {}},
        {record, std::nullopt, false, "Navi 32",
         {{"GPU", "Navi 32"}, {"GPU Cores", "—"}, {"Total VRAM", "—"}, {"Ray Tracing", "No"}}},
        {full, std::nullopt, true, "Navi 32",
         {{"GPU", "Navi 32"}, {"GPU Cores", "60"}, {"Metal Max Working Set", "8.0 GB"}, {"Ray Tracing", "Hardware"}}},
        {full, sample, false, "AMD Radeon RX 7800 XT",
         {{"GPU", "AMD Radeon RX 7800 XT"}, {"GPU Cores", "60"}, {"Total VRAM", "16.0 GB"}, {"Ray Tracing", "Hardware"}}},
    };
    for (const Case& item : cases) {
        const SystemProfile shown = profile(std::nullopt, item.record);
        EXPECT_EQ(graphicsSubtitle(shown, item.sample, item.apple, en), item.subtitle);
        // The subtitle is added to the message so that a failure tells which row of the table it
        // belongs to.
        EXPECT_EQ(graphicsTiles(shown, item.sample, item.apple, en), item.tiles) << item.subtitle;
    }
    EXPECT_EQ(graphicsSubtitle(profile(), std::nullopt, false, pl), "Brak wykrytego GPU");
}

// Pixels are computed from the exact point size and then rounded, not from the rounded points.
TEST(SystemInfoModelTest, DisplayRowsRoundHalvesAwayFromZeroAndNameUnnamedScreens)
{
    const DisplayRow retina = displayRow({QString(), 2, QSizeF(1512, 982), 120}, 0, en);
    EXPECT_EQ(retina, (DisplayRow{"Display 1", "Scale 2x HiDPI · 120 Hz", "3024 × 1964 px", "1512 × 982 pt"}));
    // 1280.5 points at 1.5 give 1920.75, shown as 1921 pixels; starting from the rounded 1281
    // would give 1922. The points 1280.5 and 719.5 themselves round up to 1281 and 720.
    const DisplayRow odd = displayRow({"DELL U2723QE", 1.5, QSizeF(1280.5, 719.5), 59.94}, 3, pl);
    EXPECT_EQ(odd, (DisplayRow{"DELL U2723QE", "Skala 1x HiDPI · 60 Hz", "1921 × 1079 px", "1281 × 720 pt"}));
    // The index passed in starts at zero and the name shown at one, so index 1 is "Ekran 2".
    EXPECT_EQ(displayRow({QString(), 1, QSizeF(800, 800), 60}, 1, pl).name, "Ekran 2");
    EXPECT_EQ(displaysHeading(2, en), "Connected Displays (2)");
}

// The fill is the used share of the track, held between 8 and the full width: 500 of 1000 on a
// track of 200 gives 100. A total of zero counts as 0% and is not divided by.
TEST(SystemInfoModelTest, StorageBarAndPercentageAtTheLimits)
{
    struct Case {
        std::uint64_t total, used;
        double fill; // on a 200-wide track
        const char* used_text;
    };
    // Units step at 1024, so 1000 stays in bytes while 4000 / 1024 = 3.9 is shown as "4 KB". Used
    // beyond the total stops at 100% and at the full track.
    const Case cases[] = {
        {0, 0, 8, "0 B (0%)"},
        {1000, 0, 8, "0 B (0%)"},
        {1000, 500, 100, "500 B (50%)"},
        {1000, 1000, 200, "1000 B (100%)"},
        {1000, 4000, 200, "4 KB (100%)"},
    };
    for (const Case& item : cases) {
        const StorageVolumeInfo storage("Root (/)", item.total, 0, item.used);
        EXPECT_DOUBLE_EQ(storageFillWidth(storage, 200), item.fill) << item.total << " " << item.used;
        EXPECT_EQ(storageTiles(storage, en)[1].value, item.used_text);
    }
    // With no storage record the name of the volume comes from the host kind alone.
    EXPECT_EQ(storageSubtitle(profile(), false), "Root (/)");
    EXPECT_EQ(storageSubtitle(profile(), true), "Macintosh HD");
}

// Charging is tested before plugged in, so a battery that charges says so whatever the other flag
// holds.
TEST(SystemInfoModelTest, BatteryStatusPrecedenceAndMissingFacts)
{
    struct Case {
        bool charging, plugged;
        const char* english;
        const char* polish;
    };
    const Case cases[] = {
        {true, true, "Charging", "Ładowanie"},
        {true, false, "Charging", "Ładowanie"},
        {false, true, "AC Power", "Zasilacz AC"},
        {false, false, "On Battery", "Praca na baterii"},
    };
    for (const Case& item : cases) {
        const BatteryInfo battery(57, item.charging, item.plugged, std::nullopt, std::nullopt, 90);
        EXPECT_EQ(batteryStatusText(battery, en), item.english);
        EXPECT_EQ(batteryStatusText(battery, pl), item.polish);
    }
    // Missing cycles and health keep their tiles and show dashes, so the grid has three tiles
    // either way.
    const BatteryInfo bare(57, false, false, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(batteryTiles(bare, en),
              (std::vector<Tile>{{"Battery", "57% · On Battery"}, {"Cycle Count", "—"}, {"Battery Health", "—"}}));
    const BatteryInfo known(100, false, true, 312, 91, std::nullopt);
    EXPECT_EQ(batteryTiles(known, pl),
              (std::vector<Tile>{{"Bateria", "100% · Zasilacz AC"}, {"Cykle ładowania", "312"}, {"Kondycja baterii", "91%"}}));
}

// The CPU tile rounds to whole degrees, 45.4 to 45 and 61.6 to 62, while the SSD tile keeps one
// decimal, 41.26 as 41.3.
TEST(SystemInfoModelTest, ThermalSummaryAndFanSpeeds)
{
    EXPECT_EQ(thermalSummaryTiles(std::nullopt, std::nullopt, en),
              (std::vector<Tile>{{"CPU (Avg / Max)", "—"}, {"GPU", "—"}, {"SSD (NVMe)", "—"}, {"Battery", "—"}}));
    // A SMART record is enough for the SSD tile; no thermal snapshot is needed.
    NVMeSMARTInfo smart;
    smart.temperatureCelsius = 41.26;
    EXPECT_EQ(thermalSummaryTiles(std::nullopt, smart, pl)[2].value, "41,3 °C");

    ThermalSnapshot snapshot;
    snapshot.cpuAverageCelsius = 45.4;
    snapshot.cpuMaxCelsius = 61.6;
    snapshot.ssdCelsius = 30;
    EXPECT_EQ(thermalSummaryTiles(snapshot, std::nullopt, en)[0].value, "45 °C / 62 °C");
    EXPECT_EQ(thermalSummaryTiles(snapshot, std::nullopt, en)[2].value, "30.0 °C");
    // The SMART record wins over the snapshot's SSD value.
    EXPECT_EQ(thermalSummaryTiles(snapshot, smart, en)[2].value, "41.3 °C");
    // The average is still shown when the maximum is missing.
    snapshot.cpuMaxCelsius.reset();
    EXPECT_EQ(thermalSummaryTiles(snapshot, std::nullopt, en)[0].value, "45 °C / ");

    EXPECT_EQ(sensorsSubtitle(std::nullopt, en), "Linux Thermal State: —");
    EXPECT_EQ(sensorsSubtitle(ThermalState::fair, pl), "Stan termiczny Linux: Lekko podwyższony");

    // A default reading has the id 0, and the title counts from one.
    FanReading first;
    EXPECT_EQ(fanTitle(first, en), "Fan #1");
    EXPECT_EQ(fanTitle(first, pl), "Wentylator #1");
    EXPECT_EQ(fanSpeedText(1234.5), "1235 RPM");
    // Values that are not finite have no whole number to show, so they give a dash. Finite ones
    // beyond the 64-bit range stop at its limits, since converting them directly would be
    // undefined.
    EXPECT_EQ(fanSpeedText(std::nan("")), "—");
    EXPECT_EQ(fanSpeedText(std::numeric_limits<double>::infinity()), "—");
    EXPECT_EQ(fanSpeedText(1e300), "9223372036854775807 RPM");
    EXPECT_EQ(fanSpeedText(-1e300), "-9223372036854775808 RPM");
}

// The licence at index 2 is the one value that is translated; the other three must be identical in
// both languages.
TEST(SystemInfoModelTest, AboutFactsChangeOnlyTheirLanguageTexts)
{
    const std::vector<Tile> english = aboutTiles(en);
    const std::vector<Tile> polish = aboutTiles(pl);
    ASSERT_EQ(english.size(), 4u);
    EXPECT_EQ(english[1], (Tile{"Bundle ID", "vexmoor.Orvantis"}));
    EXPECT_EQ(english[2], (Tile{"License", "Proprietary"}));
    EXPECT_EQ(polish[2], (Tile{"Licencja", "Własnościowa"}));
    EXPECT_EQ(english[0].value, creditLine());
    for (std::size_t i : {0u, 1u, 3u})
        EXPECT_EQ(english[i].value, polish[i].value);
    EXPECT_TRUE(creditLine().contains(QStringLiteral(" — ")));
    EXPECT_EQ(wordmark(), "<Ostrel/>");
}

}
}
