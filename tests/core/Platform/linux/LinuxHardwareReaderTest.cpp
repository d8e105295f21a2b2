/*
 * Checks three parsers on plain strings, without any files: CPU lists, cache sizes and the brand
 * text of cpuinfo.
 */
#include "core/Platform/linux/LinuxHardwareReader.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(LinuxHardwareReader, CpuLists)
{
    EXPECT_EQ(parseCpuList("0-3,6,8-9\n"), (std::vector<int> { 0, 1, 2, 3, 6, 8, 9 }));
    EXPECT_EQ(parseCpuList("5"), (std::vector<int> { 5 }));
    // Overlapping parts are merged and the result is sorted.
    EXPECT_EQ(parseCpuList("2,0-1,1"), (std::vector<int> { 0, 1, 2 }));
    // One bad part rejects the whole list. The last range is well formed, but expanding it would
    // give 100 million entries.
    for (const char* bad : { "", "\n", "3-1", "a", "0-", "1,,2", "0-99999999" }) {
        EXPECT_EQ(parseCpuList(bad), std::nullopt) << bad;
    }
}

TEST(LinuxHardwareReader, CacheSizes)
{
    // The suffixes are binary: 48 * 1024 = 49152. Without one the number is in bytes.
    EXPECT_EQ(parseCacheSize("48K\n"), 49152U);
    EXPECT_EQ(parseCacheSize("2M"), 2097152U);
    EXPECT_EQ(parseCacheSize("512"), 512U);
    EXPECT_EQ(parseCacheSize("12Q"), std::nullopt);
    EXPECT_EQ(parseCacheSize("K"), std::nullopt);
}

TEST(LinuxHardwareReader, BrandByTheAgentRule)
{
    EXPECT_EQ(cpuinfoBrand("processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor  \n"),
        "AMD EPYC 7763 64-Core Processor");
    // Old ARM kernels: "Processor" and "Hardware"; the first match wins, text stops at a second ":".
    EXPECT_EQ(cpuinfoBrand("Processor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n"),
        "ARMv7 Processor rev 4 (v7l)");
    EXPECT_EQ(cpuinfoBrand("Hardware : Vendor: Board\n"), "Vendor");
    // A matching key without text gives an empty string; nullopt means that no key matched.
    EXPECT_EQ(cpuinfoBrand("model name:\n"), "");
    EXPECT_EQ(cpuinfoBrand("processor\t: 0\nBogoMIPS\t: 38.40\nmodel names: x\n"), std::nullopt);
}
