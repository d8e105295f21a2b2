/*
 * Checks how NVMe health logs become an OrvantisNVMeSMART record, using saved pages and folder
 * trees instead of a drive. Pages go from logPage through parsed to the field checks, and the
 * failing drive's record goes on to DiskMetricsCollector, where wide counters must fit into 64
 * bits. The remaining tests cover refused arguments and controllers that give no log, including
 * what is left in the caller's record.
 */
#include <COrvantisIOKit.h>

#include "core/Collectors/DiskMetricsCollector.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace orvantis
{
namespace
{

// The page is binary; a std::string carries its length, so zero bytes inside do not cut it short.
std::string logPage(const std::string& name)
{
    return linux_text::readFile(test::fixturePath("nvme-health-logs/" + name)).value();
}

OrvantisNVMeSMART parsed(const std::string& page)
{
    OrvantisNVMeSMART record;
    // Fields the parser leaves alone, such as the product name, then read as zero or empty.
    std::memset(&record, 0, sizeof record);
    EXPECT_TRUE(orvantis_parse_nvme_smart_log(
        reinterpret_cast<const std::uint8_t*>(page.data()), page.size(), &record));
    return record;
}

TEST(OrvantisNVMe, HealthyDriveLog)
{
    const auto record = parsed(logPage("healthy.bin"));
    EXPECT_EQ(record.valid, 1);
    EXPECT_EQ(record.criticalWarning, 0);
    // The log holds whole Kelvin: 310 becomes 36.85 degrees.
    EXPECT_DOUBLE_EQ(record.temperatureCelsius, 310 - 273.15);
    EXPECT_EQ(record.availableSpare, 100);
    EXPECT_EQ(record.availableSpareThreshold, 10);
    EXPECT_EQ(record.percentageUsed, 3);
    EXPECT_EQ(record.dataUnitsRead.low, 123456789u);
    EXPECT_EQ(record.dataUnitsRead.high, 0u);
    EXPECT_EQ(record.dataUnitsWritten.low, 987654321u);
    EXPECT_EQ(record.powerCycles, 1234u);
    EXPECT_EQ(record.powerOnHours, 5678u);
    EXPECT_EQ(record.unsafeShutdowns, 12u);
    EXPECT_EQ(record.mediaErrors, 0u);
}

TEST(OrvantisNVMe, FailingDriveLogWithCountersPast64Bits)
{
    const auto record = parsed(logPage("failing.bin"));
    EXPECT_EQ(record.criticalWarning, 0x05);
    // 0 Kelvin means the drive reports no temperature.
    EXPECT_EQ(record.temperatureCelsius, 0);
    EXPECT_EQ(record.availableSpare, 5);
    // The wear figure may pass 100 percent and is kept as it is, not clamped.
    EXPECT_EQ(record.percentageUsed, 255);
    // Counters are 128 bits wide, split in two halves: this one is 2 * 2^64 + 0xFFFFFFFFFFFFFFF0.
    EXPECT_EQ(record.dataUnitsRead.low, 0xFFFFFFFFFFFFFFF0u);
    EXPECT_EQ(record.dataUnitsRead.high, 2u);
    EXPECT_EQ(record.dataUnitsWritten.low, 1ull << 60);
    EXPECT_EQ(record.dataUnitsWritten.high, 1u);
    // Does not fit in 32 bits, so a narrowed counter would show up as 1.
    EXPECT_EQ(record.powerCycles, (1ull << 40) + 1);
    EXPECT_EQ(record.powerOnHours, 20000u);
    EXPECT_EQ(record.unsafeShutdowns, 77u);
    EXPECT_EQ(record.mediaErrors, 17u);

    const auto info = DiskMetricsCollector::nvmeSMARTInfo(record);
    ASSERT_TRUE(info.has_value());
    // A log page brings no product name, and an empty one is shown as a dash.
    EXPECT_EQ(info->productName, "—");
    // The count alone is past 64 bits before any conversion to bytes, so the total stops at the
    // maximum instead of wrapping round.
    EXPECT_EQ(info->totalReadBytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(info->mediaErrors, 17u);
    EXPECT_EQ(info->criticalWarning, 0x05);
}

TEST(OrvantisNVMe, ShortPagesAndNullArgumentsAreRefused)
{
    const auto page = logPage("healthy.bin");
    OrvantisNVMeSMART record;
    std::memset(&record, 0, sizeof record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
    // One byte short of the 512 a page needs.
    EXPECT_FALSE(orvantis_parse_nvme_smart_log(bytes, 511, &record));
    EXPECT_FALSE(orvantis_parse_nvme_smart_log(nullptr, 512, &record));
    EXPECT_FALSE(orvantis_parse_nvme_smart_log(bytes, 512, nullptr));
    EXPECT_EQ(record.valid, 0);
    EXPECT_FALSE(orvantis_read_nvme_smart(nullptr));
    EXPECT_FALSE(orvantis_read_nvme_smart_under(nullptr, &record));
}

TEST(OrvantisNVMe, AControllerThatCannotBeAskedGivesNoLogButKeepsItsNames)
{
    OrvantisNVMeSMART record;
    // Filled with a non-zero pattern, so that the zeros checked below can only have been written
    // by the call.
    std::memset(&record, 0x7f, sizeof record);
    const auto root = test::fixturePath("nvme-unreadable-controller").string();
    EXPECT_FALSE(orvantis_read_nvme_smart_under(root.c_str(), &record));
    EXPECT_EQ(record.valid, 0);
    // The padding spaces are kept at this level.
    EXPECT_STREQ(record.productName, "Samsung SSD 980 PRO 1TB                 ");
    EXPECT_STREQ(record.firmwareRevision, "5B2QGXA7");
    EXPECT_EQ(record.mediaErrors, 0u);

    test::TemporaryFolder empty;
    // The record still holds the names from the call above; finding no controller must clear them
    // too.
    EXPECT_FALSE(orvantis_read_nvme_smart_under(empty.path().c_str(), &record));
    EXPECT_STREQ(record.productName, "");
}

}
}
