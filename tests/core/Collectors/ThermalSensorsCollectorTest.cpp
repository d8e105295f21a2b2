/*
 * Checks how temperature records, fan records, a battery gauge value and a stored SSD temperature
 * are merged into one ThermalSnapshot with averages, a sorted sensor list and a thermal state.
 * Most tests call fromReadings() with hand-made records, mostly through the small helpers below.
 * The later ones write or use a folder tree laid out like /sys, so that
 * readBatteryTemperatureCelsius() and sample() parse real text files.
 */
#include "core/Collectors/ThermalSensorsCollector.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace orvantis;
using orvantis::test::fixturePath;

namespace
{

// The record starts zeroed and the last byte of the key is not written, so the key ends in a zero
// even when a longer one is cut off.
OrvantisSMCSensor sensor(const char* key, double celsius)
{
    OrvantisSMCSensor record {};
    std::strncpy(record.key, key, sizeof record.key - 1);
    record.celsius = celsius;
    return record;
}

std::vector<std::string> ids(const ThermalSnapshot& snapshot)
{
    std::vector<std::string> result;
    for (const auto& reading : snapshot.sensors)
        result.push_back(reading.id);
    return result;
}

// Leaves out the fans and uses a fixed time, so tests name just the temperatures they are about.
ThermalSnapshot fromSensors(const std::vector<OrvantisSMCSensor>& sensors, std::optional<double> battery = {},
    std::optional<double> cachedSSD = {})
{
    return ThermalSensorsCollector::fromReadings(sensors, {}, battery, cachedSSD, Instant {});
}

}

TEST(ThermalSensorsCollector, KeyClassificationByFirstTwoCharacters)
{
    struct Case {
        const char* key;
        SensorCategory category;
        const char* label;
    };
    // Case matters: "Tc" is a CPU core while "TC" goes to the SoC group. That group also takes
    // what fits nowhere else, even the one-character key "T".
    const std::vector<Case> cases {
        { "Tp09", SensorCategory::cpu, "CPU Core (Tp09)" },
        { "Tc0a", SensorCategory::cpu, "CPU Core (Tc0a)" },
        { "Te05", SensorCategory::cpu, "CPU Core (Te05)" },
        { "Tp0101", SensorCategory::cpu, "CPU Core (Tp0101)" },
        { "Tg0f", SensorCategory::gpu, "GPU Die (Tg0f)" },
        { "TN0n", SensorCategory::ssd, "SSD / NAND (TN0n)" },
        { "TB0T", SensorCategory::battery, "Battery (TB0T)" },
        { "Ts0P", SensorCategory::enclosure, "Chassis / Airflow (Ts0P)" },
        { "TW0P", SensorCategory::enclosure, "Chassis / Airflow (TW0P)" },
        { "TH0x", SensorCategory::enclosure, "Chassis / Airflow (TH0x)" },
        { "Ta0P", SensorCategory::enclosure, "Chassis / Airflow (Ta0P)" },
        { "TC0P", SensorCategory::soc, "SoC / PMU (TC0P)" },
        { "TZ0001", SensorCategory::soc, "SoC / PMU (TZ0001)" },
        { "T", SensorCategory::soc, "SoC / PMU (T)" },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.key);
        const auto [category, label] = ThermalSensorsCollector::classifySMCKey(item.key);
        EXPECT_EQ(category, item.category);
        EXPECT_EQ(label, item.label);
    }
}

