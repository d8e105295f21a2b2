/*
 * Checks how a GPU reading is built and which source supplies it. The rule tests feed literal
 * nvidia-smi lines and hand-filled DRM cards straight to the two conversion functions, so they
 * need no hardware. The collector tests go through a LinuxGpuReader pointed at a recorded tree
 * and, optionally, at a script that plays nvidia-smi. They pin the order of sources: a usable
 * nvidia-smi line wins, then a qualifying DRM card, and otherwise there is no sample.
 */
#include "core/Collectors/GPUMetricsCollector.hpp"

#include "core/Collectors/LinuxGpuRules.hpp"
#include "core/Platform/linux/LinuxGpuReader.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orvantis
{
namespace
{

const Instant now = std::chrono::system_clock::now();

std::string script(const std::string& name)
{
    return test::fixturePath("nvidia-smi-scripts/" + name).string();
}

TEST(LinuxGpuRules, NvidiaSmiLines)
{
    // Blank lines are skipped and the second GPU's line is ignored. Memory arrives in MiB: 1024
    // becomes 1024 * 1048576 = 1,073,741,824 bytes. The third value fills the tiler figure and a
    // seventh value does no harm.
    const auto t4
        = gpuFromNvidiaSmi({ "", "  ", "Tesla T4, 35, 12, 1024, 15360, 51, 27.5", "Other, 1, 1, 1, 1" }, now);
    ASSERT_TRUE(t4.has_value());
    EXPECT_EQ(t4->snapshot.modelName, "Tesla T4");
    EXPECT_EQ(t4->snapshot.deviceUtilizationPercent, 35);
    EXPECT_EQ(t4->snapshot.rendererUtilizationPercent, 35);
    EXPECT_EQ(t4->snapshot.tilerUtilizationPercent, 12);
    EXPECT_EQ(t4->snapshot.inUseMemoryBytes, 1'073'741'824u);
    EXPECT_EQ(t4->snapshot.allocatedMemoryBytes, 1'073'741'824u);
    EXPECT_EQ(t4->snapshot.recommendedMaxMemoryBytes, 16'106'127'360u);
    EXPECT_FALSE(t4->snapshot.coreCount.has_value());
    EXPECT_EQ(t4->temperatureCelsius, 51);

    // An unreadable percentage turns into 0, while an unreadable temperature stays empty, so no
    // false 0 degrees appears. Fractions of a MiB count: 10.5 * 1048576 = 11,010,048.
    const auto unavailable = gpuFromNvidiaSmi({ "A100, [N/A], [N/A], 10.5, 20, [N/A]" }, now);
    ASSERT_TRUE(unavailable.has_value());
    EXPECT_EQ(unavailable->snapshot.deviceUtilizationPercent, 0);
    EXPECT_EQ(unavailable->snapshot.tilerUtilizationPercent, 0);
    EXPECT_EQ(unavailable->snapshot.inUseMemoryBytes, 11'010'048u);
    EXPECT_FALSE(unavailable->temperatureCelsius.has_value());

    // Five values are enough. Percentages are held to 0..100, negative memory becomes 0, and a
    // total too large for 64 bits stops at the maximum.
    const auto clamped = gpuFromNvidiaSmi({ "X, 250, -3, -5, 1e300" }, now);
    ASSERT_TRUE(clamped.has_value());
    EXPECT_EQ(clamped->snapshot.deviceUtilizationPercent, 100);
    EXPECT_EQ(clamped->snapshot.tilerUtilizationPercent, 0);
    EXPECT_EQ(clamped->snapshot.inUseMemoryBytes, 0u);
    EXPECT_EQ(clamped->snapshot.recommendedMaxMemoryBytes, std::numeric_limits<std::uint64_t>::max());

    // The first non-blank line decides, even when a later one is complete.
    EXPECT_FALSE(gpuFromNvidiaSmi({ "GPU, 1, 2, 3", "Tesla T4, 35, 12, 1024, 15360" }, now).has_value());
    EXPECT_FALSE(gpuFromNvidiaSmi({ "", " " }, now).has_value());
}

TEST(LinuxGpuRules, NvidiaSmiDecimalsUnderAPolishLocale)
{
    // Polish writes decimals with a comma, so a parser that follows the locale would read 35.5 as
    // 35. The C locale is restored before the first assertion on the result, because a failing
    // ASSERT leaves the test at once.
    ASSERT_TRUE(test::switchToPolishLocale());
    const auto reading = gpuFromNvidiaSmi({ "RTX 4090, 35.5, 12.25, 0.5, 24564, 51.5, 99.1" }, now);
    test::restoreCLocale();
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->snapshot.deviceUtilizationPercent, 35.5);
    EXPECT_EQ(reading->snapshot.tilerUtilizationPercent, 12.25);
    EXPECT_EQ(reading->snapshot.inUseMemoryBytes, 524'288u);
    EXPECT_EQ(reading->temperatureCelsius, 51.5);
}

TEST(LinuxGpuRules, DrmCards)
{
    // With no VRAM the GTT counters stand in: 1000 of 4000 gives 25 %. The raw temperature is in
    // thousandths of a degree, so 45000 reads as 45, and 140 % busy is cut to 100.
    DrmGpuCard apu;
    apu.busyPercent = 140;
    apu.vramTotalBytes = 0;
    apu.gttUsedBytes = 1000;
    apu.gttTotalBytes = 4000;
    apu.temperatureRaw = 45000;
    const auto reading = gpuFromDrmCard(apu, now);
    EXPECT_EQ(reading.snapshot.modelName, "Linux GPU");
    EXPECT_EQ(reading.snapshot.deviceUtilizationPercent, 100);
    EXPECT_EQ(reading.snapshot.tilerUtilizationPercent, 25);
    EXPECT_EQ(reading.snapshot.inUseMemoryBytes, 1000u);
    EXPECT_EQ(reading.snapshot.recommendedMaxMemoryBytes, 4000u);
    EXPECT_EQ(reading.temperatureCelsius, 45);

    // With VRAM present an empty VRAM counter stays 0 rather than borrowing GTT.
    DrmGpuCard discrete;
    discrete.vendorName = "AMD Radeon GPU";
    discrete.vramTotalBytes = 8000;
    discrete.vramUsedBytes = 0;
    discrete.gttUsedBytes = 500;
    // Would be 250 degrees, which is dropped as implausible instead of being clamped.
    discrete.temperatureRaw = 250000;
    const auto second = gpuFromDrmCard(discrete, now);
    EXPECT_EQ(second.snapshot.modelName, "AMD Radeon GPU");
    EXPECT_EQ(second.snapshot.inUseMemoryBytes, 0u);
    EXPECT_EQ(second.snapshot.tilerUtilizationPercent, 0);
    EXPECT_FALSE(second.temperatureCelsius.has_value());
}

TEST(GPUMetricsCollector, NvidiaSmiComesFirstWhenItAnswers)
{
    // The tree holds a DRM card that could answer too, as the next test shows, so this proves
    // precedence.
    GPUMetricsCollector collector(
        std::make_shared<LinuxGpuReader>(test::fixturePath("drm-desktop-amdgpu"), script("tesla-t4")));
    const auto gpu = collector.sample();
    ASSERT_TRUE(gpu.has_value());
    EXPECT_EQ(gpu->modelName, "Tesla T4");
    EXPECT_EQ(gpu->deviceUtilizationPercent, 35);
}

TEST(GPUMetricsCollector, FallsToTheDrmCardWhenNvidiaSmiGivesNoGpu)
{
    for (const auto* name : { "four-fields", "fails", "hangs", "closes-output-and-lingers", "missing" }) {
        GPUMetricsCollector collector(
            std::make_shared<LinuxGpuReader>(test::fixturePath("drm-desktop-amdgpu"), script(name)));
        // Started after the collector is built, so the five seconds bound the sample alone,
        // including the wait for a script that does not finish.
        const auto started = std::chrono::steady_clock::now();
        const auto gpu = collector.sample();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << name;
        ASSERT_TRUE(gpu.has_value()) << name;
        EXPECT_EQ(gpu->modelName, "AMD Radeon GPU") << name;
        EXPECT_EQ(gpu->deviceUtilizationPercent, 37) << name;
        EXPECT_EQ(gpu->inUseMemoryBytes, 1073741824u) << name;
        EXPECT_EQ(gpu->recommendedMaxMemoryBytes, 8573157376u) << name;
        // Memory use stands in for the tiler figure here too: about 12.5 %.
        EXPECT_NEAR(gpu->tilerUtilizationPercent, 1073741824.0 / 8573157376.0 * 100, 1e-9) << name;
    }
}

TEST(GPUMetricsCollector, NoNvidiaToolAndNoQualifyingCardIsNoSample)
{
    // Passing nullopt leaves the reader without an nvidia-smi to run, so just the tree can decide.
    GPUMetricsCollector laptop(
        std::make_shared<LinuxGpuReader>(test::fixturePath("drm-laptop-i915"), std::nullopt));
    EXPECT_FALSE(laptop.sample().has_value());
    test::TemporaryFolder empty;
    GPUMetricsCollector nothing(std::make_shared<LinuxGpuReader>(empty.path(), std::nullopt));
    EXPECT_FALSE(nothing.sample().has_value());
}

}
}
