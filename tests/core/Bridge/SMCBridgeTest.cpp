/*
 * Checks the sensor and fan reader against folder trees laid out like Linux sysfs, so results do
 * not depend on the machine. readTree turns a fixture name into a path and readRoot makes the call
 * and copies the filled arrays into a Reading, which tests compare as a whole list, order
 * included. Trees written on the fly cover a case where one chip changes the outcome. The last
 * tests call the C functions directly, for null arguments and for the real machine.
 */
#include "OrvantisSMC.h"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using orvantis::test::fixturePath;

namespace
{

// What one call reported, cut to the counts it gave. Sensors are pairs of key and degrees Celsius,
// so a list compares with == in one step.
struct Reading {
    std::vector<std::pair<std::string, double>> sensors;
    std::vector<OrvantisSMCFan> fans;
    bool result = false;
};

// The capacities can be lowered to test full arrays but not raised, because the arrays behind them
// hold exactly 128 sensors and 8 fans.
Reading readRoot(const std::string& root, int sensorCapacity = 128, int fanCapacity = 8)
{
    std::array<OrvantisSMCSensor, 128> sensors {};
    std::array<OrvantisSMCFan, 8> fans {};
    std::int32_t sensorCount = -1;
    std::int32_t fanCount = -1;
    Reading reading;
    reading.result = orvantis_read_smc_sensors_at(
        root.c_str(), sensors.data(), sensorCapacity, &sensorCount, fans.data(), fanCapacity, &fanCount);
    for (int i = 0; i < sensorCount; ++i)
        reading.sensors.emplace_back(sensors[i].key, sensors[i].celsius);
    reading.fans.assign(fans.begin(), fans.begin() + fanCount);
    return reading;
}

Reading readTree(const std::string& fixture, int sensorCapacity = 128, int fanCapacity = 8)
{
    return readRoot(fixturePath(fixture).string(), sensorCapacity, fanCapacity);
}

using Sensors = std::vector<std::pair<std::string, double>>;

}

// A generated key is a two-letter prefix, the chip's position and the input's number, two digits
// each: Tp0110 is input 10 of the second chip. Sorted as text, input 10 would come before input 2;
// here it comes last.
TEST(SMCBridge, IntelLaptopChipsInNameOrderInputsInNumericOrder)
{
    const Reading reading = readTree("sensors-intel-laptop");
    ASSERT_TRUE(reading.result);
    // acpitz, coretemp, nvme, thinkpad. The acpitz zone repeats the chip, and the x86_pkg_temp zone is
    // coretemp's "Package id 0" read through another driver. 4 and -128 degrees fall outside 5..125, "N/A"
    // does not read.
    EXPECT_EQ(reading.sensors,
        (Sensors { { "TZ0001", 27.8 }, { "Tp0101", 52 }, { "Tp0102", 49 }, { "Tp0103", 51 }, { "Tp0110", 48 },
            { "TN0201", 35.85 }, { "TN0202", 35.85 }, { "TZ0301", 52 } }));
    ASSERT_EQ(reading.fans.size(), 1U);
    EXPECT_EQ(reading.fans[0].index, 0);
    EXPECT_EQ(reading.fans[0].currentRPM, 2690);
    EXPECT_EQ(reading.fans[0].minRPM, 0);
    EXPECT_EQ(reading.fans[0].maxRPM, 5000) << "no fan1_max: the remote rule's ceiling";
}

TEST(SMCBridge, ThePackageZoneCountsWhileNoCoretempChipReadsThePackage)
{
    // The tree is read twice, before and after a coretemp chip is added, to show that the same
    // package temperature is never listed twice.
    orvantis::test::TemporaryFolder tree;
    tree.write("sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
    // Sysfs gives thousandths of a degree, so 61000 reads as 61.
    tree.write("sys/class/thermal/thermal_zone0/temp", "61000\n");
    tree.write("sys/class/hwmon/hwmon0/name", "nvme\n");
    tree.write("sys/class/hwmon/hwmon0/temp1_input", "40000\n");
    // Without coretemp the zone stays and sorts after nvme by name, which makes it the second
    // chip, 01.
    EXPECT_EQ(readRoot(tree.path().string()).sensors, (Sensors { { "TN0001", 40 }, { "Tp0101", 61 } }));

    tree.write("sys/class/hwmon/hwmon1/name", "coretemp\n");
    tree.write("sys/class/hwmon/hwmon1/temp1_label", "Package id 0\n");
    tree.write("sys/class/hwmon/hwmon1/temp1_input", "61000\n");
    // Now coretemp is chip 00 although its folder is hwmon1, because chips are ordered by name.
    // That moves nvme from TN0001 to TN0101, and the zone is gone.
    EXPECT_EQ(readRoot(tree.path().string()).sensors, (Sensors { { "Tp0001", 61 }, { "TN0101", 40 } }));
}

TEST(SMCBridge, AmdDesktopFansNumberedInEnumerationOrderWithGaps)
{
    const Reading reading = readTree("sensors-amd-desktop");
    // Tp0103 directly follows Tp0101: a key keeps the input's own number and is not renumbered to
    // close gaps.
    EXPECT_EQ(reading.sensors,
        (Sensors { { "Tg0001", 38 }, { "Tg0002", 40 }, { "Tg0003", 44 }, { "Tp0101", 45.25 },
            { "Tp0103", 41 }, { "TZ0201", 33 }, { "TN0301", 41.85 } }));
    struct Fan {
        int index;
        double current, minimum, maximum;
    };
    // Index 3 is missing and the next fan still gets 4, so an index is not a position in the
    // array. A fan standing still at 0 RPM is listed as well.
    const std::vector<Fan> expected { { 0, 0, 0, 3300 }, { 1, 1100, 0, 5000 }, { 2, 650, 200, 5000 },
        { 4, 7200, 300, 7200 } };
    ASSERT_EQ(reading.fans.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reading.fans[i].index, expected[i].index);
        EXPECT_EQ(reading.fans[i].currentRPM, expected[i].current);
        EXPECT_EQ(reading.fans[i].minRPM, expected[i].minimum);
        EXPECT_EQ(reading.fans[i].maxRPM, expected[i].maximum);
    }
}