TEST(ThermalSensorsCollector, AveragesMaximumAndHottestFirstWithinCategory)
{
    // The CPU average is (50 + 70) / 2 = 60. Sorting goes by category first, so Tp01 at 50 stands
    // before the GPU at 60. The hottest CPU value, 70, makes the state fair, although the average
    // alone would be nominal.
    const auto snapshot = fromSensors({ sensor("Tp01", 50), sensor("Tg0f", 60), sensor("Tp05", 70) });
    EXPECT_EQ(snapshot.cpuAverageCelsius, 60);
    EXPECT_EQ(snapshot.cpuMaxCelsius, 70);
    EXPECT_EQ(snapshot.gpuAverageCelsius, 60);
    EXPECT_EQ(ids(snapshot), (std::vector<std::string> { "smc-Tp05", "smc-Tp01", "smc-Tg0f" }));
    EXPECT_EQ(snapshot.sensors[0].label, "CPU Core (Tp05)");
    EXPECT_EQ(snapshot.thermalState, ThermalState::fair);

    // Categories by their raw word: battery, cpu, enclosure, gpu, soc, ssd; equal values keep their order.
    const auto mixed = fromSensors({ sensor("TZ01", 40), sensor("TN01", 30), sensor("Ts01", 30),
        sensor("TB01", 30), sensor("TZ02", 40), sensor("Tg01", 30) });
    EXPECT_EQ(ids(mixed),
        (std::vector<std::string> {
            "smc-TB01", "smc-Ts01", "smc-Tg01", "smc-TZ01", "smc-TZ02", "smc-TN01" }));
    // Without CPU sensors the values are absent, not 0, which could pass for a real temperature.
    EXPECT_FALSE(mixed.cpuAverageCelsius);
    EXPECT_FALSE(mixed.cpuMaxCelsius);
}

TEST(ThermalSensorsCollector, ThermalStateFromHottestCPUThenGPU)
{
    struct Case {
        std::optional<double> cpu;
        std::optional<double> gpu;
        ThermalState state;
    };
    // The CPU limits belong to the higher state: 68 is fair, 80 serious and 92 critical. The GPU
    // is consulted only when there is no CPU value, so 67.9 with a GPU at 99 stays nominal.
    const std::vector<Case> cases { { std::nullopt, std::nullopt, ThermalState::nominal },
        { 67.9, 99, ThermalState::nominal }, { 68, std::nullopt, ThermalState::fair },
        { 79.99, std::nullopt, ThermalState::fair }, { 80, std::nullopt, ThermalState::serious },
        { 92, std::nullopt, ThermalState::critical }, { std::nullopt, 70, ThermalState::fair },
        { std::nullopt, 95, ThermalState::critical } };
    for (const Case& item : cases)
        EXPECT_EQ(ThermalSensorsCollector::thermalStateFor(item.cpu, item.gpu), item.state);
    EXPECT_EQ(fromSensors({ sensor("Tp01", 52), sensor("TZ01", 99) }).thermalState, ThermalState::nominal)
        << "only CPU readings count while there are any";
    EXPECT_EQ(fromSensors({ sensor("Tg01", 85) }).thermalState, ThermalState::serious);
}

TEST(ThermalSensorsCollector, CachedSSDTemperatureBounds)
{
    struct Case {
        double cached;
        bool listed;
    };
    // Both bounds are excluded: 5 and 120 are refused, 5.1 and 119.9 accepted. NaN compares false
    // with either bound and has to be refused too.
    for (const Case item : { Case { 5, false }, Case { 120, false }, Case { 5.1, true }, Case { 119.9, true },
             Case { std::numeric_limits<double>::quiet_NaN(), false } }) {
        SCOPED_TRACE(item.cached);
        const auto snapshot = fromSensors({}, std::nullopt, item.cached);
        EXPECT_EQ(ids(snapshot).size(), item.listed ? 1U : 0U);
        EXPECT_EQ(snapshot.ssdCelsius.has_value(), item.listed);
        if (item.listed) {
            EXPECT_EQ(snapshot.sensors[0].label, "NVMe SSD (SMART)");
            EXPECT_EQ(snapshot.sensors[0].id, "nvme-smart-ssd");
        }
    }
    // A reading from a sensor takes precedence for ssdCelsius even when the stored value is
    // higher. Both are still listed, hottest first, so the stored 45 leads.
    const auto both = fromSensors({ sensor("TN0n", 40) }, std::nullopt, 45);
    EXPECT_EQ(both.ssdCelsius, 40);
    EXPECT_EQ(ids(both), (std::vector<std::string> { "nvme-smart-ssd", "smc-TN0n" }));
}

