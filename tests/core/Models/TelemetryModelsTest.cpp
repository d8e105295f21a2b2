/*
 * Checks the values that telemetry records derive from their raw fields, such as percentages, used
 * bytes, remaining health and port identity. Many cases feed in awkward input, like NaN, a zero
 * total or more free space than capacity, and expect a bounded number in return. The last tests
 * cover the words and titles of two enums and the equality of snapshots.
 */
#include "core/Models/TelemetryModels.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace orvantis;

TEST(TelemetryModels, CoreTotalIsLimitedToPercentRange)
{
    // The total adds the second and third values: 70 + 45 = 115, limited to 100. The fourth is not
    // counted, as the next line shows with 100 there and a total of 0.
    EXPECT_EQ((CoreCPUSample { 0, 70, 45, 0 }.totalPercent()), 100);
    EXPECT_EQ((CoreCPUSample { 0, 0, 0, 100 }.totalPercent()), 0);
    // One NaN share makes the whole sum NaN, which counts as 0; the valid 10 is not reported on
    // its own.
    EXPECT_EQ((CoreCPUSample { 0, std::nan(""), 10, 0 }.totalPercent()), 0);
    EXPECT_EQ((CoreCPUSample { 0, 12.5, 7.5, 80 }.totalPercent()), 20);
}

TEST(TelemetryModels, MemoryUsedPercent)
{
    // A fresh snapshot has no total, and that must give 0, not a division by zero.
    MemorySnapshot empty;
    EXPECT_EQ(empty.usedPercent(), 0);
    MemorySnapshot full;
    full.totalBytes = 1024;
    full.usedBytes = 1024;
    EXPECT_EQ(full.usedPercent(), 100);
    full.usedBytes = 256;
    EXPECT_EQ(full.usedPercent(), 25);
}

TEST(TelemetryModels, VolumeDerivedValues)
{
    // 150 free of 100 would wrap the unsigned subtraction, so used stops at 0.
    VolumeInfo overfull { "/", "Root", "/", 100, 150, 0, true };
    EXPECT_EQ(overfull.usedBytes(), 0u);
    EXPECT_EQ(overfull.usedPercent(), 0);
    VolumeInfo zero { "/z", "Z", "/z", 0, 0, 0, false };
    EXPECT_EQ(zero.usedPercent(), 0);
    VolumeInfo half { "/h", "H", "/h", 200, 50, 0, true };
    EXPECT_EQ(half.usedBytes(), 150u);
    EXPECT_EQ(half.usedPercent(), 75);
}

TEST(TelemetryModels, HealthRemainingIsBounded)
{
    struct Case {
        int used;
        int remaining;
    };
    // 100 minus the smallest int overflows an int, so the limit has to apply before the
    // subtraction or in a wider type.
    for (auto [used, remaining] : { Case { 120, 0 }, Case { -5, 100 }, Case { 3, 97 },
             Case { std::numeric_limits<int>::min(), 100 } }) {
        NVMeSMARTInfo info;
        info.percentageUsed = used;
        EXPECT_EQ(info.healthRemainingPercent(), remaining) << used;
    }
}

TEST(TelemetryModels, FanSpeedPercent)
{
    struct Case {
        double minRPM, maxRPM, current, expected;
    };
    const double nan = std::nan("");
    // The usual case is (3500 - 1000) / 5000 = 50 percent. The span counts as at least 1 RPM, so
    // 0.25 above a minimum with a span of 0.5 gives 25, not 50. Without a usable range, because
    // the limits are equal or NaN, a turning fan gives 20 and a still one 0.
    for (const auto& c : { Case { 1200, 1200, 1500, 20 }, Case { 1200, 1200, 0, 0 }, Case { 1000, 6000, 3500, 50 },
             Case { 1000, 6000, 500, 0 }, Case { 1000, 6000, 7000, 100 }, Case { 1000, 1000.5, 1000.25, 25 },
             Case { nan, 6000, 3000, 20 }, Case { 1000, nan, 0, 0 } }) {
        // The reading takes the current speed before the limits, unlike Case, where it comes
        // third.
        FanReading fan { 0, c.current, c.minRPM, c.maxRPM };
        EXPECT_DOUBLE_EQ(fan.speedPercent(), c.expected) << c.minRPM << " " << c.maxRPM << " " << c.current;
    }
}

TEST(TelemetryModels, ListeningPortIdentity)
{
    ListeningPortEntry v6(812, 8080, true, true, "::", "node", "/usr/bin/node", false);
    EXPECT_EQ(v6.id, "812-tcp-::-8080");
    EXPECT_EQ(v6.protocolLabel(), "TCP");
    ListeningPortEntry v4(812, 8080, true, false, "::", "other", "", true);
    // The id is built from process id, protocol, address and port. The IPv6 flag, the name, the
    // path and the last flag differ here and must not change it.
    EXPECT_EQ(v4.id, v6.id);
    ListeningPortEntry udp(1, 53, false, false, "127.0.0.53", "resolved", "", false);
    EXPECT_EQ(udp.id, "1-udp-127.0.0.53-53");
    EXPECT_EQ(udp.protocolLabel(), "UDP");
}

TEST(TelemetryModels, PressureLevelWordsAndTexts)
{
    // The raw word is the Polish one, so neither an English word nor the enumerator's name parses.
    EXPECT_EQ(fromRawValue<MemoryPressureLevel>("Podwyższone"), MemoryPressureLevel::warning);
    EXPECT_FALSE(fromRawValue<MemoryPressureLevel>("Elevated"));
    EXPECT_FALSE(fromRawValue<MemoryPressureLevel>("warning"));
    EXPECT_EQ(localizedTitle(MemoryPressureLevel::critical, ResolvedLanguage::en), "Critical");
    EXPECT_EQ(localizedTitle(MemoryPressureLevel::normal, ResolvedLanguage::pl), "Niskie");
    // Polish is the default language when none is passed.
    EXPECT_EQ(explanation(MemoryPressureLevel::warning),
        "System aktywnie kompresuje pamięć i zaczyna korzystać ze Swapu.");
    EXPECT_EQ(explanation(MemoryPressureLevel::warning, ResolvedLanguage::en),
        "The system is actively compressing memory and beginning to use Swap.");
}

TEST(TelemetryModels, SensorCategoryWordsAndTitles)
{
    EXPECT_EQ(allSensorCategories.size(), 6u);
    for (auto category : allSensorCategories) {
        // The round trip also fails if two categories share a word, since the parser can return
        // just one of them.
        EXPECT_EQ(fromRawValue<SensorCategory>(rawValue(category)), category);
    }
    EXPECT_FALSE(fromRawValue<SensorCategory>("CPU"));
    EXPECT_EQ(localizedTitle(SensorCategory::battery, ResolvedLanguage::pl), "Bateria");
    EXPECT_EQ(localizedTitle(SensorCategory::enclosure, ResolvedLanguage::en), "Enclosure");
    EXPECT_EQ(localizedTitle(SensorCategory::soc, ResolvedLanguage::pl), "SoC / PMU");
}

TEST(TelemetryModels, EqualityCoversTimestampAndNaN)
{
    CPUSnapshot a;
    a.timestamp = Instant(std::chrono::seconds(100));
    CPUSnapshot b = a;
    EXPECT_EQ(a, b);
    b.timestamp += std::chrono::milliseconds(1);
    EXPECT_NE(a, b);
    GPUSnapshot gpu;
    gpu.deviceUtilizationPercent = std::nan("");
    // NaN is unequal to itself, so a snapshot that holds one differs even from itself.
    EXPECT_NE(gpu, gpu);
}
