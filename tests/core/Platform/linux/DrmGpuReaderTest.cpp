/*
 * Checks two separate lookups on fixture trees: readDrmGpuCard, which wants a card with
 * statistics, and readDrmVendorGpuName, which settles for a known vendor. They can answer
 * differently for the same machine. Missing and truncated files and a foreign locale are covered
 * as well.
 */
#include "core/Platform/linux/DrmGpuReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

using test::fixturePath;

TEST(DrmGpuReader, LaptopI915WithoutStatisticsIsNoGpu)
{
    EXPECT_FALSE(readDrmGpuCard(fixturePath("drm-laptop-i915")).has_value());
    // The agent's name rule still finds the vendor for the system profile.
    EXPECT_EQ(readDrmVendorGpuName(fixturePath("drm-laptop-i915")), "Intel Integrated GPU");
}

TEST(DrmGpuReader, DesktopPicksTheCardWithStatisticsAndNamesItByItsOwnVendor)
{
    const auto root = fixturePath("drm-desktop-amdgpu");
    auto card = readDrmGpuCard(root);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->deviceFolder, root / "sys/class/drm/card1/device");
    EXPECT_EQ(card->vendorName, "AMD Radeon GPU");
    EXPECT_EQ(card->busyPercent, 37.0);
    EXPECT_EQ(card->vramTotalBytes, 8573157376u);
    EXPECT_EQ(card->vramUsedBytes, 1073741824u);
    EXPECT_EQ(card->gttTotalBytes, 16777216000u);
    EXPECT_EQ(card->gttUsedBytes, 52428800u);
    // The figure is passed on unscaled; hwmon counts in thousandths of a degree, so this is 45 °C.
    EXPECT_EQ(card->temperatureRaw, 45000.0);
    // This lookup does not follow the chosen card: it names Intel although the card above is AMD.
    EXPECT_EQ(readDrmVendorGpuName(root), "Intel Integrated GPU");
}

TEST(DrmGpuReader, TruncatedFilesReadAsZeroAndMissingOnesStayAbsent)
{
    auto card = readDrmGpuCard(fixturePath("drm-apu-gtt-truncated"));
    ASSERT_TRUE(card.has_value());
    EXPECT_FALSE(card->vendorName.has_value());
    EXPECT_EQ(card->busyPercent, 12.0);
    // The card still counts although its total VRAM is unknown.
    EXPECT_FALSE(card->vramTotalBytes.has_value());
    EXPECT_EQ(card->vramUsedBytes, 0u);
    EXPECT_EQ(card->gttUsedBytes, 1000u);
    EXPECT_EQ(card->gttTotalBytes, 4000u);
    EXPECT_FALSE(card->temperatureRaw.has_value());
}

TEST(DrmGpuReader, MissingDrmClassIsNoGpu)
{
    test::TemporaryFolder empty;
    EXPECT_FALSE(readDrmGpuCard(empty.path()).has_value());
    EXPECT_FALSE(readDrmVendorGpuName(empty.path()).has_value());
}

TEST(DrmGpuReader, ReadsNumbersTheSameUnderAPolishLocale)
{
    ASSERT_TRUE(test::switchToPolishLocale());
    auto card = readDrmGpuCard(fixturePath("drm-desktop-amdgpu"));
    // Restored before the asserts, because a failed one leaves the test at once and later tests
    // would run under the Polish locale.
    test::restoreCLocale();
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->busyPercent, 37.0);
    EXPECT_EQ(card->vramTotalBytes, 8573157376u);
}

}
}