TEST(ThermalSensorsCollector, BatteryGaugeAndBatteryKey)
{
    // The list shows the battery once, through its key, but batteryCelsius takes the gauge's 29.5
    // over the key's 31. The key's value is used when there is no gauge, as the last check shows.
    const auto withKey = fromSensors({ sensor("TB0T", 31) }, 29.5);
    EXPECT_EQ(ids(withKey), (std::vector<std::string> { "smc-TB0T" }));
    EXPECT_EQ(withKey.batteryCelsius, 29.5);

    const auto gaugeOnly = fromSensors({}, 29.5);
    ASSERT_EQ(gaugeOnly.sensors.size(), 1U);
    EXPECT_EQ(gaugeOnly.sensors[0].id, "iokit-battery");
    EXPECT_EQ(gaugeOnly.sensors[0].label, "Battery (SmartBattery)");
    EXPECT_EQ(gaugeOnly.sensors[0].category, SensorCategory::battery);

    EXPECT_EQ(fromSensors({ sensor("TB0T", 31) }).batteryCelsius, 31);
}

TEST(ThermalSensorsCollector, FanRecordsAreMadeSane)
{
    // The values are number, speed, minimum and maximum. In the first record the speed -5 is
    // raised to 0 and the maximum 0 is lifted to the minimum 2000. The second is consistent and
    // passes unchanged, including its number 3.
    const std::vector<OrvantisSMCFan> fans { { 0, -5, 2000, 0 }, { 3, 1200, 800, 6000 } };
    const auto snapshot
        = ThermalSensorsCollector::fromReadings({}, fans, std::nullopt, std::nullopt, Instant {});
    ASSERT_EQ(snapshot.fans.size(), 2U);
    EXPECT_EQ(snapshot.fans[0], (FanReading { 0, 0, 2000, 2000 }));
    EXPECT_EQ(snapshot.fans[1], (FanReading { 3, 1200, 800, 6000 }));
}

TEST(ThermalSensorsCollector, BrokenRecordsAreSkipped)
{
    OrvantisSMCSensor unterminated {};
    // Fills the whole key with no closing zero, so reading must stop at the end of the array; the
    // id below has exactly its eight characters.
    std::memset(unterminated.key, 'T', sizeof unterminated.key);
    unterminated.celsius = 40;
    OrvantisSMCSensor badUTF8 = sensor("Tp\xff", 41);
    const auto snapshot
        = fromSensors({ sensor("", 40), sensor("Tp01", std::nan("")), unterminated, badUTF8 });
    // The empty key and the NaN value are dropped. The invalid byte is replaced by U+FFFD and the
    // record kept; its "Tp" makes it a CPU sensor, which sorts before the SoC group of the other.
    ASSERT_EQ(snapshot.sensors.size(), 2U);
    EXPECT_EQ(snapshot.sensors[0].id, "smc-Tp\xEF\xBF\xBD");
    EXPECT_EQ(snapshot.sensors[1].id, "smc-TTTTTTTT");
}

TEST(ThermalSensorsCollector, BatteryGaugeInTenthsOfADegree)
{
    struct Case {
        const char* type;
        const char* temp;
        std::optional<double> celsius;
    };
    // The text is a whole number of tenths, so "295" is 29.5 degrees. Both limits are included,
    // "100" for 10 and "750" for 75 degrees. A decimal point, a negative value or a supply of
    // another type gives no temperature.
    const std::vector<Case> cases { { "Battery", "295", 29.5 }, { "Battery", "100", 10 },
        { "Battery", "750", 75 }, { "Battery", "95", std::nullopt }, { "Battery", "751", std::nullopt },
        { "Battery", "-20", std::nullopt }, { "Battery", "29.5", std::nullopt },
        { "Mains", "295", std::nullopt } };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.type) + " " + item.temp);
        // A new folder per case keeps files of the previous case out of the result.
        orvantis::test::TemporaryFolder tree;
        tree.write("sys/class/power_supply/BAT0/type", std::string(item.type) + "\n");
        tree.write("sys/class/power_supply/BAT0/temp", std::string(item.temp) + "\n");
        EXPECT_EQ(ThermalSensorsCollector::readBatteryTemperatureCelsius(tree.path()), item.celsius);
    }
}

