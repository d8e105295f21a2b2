#include "core/Remote/LinuxSourceRules.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvantis::linux_rules {
namespace {

TEST(LinuxSourceRulesTest, StateLetters)
{
    const std::pair<char, ProcessStatus> cases[] = {
        { 'R', ProcessStatus::running },
        { 'S', ProcessStatus::sleeping },
        { 'D', ProcessStatus::sleeping },
        { 'T', ProcessStatus::stopped },
        { 't', ProcessStatus::stopped },
        { 'Z', ProcessStatus::zombie },
        { 'X', ProcessStatus::sleeping },
        { 'I', ProcessStatus::idle },
        { 'r', ProcessStatus::sleeping },
    };
    for (const auto& [letter, status] : cases) {
        EXPECT_EQ(processStatusFromStateLetter(letter), status) << letter;
    }
}

TEST(LinuxSourceRulesTest, ThermalStateThresholds)
{
    const std::pair<double, ThermalState> cases[] = {
        { 0, ThermalState::nominal },
        { 67.9, ThermalState::nominal },
        { 68, ThermalState::fair },
        { 79.99, ThermalState::fair },
        { 80, ThermalState::serious },
        { 91.9, ThermalState::serious },
        { 92, ThermalState::critical },
        { 140, ThermalState::critical },
    };
    for (const auto& [celsius, state] : cases) {
        EXPECT_EQ(thermalStateForHottest(celsius), state) << celsius;
    }
}

TEST(LinuxSourceRulesTest, WholeDisksOnly)
{
    const std::pair<std::string_view, bool> cases[] = {
        { "sda", true },
        { "sda1", false },
        { "vdb", true },
        { "xvda", true },
        { "xvda2", false },
        { "hdc", true },
        { "nvme0n1", true },
        { "nvme0n1p1", false },
        { "mmcblk0", true },
        { "mmcblk0p2", false },
        { "mmcblk0boot0", true },
        { "loop0", false },
        { "ram3", false },
        { "zram0", false },
        { "dm-0", false },
        { "sr0", false },
        { "md127", false },
        { "", false },
    };
    for (const auto& [name, whole] : cases) {
        EXPECT_EQ(isWholeDisk(name), whole) << name;
    }
}

TEST(LinuxSourceRulesTest, PseudoFileSystemsAreNoVolumesExceptAtRoot)
{
    EXPECT_FALSE(isListedVolume("tmpfs", "/run"));
    EXPECT_TRUE(isListedVolume("tmpfs", "/"));
    EXPECT_FALSE(isListedVolume("cgroup2", "/sys/fs/cgroup"));
    EXPECT_FALSE(isListedVolume("squashfs", "/snap/core/1"));
    EXPECT_TRUE(isListedVolume("ext4", "/home"));
    EXPECT_TRUE(isListedVolume("overlay", "/var/lib/x"));
}

TEST(LinuxSourceRulesTest, SensorCategoriesFirstMatchWins)
{
    const std::pair<std::string_view, SensorCategory> cases[] = {
        { "x86_pkg_temp", SensorCategory::cpu },
        { "k10temp", SensorCategory::cpu },
        { "Core 0", SensorCategory::cpu },
        { "cpu-gpu-shared", SensorCategory::cpu },
        { "amdgpu", SensorCategory::gpu },
        { "NVIDIA", SensorCategory::gpu },
        { "nvme", SensorCategory::ssd },
        { "drivetemp", SensorCategory::ssd },
        { "BAT0", SensorCategory::battery },
        { "acpitz", SensorCategory::soc },
        { "iwlwifi_1", SensorCategory::soc },
    };
    for (const auto& [label, category] : cases) {
        EXPECT_EQ(sensorCategoryForLabel(label), category) << label;
    }
}

TEST(LinuxSourceRulesTest, BelievableTemperatures)
{
    EXPECT_EQ(believableCelsius(45000), 45.0);
    EXPECT_EQ(believableCelsius(45), 45.0);
    EXPECT_EQ(believableCelsius(250000), std::nullopt);
    EXPECT_EQ(believableCelsius(-20), std::nullopt);
    EXPECT_EQ(believableCelsius(-19.5), -19.5);
    EXPECT_EQ(believableCelsius(150), std::nullopt);
    EXPECT_EQ(believableCelsius(std::nan("")), std::nullopt);
}

TEST(LinuxSourceRulesTest, DrmMemoryPrefersVramThenGtt)
{
    DrmGpuReadings gtt;
    gtt.gttUsed = 1000;
    gtt.gttTotal = 4000;
    const GPUSnapshot fromGtt = gpuSnapshotFromDrm(gtt, Instant {});
    EXPECT_DOUBLE_EQ(fromGtt.tilerUtilizationPercent, 25);
    EXPECT_EQ(fromGtt.recommendedMaxMemoryBytes, 4000u);
    EXPECT_EQ(fromGtt.inUseMemoryBytes, 1000u);

    DrmGpuReadings vramWithoutUse = gtt;
    vramWithoutUse.vramTotal = 8000;
    const GPUSnapshot fromVram = gpuSnapshotFromDrm(vramWithoutUse, Instant {});
    EXPECT_EQ(fromVram.inUseMemoryBytes, 0u);
    EXPECT_EQ(fromVram.recommendedMaxMemoryBytes, 8000u);
    EXPECT_DOUBLE_EQ(fromVram.tilerUtilizationPercent, 0);

    DrmGpuReadings overfull;
    overfull.vramUsed = 9000;
    overfull.vramTotal = 8000;
    EXPECT_DOUBLE_EQ(gpuSnapshotFromDrm(overfull, Instant {}).tilerUtilizationPercent, 100);
    EXPECT_EQ(gpuSnapshotFromDrm(DrmGpuReadings {}, Instant {}).modelName, "Linux GPU");
}

}
}
