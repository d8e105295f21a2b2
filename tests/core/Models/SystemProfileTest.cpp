/*
 * Checks how a system profile is put together, first from fixture trees and then from facts built
 * by hand. The fixture tests send one folder tree through separate readers and hand the results to
 * SystemProfile::collect, which settles names, placeholders and fallbacks. The later tests call
 * collect, collectStorageInfo or collectBatteryInfo directly, so that a single rule can be tried
 * with exact numbers.
 */
#include "core/Models/SystemProfile.hpp"

#include "core/Platform/DrmGpuCard.hpp"
#include "core/Platform/SystemProfileFacts.hpp"
#include "core/Platform/linux/DrmGpuReader.hpp"
#include "core/Platform/linux/LinuxPowerSupplyReader.hpp"
#include "core/Platform/linux/LinuxRootVolumeReader.hpp"
#include "core/Platform/linux/LinuxSystemIdentityReader.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace
{

// The readers all get the same root, so a fixture mirrors the layout of a real file system. The
// vendor GPU name, the optional fifth argument of collect, is left out here, which is why a card
// without statistics gives no GPU in the tests that use this helper.
SystemProfile collectFixture(const std::string& name)
{
    const auto root = test::fixturePath(name);
    return SystemProfile::collect(
        readSystemIdentity(root), readDrmGpuCard(root), readRootVolume(root), readPowerSupplies(root));
}

// Sets just the name and the type. The readings keep their defaults, so a test fills in those its
// rule depends on.
PowerSupplyFacts battery()
{
    PowerSupplyFacts supply;
    supply.name = "BAT0";
    supply.type = "Battery";
    return supply;
}

// The online value decides isPluggedIn in the battery tests: 1 gives true and 0 gives false.
PowerSupplyFacts mains(int online)
{
    PowerSupplyFacts supply;
    supply.name = "AC";
    supply.type = "Mains";
    supply.online = online;
    return supply;
}

}

TEST(SystemProfile, HybridLaptopIdentityBatteryAndLabel)
{
    const auto profile = collectFixture("hybrid-intel-12th-gen-laptop");
    EXPECT_EQ(profile.computerName, "Ania's ThinkPad");
    EXPECT_EQ(profile.modelIdentifier, "21CB000CUS");
    EXPECT_EQ(profile.localizedModelIdentifier(ResolvedLanguage::pl), "21CB000CUS");
    EXPECT_EQ(profile.productName, "ThinkPad X1 Carbon Gen 10");
    EXPECT_EQ(profile.targetType, "21CB000CUS");
    EXPECT_EQ(profile.osVersion, "Fedora Linux 39 (Workstation Edition)");
    EXPECT_EQ(profile.osBuild, "39");
    EXPECT_EQ(profile.kernelVersion, "Linux 6.6.8-200.fc39.x86_64");
    ASSERT_TRUE(profile.storage.has_value());
    EXPECT_EQ(profile.storage->name, "Fedora Root");
    // The i915 card has no busy or VRAM statistics, so the agent's rule finds no GPU.
    EXPECT_FALSE(profile.gpu.has_value());
    ASSERT_TRUE(profile.battery.has_value());
    // cycle_count 0 means the driver does not count; 9.204 W against 46.02 Wh left is 300 minutes.
    EXPECT_EQ(*profile.battery, BatteryInfo(81, false, false, std::nullopt, 90, 300));
}

TEST(SystemProfile, DesktopPlaceholdersAndRollingBuild)
{
    const auto profile = collectFixture("desktop-amdgpu");
    EXPECT_EQ(profile.computerName, "tower");
    // Not every generic firmware text is dropped: this one stays as the model identifier.
    EXPECT_EQ(profile.modelIdentifier, "System Product Name");
    // "System Version" and "To be filled by O.E.M." are firmware placeholders.
    EXPECT_FALSE(profile.productName.has_value());
    EXPECT_EQ(profile.targetType, "ROG STRIX B550-F GAMING (WI-FI)");
    EXPECT_EQ(profile.osVersion, "Arch Linux");
    EXPECT_EQ(profile.osBuild, "rolling");
    // A btrfs root has an anonymous device number: the label is found through the mount source.
    EXPECT_EQ(profile.storage->name, "arch");
    EXPECT_FALSE(profile.battery.has_value());
    // The name is the part that varies between the GPU expectations in these tests; the other four
    // arguments are the same throughout.
    EXPECT_EQ(profile.gpu, GPUInfo("AMD Radeon GPU", std::nullopt, false, 0, false));
}