TEST(SMCBridge, ArmBoardWithThermalZonesOnly)
{
    const Reading reading = readTree("sensors-arm-board");
    // A zone without a type goes by its folder name; 130 degrees is implausible.
    EXPECT_EQ(reading.sensors, (Sensors { { "Tp0001", 48.312 }, { "Tg0101", 45 }, { "TZ0201", 39 } }));
    EXPECT_TRUE(reading.fans.empty());
}

TEST(SMCBridge, DriverKeysAreKeptWhileUnique)
{
    const Reading reading = readTree("sensors-smc-style-labels");
    // TC0P is the driver's label used directly as the key; the other two readings carry generated
    // keys, for inputs 2 and 3 of chip 00.
    EXPECT_EQ(reading.sensors, (Sensors { { "TC0P", 55 }, { "TZ0002", 56 }, { "TZ0003", 40 } }));
}

TEST(SMCBridge, FullSensorArrayStopsEnumerationButFansStillRun)
{
    // The tree has seven sensors and four fans; only the first two of each may be written.
    const Reading reading = readTree("sensors-amd-desktop", 2, 2);
    EXPECT_EQ(reading.sensors, (Sensors { { "Tg0001", 38 }, { "Tg0002", 40 } }));
    ASSERT_EQ(reading.fans.size(), 2U);
    EXPECT_EQ(reading.fans[1].index, 1);
}

TEST(SMCBridge, AbsentArraysAndMissingTreesFillNothing)
{
    // Starts at a value the call must overwrite, as an untouched count would otherwise pass for an
    // answer.
    std::int32_t sensorCount = 7;
    std::int32_t fanCount = 7;
    EXPECT_FALSE(orvantis_read_smc_sensors_at(
        fixturePath("no-such-tree").c_str(), nullptr, 128, &sensorCount, nullptr, 8, &fanCount));
    EXPECT_EQ(sensorCount, 0);
    EXPECT_EQ(fanCount, 0);

    std::array<OrvantisSMCFan, 8> fans {};
    // One fan is enough for a true result, even when the caller wants no sensors and passes null
    // for their array and count.
    EXPECT_TRUE(orvantis_read_smc_sensors_at(
        fixturePath("sensors-intel-laptop").c_str(), nullptr, 128, nullptr, fans.data(), 8, &fanCount));
    EXPECT_EQ(fanCount, 1);
    EXPECT_FALSE(orvantis_read_smc_sensors_at(nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr));
}

TEST(SMCBridge, ThisMachineAnswersWithoutFailing)
{
    // No hwmon here: the call must simply find nothing, or what the machine has, within bounds.
    std::array<OrvantisSMCSensor, 128> sensors {};
    std::array<OrvantisSMCFan, 8> fans {};
    // A count left unwritten would stay at -1 and fail the lower bound below.
    std::int32_t sensorCount = -1;
    std::int32_t fanCount = -1;
    const bool found
        = orvantis_read_smc_sensors(sensors.data(), 128, &sensorCount, fans.data(), 8, &fanCount);
    // The result has to agree with the counts in both directions, whatever the machine has.
    EXPECT_EQ(found, sensorCount > 0 || fanCount > 0);
    EXPECT_GE(sensorCount, 0);
    EXPECT_LE(sensorCount, 128);
    for (int i = 0; i < sensorCount; ++i) {
        EXPECT_GE(sensors[i].celsius, 5);
        EXPECT_LE(sensors[i].celsius, 125);
        // The eighth character must be the terminator at the latest, so a key has at most seven.
        EXPECT_EQ(sensors[i].key[7], '\0');
    }
}
