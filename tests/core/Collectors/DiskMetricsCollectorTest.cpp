/*
 * Checks disk rates, volume lists and NVMe health data, partly on recorded or hand-made input and
 * partly on the machine running the tests. Rates come from the difference between two sampleIO
 * calls, so a first sample serves as the baseline and a scripted reader supplies counters and
 * clock. Volume tests join a recorded mount table with fixed space figures, standing in for
 * statvfs. The live tests compare against a real write and against df, with tolerances because
 * other programs use the disk meanwhile.
 */
#include "core/Collectors/DiskMetricsCollector.hpp"

#include "core/Collectors/WholeDiskFilter.hpp"
#include "core/Platform/linux/CapturedCommand.hpp"
#include "core/Platform/linux/LinuxDiskStatsReader.hpp"
#include "core/Platform/linux/LinuxVolumeReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/support/TestSupport.hpp"

#include <COrvantisIOKit.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <unistd.h>

namespace orvantis
{
namespace
{

// statvfs answers for the recorded mount table.
std::optional<VolumeSpace> recordedSpace(const std::string& path)
{
    // Each row starts with total and available bytes. The third number is shared by "/" and
    // "/mnt/rootbind", and by "/home" and "/srv/www"; of each pair only the first is expected in
    // the volume list. "/boot/tiny" and "/opt/just-big" sit on either side of the size limit.
    static const std::map<std::string, VolumeSpace> figures {
        { "/", { 500'000'000'000, 100'000'000'000, 1 } },
        { "/dev", { 8'000'000'000, 8'000'000'000, 5 } },
        { "/run", { 1'600'000'000, 1'500'000'000, 6 } },
        { "/boot/efi", { 536'870'912, 500'000'000, 7 } },
        { "/home", { 1'000'000'000'000, 250'000'000'000, 8 } },
        { "/srv/www", { 1'000'000'000'000, 250'000'000'000, 8 } },
        { "/mnt/rootbind", { 500'000'000'000, 100'000'000'000, 1 } },
        { "/media/user/STICK DRIVE", { 32'000'000'000, 30'000'000'000, 9 } },
        { "/var/lib/containers/storage/overlay/abc/merged", { 500'000'000'000, 100'000'000'000, 10 } },
        { "/mnt/data", { 4'000'000'000'000, 1'000'000'000'000, 11 } },
        { "/boot/tiny", { 100'000'000, 50'000'000, 12 } },
        { "/snap/app/1", { 200'000'000, 0, 13 } },
        { "/mnt/auto", { 900'000'000'000, 1, 14 } },
        { "/opt/just-big", { 100'000'001, 1, 15 } },
        { "/mnt/backup", { 2'000'000'000'000, 1'500'000'000'000, 16 } },
    };
    // An unlisted path yields no value, as a failed statvfs would, rather than a volume of zero
    // bytes.
    const auto found = figures.find(path);
    return found == figures.end() ? std::nullopt : std::optional(found->second);
}

TEST(WholeDiskFilter, CountsWholeDisksOnly)
{
    // For sd, vd, xvd and hd names a trailing digit marks a partition, while further letters do
    // not, so "sdaa" is a disk. Names that already end in a digit mark partitions with "p":
    // nvme0n1 counts, nvme0n1p1 does not. Traffic on dm-0 or md0 also reaches the disks beneath,
    // so counting those would add the same bytes twice.
    const std::pair<const char*, bool> cases[] = {
        { "sda", true },
        { "sda1", false },
        { "sdaa", true },
        { "vda", true },
        { "vda3", false },
        { "xvdb", true },
        { "hdc", true },
        { "nvme0n1", true },
        { "nvme0n1p1", false },
        { "nvme10n2", true },
        { "mmcblk0", true },
        { "mmcblk0p2", false },
        { "mmcblk0boot0", true },
        { "loop0", false },
        { "ram0", false },
        { "zram0", false },
        { "dm-0", false },
        { "sr0", false },
        { "md0", false },
        { "fd0", false },
    };
    for (const auto& [name, counts] : cases) {
        EXPECT_EQ(countsAsWholeDisk(name), counts) << name;
    }
}

// Recorded counters, one reading per call, with a clock the test moves.
class SteppedDiskReader final : public DiskStatsReader
{
public:
    std::deque<std::vector<BlockDeviceCounters>> readings;
    // Only the tests move this, so the interval between two samples is exact and may even be zero.
    std::uint64_t clock = 1'000'000'000;

    std::vector<BlockDeviceCounters> readCounters() override
    {
        // Calling front() on an empty deque is undefined, so a test has to queue a reading for
        // each sample it takes.
        auto next = readings.front();
        readings.pop_front();
        return next;
    }
    std::uint64_t uptimeNanos() override { return clock; }
};

BlockDeviceCounters disk(std::uint64_t bytesRead, std::uint64_t bytesWritten)
{
    // Operations and sectors both get the byte count divided by 512, so 5'120'000 bytes become
    // 10'000 of each. Byte counts passed in should be multiples of 512, or the remainder is lost.
    return { "nvme0n1", bytesRead / 512, bytesRead / 512, bytesWritten / 512, bytesWritten / 512 };
}

TEST(DiskMetricsCollector, SumsTheWholeDisksOfARecordedTree)
{
    // Measured from an empty reading, the recorded counters are the session sums themselves.
    auto reader = std::make_shared<SteppedDiskReader>();
    reader->readings
        = { {}, LinuxDiskStatsReader(test::fixturePath("diskstats-partitions-dm-loop")).readCounters() };
    DiskMetricsCollector collector(reader);
    const auto first = collector.sampleIO();
    EXPECT_EQ(first.readBytesPerSec, 0);
    EXPECT_EQ(first.sessionReadBytes, 0u);
    // Exactly one second passes, so each rate equals its count: 7100 sectors of 512 bytes give
    // 3'635'200 bytes per second.
    reader->clock += 1'000'000'000;
    const auto snapshot = collector.sampleIO();
    // sda, nvme0n1 and mmcblk0: 7100 sectors read in 410 reads, 10200 written in 620 writes.
    EXPECT_EQ(snapshot.sessionReadBytes, 7100u * 512);
    EXPECT_EQ(snapshot.sessionWriteBytes, 10200u * 512);
    EXPECT_DOUBLE_EQ(snapshot.readIOPS, 410);
    EXPECT_DOUBLE_EQ(snapshot.writeIOPS, 620);
    EXPECT_DOUBLE_EQ(snapshot.readBytesPerSec, 7100.0 * 512);
}

TEST(DiskMetricsCollector, MissingDiskStatisticsGiveZeroRates)
{
    test::TemporaryFolder empty;
    DiskMetricsCollector collector(std::make_shared<LinuxDiskStatsReader>(empty.path()));
    // The first call only sets the baseline; the second takes the path that computes rates, which
    // must also cope with having no devices.
    collector.sampleIO();
    const auto snapshot = collector.sampleIO();
    EXPECT_EQ(snapshot.readBytesPerSec, 0);
    EXPECT_EQ(snapshot.writeIOPS, 0);
    EXPECT_EQ(snapshot.sessionWriteBytes, 0u);
}

TEST(DiskMetricsCollector, ReadsRecordedTreesTheSameUnderAPolishLocale)
{
    // Polish formatting uses a decimal comma, which would expose number parsing that follows the
    // locale. Asserting the switch keeps the test from passing without having tried it.
    ASSERT_TRUE(test::switchToPolishLocale());
    const auto counters
        = LinuxDiskStatsReader(test::fixturePath("diskstats-partitions-dm-loop")).readCounters();
    LinuxVolumeReader reader(test::fixturePath("mounts-bind-usb-overlay"), recordedSpace);
    const auto volumes = DiskMetricsCollector::collectVolumes(reader);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // locale changed for later tests.
    test::restoreCLocale();
    // The reader returns partitions and virtual devices too; the choice of whole disks is made
    // later, when the collector sums them.
    ASSERT_EQ(counters.size(), 11u);
    EXPECT_EQ(counters[1], (BlockDeviceCounters { "sda", 100, 1000, 200, 2000 }));
    EXPECT_EQ(volumes.size(), 8u);
}

TEST(DiskMetricsCollector, RatesAndSessionSumsBetweenSamples)
{
    auto reader = std::make_shared<SteppedDiskReader>();
    reader->readings = { { disk(5'120'000, 1'024'000) }, { disk(10'240'000, 2'048'000) },
        { disk(12'288'000, 4'096'000) }, { disk(13'312'000, 512'000) } };
    DiskMetricsCollector collector(reader);
    collector.sampleIO();

    // Half a second in which 5'120'000 more bytes were read, hence a rate of 10'240'000 per
    // second.
    reader->clock += 500'000'000;
    auto snapshot = collector.sampleIO();
    EXPECT_NEAR(snapshot.readBytesPerSec, 10'240'000, 1e-6);
    EXPECT_EQ(snapshot.sessionReadBytes, 5'120'000u);

    // The same uptime again: no rates, sums kept, the new totals remembered.
    snapshot = collector.sampleIO();
    EXPECT_EQ(snapshot.readBytesPerSec, 0);
    EXPECT_EQ(snapshot.writeBytesPerSec, 0);
    // The 2'048'000 bytes read since the last sample are not added, because no time has passed to
    // measure them over.
    EXPECT_EQ(snapshot.sessionReadBytes, 5'120'000u);

    // Bytes written went back (a drive went away): 0 for that counter, the rest still counts.
    reader->clock += 1'000'000'000;
    snapshot = collector.sampleIO();
    EXPECT_EQ(snapshot.writeBytesPerSec, 0);
    // Measured from the third reading, not the second: 13'312'000 - 12'288'000 is 1'024'000 bytes
    // in one second.
    EXPECT_NEAR(snapshot.readBytesPerSec, 1'024'000, 1e-6);
    EXPECT_EQ(snapshot.sessionWriteBytes, 1'024'000u);
}

std::string testFolder()
{
    // The written file has to lie on a real disk; on a tmpfs folder the write would not move any
    // disk counter.
    return ORVANTIS_BINARY_DIR;
}

TEST(DiskMetricsCollector, SeesA64MiBWriteOnThisMachine)
{
    constexpr std::size_t size = 64u << 20;
    DiskMetricsCollector collector;
    collector.sampleIO();
    // Started right after the baseline sample, so that this interval nearly matches the one the
    // collector measures for itself.
    const auto started = std::chrono::steady_clock::now();
    const std::string path = testFolder() + "/disk-sampler-write.bin";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> chunk(1u << 20, 'x');
    for (std::size_t written = 0; written < size; written += chunk.size()) {
        ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
    // Without the sync the data could still sit in the page cache when the second sample is taken,
    // and the counters would not show it.
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
    unlink(path.c_str());
    const auto snapshot = collector.sampleIO();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // A lower bound only, since writes by other programs are counted as well.
    EXPECT_GE(snapshot.sessionWriteBytes, size);
    // The rate times the interval gives back the bytes written in it.
    EXPECT_NEAR(snapshot.writeBytesPerSec * elapsed, static_cast<double>(snapshot.sessionWriteBytes),
        0.1 * static_cast<double>(snapshot.sessionWriteBytes));
}

TEST(DiskMetricsCollector, VolumeListOfARecordedMountTable)
{
    LinuxVolumeReader reader(test::fixturePath("mounts-bind-usb-overlay"), recordedSpace);
    const auto volumes = DiskMetricsCollector::collectVolumes(reader);
    // "/" without a label is shown as "Root (/)", and the last three rows take the final part of
    // their path as the name. Code point order puts capitals first, so "STICK" comes before
    // "backup". A volume of exactly 100'000'000 bytes is left out, and one byte more is enough to
    // be listed.
    struct Expected {
        const char* path;
        const char* name;
        bool internal;
    };
    // Pseudo file systems, bind mounts, the automount point and volumes of 100 MB or less are
    // left out; "/" leads, the rest by name in code point order.
    const Expected expected[] = {
        { "/", "Root (/)", true },
        { "/mnt/data", "Archive", false },
        { "/boot/efi", "EFI", true },
        { "/home", "Home Data", true },
        { "/media/user/STICK DRIVE", "STICK", false },
        { "/mnt/backup", "backup", false },
        { "/opt/just-big", "just-big", true },
        { "/var/lib/containers/storage/overlay/abc/merged", "merged", false },
    };
    // The loop indexes expected by the position in volumes, so the sizes must agree before it
    // runs.
    ASSERT_EQ(volumes.size(), std::size(expected));
    for (std::size_t index = 0; index < volumes.size(); ++index) {
        EXPECT_EQ(volumes[index].mountPath, expected[index].path);
        EXPECT_EQ(volumes[index].id, expected[index].path);
        EXPECT_EQ(volumes[index].name, expected[index].name);
        EXPECT_EQ(volumes[index].isInternal, expected[index].internal) << expected[index].path;
        EXPECT_EQ(volumes[index].purgeableCapacityBytes, 0u);
    }
    EXPECT_EQ(volumes[0].totalBytes, 500'000'000'000u);
    EXPECT_EQ(volumes[0].availableBytes, 100'000'000'000u);
}

TEST(DiskMetricsCollector, LabelledRootKeepsItsLabelAndAnUnreadableTableGivesNoVolumes)
{
    test::TemporaryFolder tree;
    // The folder is still empty here, so there is no mount table to read; the files below are
    // added only afterwards.
    EXPECT_TRUE(
        DiskMetricsCollector::collectVolumes(*std::make_unique<LinuxVolumeReader>(tree.path(), recordedSpace))
            .empty());
    tree.write("proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    std::filesystem::create_directories(tree.path() / "sys/dev/block");
    std::filesystem::create_directories(tree.path() / "dev/disk/by-label");
    std::filesystem::create_directory_symlink("../../block/sda/sda1", tree.path() / "sys/dev/block/8:1");
    // Neither link has an existing target in this tree. The label is the name of this link, and it
    // must be matched to /dev/sda1 although no such file can be opened.
    std::filesystem::create_symlink("../../sda1", tree.path() / "dev/disk/by-label/debian-root");
    LinuxVolumeReader reader(tree.path(), recordedSpace);
    const auto volumes = DiskMetricsCollector::collectVolumes(reader);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "debian-root");
    // Without a readable sys entry the root counts as internal.
    EXPECT_TRUE(volumes[0].isInternal);
}

// df -B1 --output=size,avail / as two numbers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> dfRoot()
{
    const auto df
        = runCapturingOutput({ "/bin/df", "-B1", "--output=size,avail", "/" }, std::chrono::seconds(10));
    if (!df) {
        return std::nullopt;
    }
    // The first line is df's heading and the second holds the two figures, so fewer than two lines
    // means there is no result.
    const auto lines = linux_text::splitLines(*df);
    if (lines.size() < 2) {
        return std::nullopt;
    }
    const auto pieces = linux_text::splitWhitespace(lines[1]);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    return std::pair { linux_text::parseUnsigned(pieces[0]).value_or(0),
        linux_text::parseUnsigned(pieces[1]).value_or(0) };
}

TEST(DiskMetricsCollector, RootVolumeMatchesDfOnThisMachine)
{
    // Other programs write meanwhile: the volume list is read between two df runs.
    const auto dfBefore = dfRoot();
    const auto volumes = DiskMetricsCollector::collectVolumes();
    const auto dfAfter = dfRoot();
    ASSERT_TRUE(dfBefore && dfAfter);
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].mountPath, "/");
    // The volume figures must lie between the two df readings, widened by this much at both ends.
    // Free space can move either way, hence min and max, and the slack is added rather than
    // subtracted so that unsigned values cannot wrap.
    constexpr std::uint64_t mebibyte = 1 << 20;
    EXPECT_GE(volumes[0].totalBytes + mebibyte, std::min(dfBefore->first, dfAfter->first));
    EXPECT_LE(volumes[0].totalBytes, std::max(dfBefore->first, dfAfter->first) + mebibyte);
    EXPECT_GE(volumes[0].availableBytes + mebibyte, std::min(dfBefore->second, dfAfter->second));
    EXPECT_LE(volumes[0].availableBytes, std::max(dfBefore->second, dfAfter->second) + mebibyte);

    // No pseudo file system other than the root itself is listed.
    std::map<std::string, std::string> typeOfPath;
    const auto table = linux_text::readFile("/proc/self/mountinfo").value();
    for (const auto line : linux_text::splitLines(table)) {
        // The mount point is the fifth field, but a varying number of optional fields follows it,
        // so the type is found by the "-" before it. In "22 1 8:1 / / rw - ext4 /dev/sda1 rw" this
        // gives "/" and "ext4".
        const auto fields = linux_text::splitWhitespace(line);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() > 4 && dash != fields.end() && dash + 1 != fields.end()) {
            typeOfPath[std::string(fields[4])] = std::string(*(dash + 1));
        }
    }
    for (const auto& volume : volumes) {
        // The root is listed whatever its type, for instance when the tests run in a container or
        // a live system.
        if (volume.mountPath == "/") {
            continue;
        }
        for (const char* pseudo :
            { "tmpfs", "devtmpfs", "squashfs", "proc", "sysfs", "cgroup", "cgroup2", "devpts" }) {
            EXPECT_NE(typeOfPath[volume.mountPath], pseudo) << volume.mountPath;
        }
    }
}

OrvantisNVMeSMART validRecord()
{
    OrvantisNVMeSMART record;
    // Zeroing makes the text fields empty, terminated strings and the counters 0, so each test
    // sets only what it is about.
    std::memset(&record, 0, sizeof record);
    record.valid = 1;
    return record;
}

TEST(DiskMetricsCollector, NVMeRecordBecomesHealthInfo)
{
    auto record = validRecord();
    std::strcpy(record.productName, "  Samsung SSD 980 PRO 1TB  \n");
    std::strcpy(record.firmwareRevision, "5B2QGXA7 ");
    record.temperatureCelsius = 36.85;
    record.criticalWarning = 0x05;
    record.availableSpare = 90;
    record.availableSpareThreshold = 10;
    record.percentageUsed = 120;
    record.dataUnitsRead = { 3, 7 };
    record.dataUnitsWritten = { 1ull << 60, 0 };
    record.powerCycles = 1500;
    record.powerOnHours = 20000;
    record.unsafeShutdowns = 42;
    record.mediaErrors = 17;
    const auto info = DiskMetricsCollector::nvmeSMARTInfo(record);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->productName, "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(info->firmwareRevision, "5B2QGXA7");
    EXPECT_EQ(info->temperatureCelsius, 36.85);
    EXPECT_EQ(info->criticalWarning, 0x05);
    EXPECT_EQ(info->availableSparePercent, 90);
    EXPECT_EQ(info->availableSpareThresholdPercent, 10);
    // Wear above 100 percent is passed through, not clamped.
    EXPECT_EQ(info->percentageUsed, 120);
    // Only the low 64 bits count; a product past 64 bits saturates.
    EXPECT_EQ(info->totalReadBytes, 1'536'000u);
    EXPECT_EQ(info->totalWrittenBytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(info->powerCycles, 1500u);
    EXPECT_EQ(info->powerOnHours, 20000u);
    EXPECT_EQ(info->unsafeShutdowns, 42u);
    EXPECT_EQ(info->mediaErrors, 17u);
}

TEST(DiskMetricsCollector, NVMeNamesFallBackAndStayValidText)
{
    auto blank = validRecord();
    std::strcpy(blank.productName, "   \t ");
    // A name of blanks alone becomes a dash, whereas an empty firmware revision simply stays
    // empty.
    EXPECT_EQ(DiskMetricsCollector::nvmeSMARTInfo(blank)->productName, "—");
    EXPECT_EQ(DiskMetricsCollector::nvmeSMARTInfo(blank)->firmwareRevision, "");

    auto full = validRecord();
    // The field is filled to its last byte without a terminator, so the conversion has to stop at
    // the field size, 128 characters, rather than search for a zero.
    std::memset(full.productName, 'A', sizeof full.productName);
    EXPECT_EQ(DiskMetricsCollector::nvmeSMARTInfo(full)->productName, std::string(128, 'A'));

    auto broken = validRecord();
    // 0xff is never valid in UTF-8, and 0xc3 needs a continuation byte that "(" is not. Each
    // becomes one replacement character, and the "(" survives.
    std::strcpy(broken.productName, "Disk\xff\xc3(");
    EXPECT_EQ(DiskMetricsCollector::nvmeSMARTInfo(broken)->productName, "Disk\xEF\xBF\xBD\xEF\xBF\xBD(");

    auto invalid = validRecord();
    invalid.valid = 0;
    EXPECT_FALSE(DiskMetricsCollector::nvmeSMARTInfo(invalid).has_value());
}

TEST(DiskMetricsCollector, NoReadableNVMeIsAbsent)
{
    // Skipped only when the device can be opened for reading; a machine with an NVMe disk that
    // this user may not read still runs the check.
    if (std::filesystem::exists("/sys/class/nvme") && access("/dev/nvme0", R_OK) == 0) {
        GTEST_SKIP() << "this machine has a readable NVMe controller";
    }
    EXPECT_FALSE(DiskMetricsCollector::collectNVMeSMART().has_value());
}

}
}