TEST(SystemProfile, ArmBoardModelFromDeviceTree)
{
    const auto profile = collectFixture("arm-big-little-three-tiers");
    EXPECT_EQ(profile.modelIdentifier, "Qualcomm Technologies, Inc. SM8450 HDK");
    EXPECT_FALSE(profile.productName.has_value());
    EXPECT_FALSE(profile.targetType.has_value());
    EXPECT_EQ(profile.osVersion, "Ubuntu 22.04.4 LTS");
    EXPECT_EQ(profile.osBuild, "22.04");
    EXPECT_EQ(profile.storage->name, "writable");
}

TEST(SystemProfile, VirtualMachineFallbacks)
{
    const auto profile = collectFixture("homogeneous-kvm-vm");
    EXPECT_EQ(profile.modelIdentifier, "Computer");
    // The fallback word is held in English and translated when shown, whereas a real model text
    // such as 21CB000CUS passes through unchanged in Polish.
    EXPECT_EQ(profile.localizedModelIdentifier(ResolvedLanguage::en), "Computer");
    EXPECT_EQ(profile.localizedModelIdentifier(ResolvedLanguage::pl), "Komputer");
    EXPECT_FALSE(profile.productName.has_value());
    EXPECT_EQ(profile.osBuild, "12");
    EXPECT_EQ(profile.storage->name, "Root (/)");
    EXPECT_FALSE(profile.gpu.has_value());
    EXPECT_FALSE(profile.battery.has_value());
}

TEST(SystemProfile, EmptyTreeFallbacks)
{
    // With nothing to read, the identity fields take fixed fallbacks, while storage and the target
    // type stay absent.
    test::TemporaryFolder empty;
    const auto profile
        = SystemProfile::collect(readSystemIdentity(empty.path()), std::nullopt, std::nullopt, {});
    EXPECT_EQ(profile.modelIdentifier, "Computer");
    EXPECT_EQ(profile.osBuild, "—");
    // Without a kernel type or release both texts are the bare fallback word. The next test
    // supplies a release and expects it to follow that word.
    EXPECT_EQ(profile.kernelVersion, "Darwin");
    EXPECT_EQ(profile.osVersion, "Darwin");
    // A literal number, so the result must not follow the page size of the machine that runs the
    // test.
    EXPECT_EQ(profile.pageSizeBytes, 16384U);
    EXPECT_FALSE(profile.storage.has_value());
    EXPECT_FALSE(profile.targetType.has_value());
}

TEST(SystemProfile, ReleaseWithoutKernelTypeAndGpuRecord)
{
    SystemIdentityFacts identity;
    identity.kernel.release = "6.1.0-18-amd64";
    // A qualifying card of a vendor without a known name is still the GPU.
    DrmGpuCard card;
    card.vramTotalBytes = 8589934592;
    const auto profile = SystemProfile::collect(identity, card, std::nullopt, {});
    EXPECT_EQ(profile.kernelVersion, "Darwin 6.1.0-18-amd64");
    EXPECT_EQ(profile.gpu, GPUInfo("Linux GPU", std::nullopt, false, 0, false));
}

TEST(SystemProfile, CardWithoutStatisticsIsNamedByItsVendor)
{
    // An i915 laptop: no busy percent and no VRAM, so no qualifying card, but a vendor to name.
    const auto root = test::fixturePath("drm-laptop-i915");
    const auto laptop = SystemProfile::collect(
        readSystemIdentity(root), readDrmGpuCard(root), std::nullopt, {}, readDrmVendorGpuName(root));
    EXPECT_EQ(laptop.gpu, GPUInfo("Intel Integrated GPU", std::nullopt, false, 0, false));
    // A qualifying card keeps its own name over the vendor's.
    DrmGpuCard card;
    // The card has no vendor name, so its own name is the generic "Linux GPU". That still wins
    // over the vendor name passed as the last argument, which counts only when there is no card.
    card.vramTotalBytes = 1;
    const auto desktop = SystemProfile::collect(SystemIdentityFacts {}, card, std::nullopt, {}, "AMD Radeon GPU");
    EXPECT_EQ(desktop.gpu->name, "Linux GPU");
    // With neither a card nor a vendor there is nothing to name, and the GPU stays absent.
    test::TemporaryFolder empty;
    EXPECT_FALSE(SystemProfile::collect(SystemIdentityFacts {}, std::nullopt, std::nullopt, {},
        readDrmVendorGpuName(empty.path())).gpu.has_value());
}