TEST(ThermalSensorsCollector, RecordedMachinesUnderAPolishLocale)
{
    // Polish writes decimals with a comma, so number parsing that follows the locale would misread
    // the files. All samples are taken first and the C locale is restored before the checks, so an
    // assertion that returns early cannot leave the locale set for later tests.
    ASSERT_TRUE(orvantis::test::switchToPolishLocale());
    const auto intel = ThermalSensorsCollector::sample(std::nullopt, fixturePath("sensors-intel-laptop"));
    const auto amd = ThermalSensorsCollector::sample(41.5, fixturePath("sensors-amd-desktop"));
    const auto arm = ThermalSensorsCollector::sample(std::nullopt, fixturePath("sensors-arm-board"));
    const auto none = ThermalSensorsCollector::sample(std::nullopt, fixturePath("no-such-tree"));
    orvantis::test::restoreCLocale();

    // The categories follow their raw words, with the battery first and the SSDs last. Within the
    // CPU group the values run 52, 51, 49, 48, which is why Tp0103 stands before Tp0102.
    EXPECT_EQ(ids(intel),
        (std::vector<std::string> { "iokit-battery", "smc-Tp0101", "smc-Tp0103", "smc-Tp0102", "smc-Tp0110",
            "smc-TZ0301", "smc-TZ0001", "smc-TN0201", "smc-TN0202" }));
    EXPECT_EQ(intel.cpuMaxCelsius, 52);
    EXPECT_DOUBLE_EQ(*intel.cpuAverageCelsius, (52 + 49 + 51 + 48) / 4.0)
        << "the package counts once, not again as the x86_pkg_temp zone";
    EXPECT_EQ(intel.batteryCelsius, 29.5);
    EXPECT_EQ(intel.ssdCelsius, 35.85);
    EXPECT_FALSE(intel.gpuAverageCelsius);
    EXPECT_EQ(intel.thermalState, ThermalState::nominal);
    ASSERT_EQ(intel.fans.size(), 1U);
    EXPECT_EQ(intel.fans[0], (FanReading { 0, 2690, 0, 5000 }));

    EXPECT_DOUBLE_EQ(*amd.gpuAverageCelsius, (38 + 40 + 44) / 3.0);
    EXPECT_EQ(amd.cpuMaxCelsius, 45.25);
    EXPECT_EQ(amd.ssdCelsius, 41.85) << "the chip's reading wins over the health log's";
    // The health log's 41.5 is still listed. It is below the chip's 41.85, so it comes last in the
    // last category.
    EXPECT_EQ(amd.sensors.back().id, "nvme-smart-ssd");
    EXPECT_EQ(amd.fans.size(), 4U);
    EXPECT_EQ(amd.fans[0], (FanReading { 0, 0, 0, 3300 }));
    // Fan numbers may have gaps: the fourth entry carries number 4, not 3.
    EXPECT_EQ(amd.fans[3], (FanReading { 4, 7200, 300, 7200 }));

    EXPECT_EQ(ids(arm), (std::vector<std::string> { "smc-Tp0001", "smc-Tg0101", "smc-TZ0201" }));
    EXPECT_EQ(arm.cpuMaxCelsius, 48.312);

    // A folder that does not exist gives an empty snapshot in the nominal state, not an error.
    EXPECT_TRUE(none.sensors.empty());
    EXPECT_TRUE(none.fans.empty());
    EXPECT_EQ(none.thermalState, ThermalState::nominal);
    EXPECT_FALSE(none.batteryCelsius);
}
