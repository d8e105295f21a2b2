/*
 * Tables for the rules that interpret raw Linux values: process state letters, file system types,
 * sensor labels and temperatures. Each rule is a plain function of its arguments, so no live
 * system is read. The rows favour inputs where two rules could apply or a limit is met.
 */
#include "core/Remote/LinuxSourceRules.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvantis::linux_rules
{
namespace
{

TEST(LinuxSourceRulesTest, StateLetters)
{
    // Case matters: 'R' is running, but 'r' is no known letter and falls back to sleeping. Both
    // 'T' and 't' count as stopped.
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

TEST(LinuxSourceRulesTest, PseudoFileSystemsAreNoVolumesExceptAtRoot)
{
    EXPECT_FALSE(isListedVolume("tmpfs", "/run"));
    // The mount path overrides the type here, so a system whose root is a tmpfs still shows a root
    // volume.
    EXPECT_TRUE(isListedVolume("tmpfs", "/"));
    EXPECT_FALSE(isListedVolume("cgroup2", "/sys/fs/cgroup"));
    EXPECT_FALSE(isListedVolume("squashfs", "/snap/core/1"));
    EXPECT_TRUE(isListedVolume("ext4", "/home"));
    EXPECT_TRUE(isListedVolume("overlay", "/var/lib/x"));
}

TEST(LinuxSourceRulesTest, SensorCategoriesFirstMatchWins)
{
    // Order decides when a label fits two categories: "cpu-gpu-shared" contains both words and
    // becomes cpu. Labels such as "iwlwifi_1" that name no known part end up as soc.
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
    // Large readings are taken as thousandths of a degree, so 45000 and 45 both mean 45.0. After
    // scaling, 250000 is 250 and too hot to believe. The limits -20 and 150 are themselves
    // refused, while -19.5 passes.
    EXPECT_EQ(believableCelsius(45000), 45.0);
    EXPECT_EQ(believableCelsius(45), 45.0);
    EXPECT_EQ(believableCelsius(250000), std::nullopt);
    EXPECT_EQ(believableCelsius(-20), std::nullopt);
    EXPECT_EQ(believableCelsius(-19.5), -19.5);
    EXPECT_EQ(believableCelsius(150), std::nullopt);
    EXPECT_EQ(believableCelsius(std::nan("")), std::nullopt);
}

}
}