TEST(StorageVolumeInfo, UsedBytesAndPercent)
{
    constexpr std::uint64_t gb = 1000000000;
    auto storage = SystemProfile::collectStorageInfo(RootVolumeFacts { 500 * gb, 200 * gb, "data" });
    // The arguments run name, total, available, used: 500 GB less 200 GB leaves 300 GB used, and
    // 300 of 500 is 60 percent.
    EXPECT_EQ(*storage, StorageVolumeInfo("data", 500 * gb, 200 * gb, 300 * gb));
    EXPECT_DOUBLE_EQ(storage->usedPercent(), 60);
    // More space available than the total must not wrap the unsigned subtraction round to a huge
    // number, so used stops at 0. The absent label brings in the fallback name.
    storage = SystemProfile::collectStorageInfo(RootVolumeFacts { 100, 150, std::nullopt });
    EXPECT_EQ(storage->usedBytes, 0U);
    EXPECT_EQ(storage->name, "Root (/)");
    // A total of 0 gives 0 percent, not the NaN of zero divided by zero.
    EXPECT_DOUBLE_EQ(StorageVolumeInfo("x", 0, 0, 0).usedPercent(), 0);
}

TEST(BatteryInfo, SelectionChargeAndHealthRules)
{
    // The scope "Device" marks the battery of an attached peripheral. Its 40 percent must not pass
    // for the computer's own charge, even when no other battery is listed.
    auto peripheral = battery();
    peripheral.name = "hid-0005:046D:B023.0004-battery";
    peripheral.scope = "Device";
    peripheral.capacity = 40;
    EXPECT_FALSE(SystemProfile::collectBatteryInfo({ peripheral, mains(1) }).has_value());

    auto charging = battery();
    charging.status = "Charging";
    charging.capacity = 57;
    charging.timeToFullSeconds = 45 * 60;
    charging.cycleCount = 312;
    charging.energyFull = 4000;
    charging.energyFullDesign = 4500;
    // The peripheral comes first in the list, so the choice has to skip it and not simply take the
    // first battery. Health is 4000 / 4500 = 88.9, rounded to 89, and 2700 seconds to full are 45
    // minutes.
    EXPECT_EQ(*SystemProfile::collectBatteryInfo({ peripheral, charging, mains(1) }),
        BatteryInfo(57, true, true, 312, 89, 45));

    // Plugged in but not charging: no time remaining. A capacity above design is 100 % health.
    auto full = battery();
    full.status = "Not charging";
    full.capacity = 100;
    // This would be 120 minutes on battery power, but it is dropped while the computer is plugged
    // in.
    full.timeToEmptySeconds = 7200;
    // 5200 / 5000 is 104 percent before the cap.
    full.chargeFull = 5200;
    full.chargeFullDesign = 5000;
    EXPECT_EQ(*SystemProfile::collectBatteryInfo({ mains(1), full }),
        BatteryInfo(100, false, true, std::nullopt, 100, std::nullopt));

    // No capacity file: charge against full, rounded half away from zero; tiny health stays at 1.
    auto measured = battery();
    measured.status = "Discharging";
    // 2025 / 4000 is 50.6 percent, rounded to 51. Health is 4000 / 1000000 = 0.4 percent, which
    // would round to 0 but is raised to 1.
    measured.chargeNow = 2025;
    measured.chargeFull = 4000;
    measured.chargeFullDesign = 1000000;
    // The sign of the current is ignored: 2025 / 1000 is 2.025 hours, or 121.5 minutes. The
    // expected 121 shows that minutes are cut off, not rounded.
    measured.currentNow = -1000;
    const auto info = SystemProfile::collectBatteryInfo({ measured, mains(0) });
    EXPECT_EQ(info->percent, 51);
    EXPECT_EQ(info->healthPercent, 1);
    EXPECT_EQ(info->timeRemainingMinutes, 121);
    EXPECT_FALSE(info->isPluggedIn);

    // Nothing readable: 0 %, and a negative time estimate or a zero design gives absent values.
    auto bare = battery();
    bare.timeToEmptySeconds = -1;
    bare.energyFull = 100;
    bare.energyFullDesign = 0;
    // No mains supply is listed at all, which counts as unplugged just as one reporting 0 does.
    EXPECT_EQ(*SystemProfile::collectBatteryInfo({ bare }),
        BatteryInfo(0, false, false, std::nullopt, std::nullopt, std::nullopt));
}
