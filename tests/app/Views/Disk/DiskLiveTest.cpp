/*
 * Runs the disk page over the real disks of this machine. The fixture shows the page, starts the
 * store and waits for a first disk sample and volume list. One test then writes a file and waits
 * for it to appear in the rates and the session total; the other compares the volumes with df,
 * empties the list and asks for a refresh. Waiting loops keep processing Qt events, so that the
 * store and the page can move on.
 */
#include "app/Views/Disk/DiskPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Disk/DiskHealthCard.hpp"
#include "app/Views/Disk/DiskVolumesCard.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"
#include "tests/support/ChildProcess.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <charconv>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <unistd.h>

// The disk page over this machine: the real store and its local backend while the test writes.
namespace orvantis {
namespace {

// df's size and available bytes by mount point.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> dfTable()
{
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> table;
    std::istringstream lines(test::runForOutput({"df", "-B1", "--output=target,size,avail"}));
    std::string line;
    // Drops df's column headings.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string target;
        std::uint64_t size = 0;
        std::uint64_t available = 0;
        // A line that does not read as one word followed by two numbers is left out of the table.
        // With -B1 the numbers are plain bytes, directly comparable with the store's.
        if (fields >> target >> size >> available)
            table[target] = {size, available};
    }
    return table;
}

class DiskLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed to English because the write test compares the subtitle's wording.
        store().setLanguageSetting(AppLanguage::english);
        page = std::make_unique<DiskPerformanceView>(store());
        page->resize(1094, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        store().start();
        // Both conditions matter: the tests dereference currentDisk() without checking it, and a
        // loop over an empty volume list would pass without comparing anything.
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return store().currentDisk().has_value() && !store().volumes().empty();
        }, std::chrono::seconds(30)));
    }
    void TearDown() override { store().stop(); }
    TelemetryStore& store() { return *views.store; }

    // Declared before the page so that it is destroyed after it; the page is built over this
    // store.
    test::ViewStore views;
    std::unique_ptr<DiskPerformanceView> page;
};

TEST_F(DiskLiveTest, A64MiBWriteShowsInTheRatesAndTheSessionTotal)
{
    constexpr std::uint64_t size = 64u << 20;
    // Taken before the write, since the session total may already be above zero.
    const std::uint64_t before = store().currentDisk()->sessionWriteBytes;
    const std::string path = std::string(ORVANTIS_BINARY_DIR) + "/disk-page-write.bin";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> chunk(1u << 20, 'x');
    // 64 chunks of 1 MiB; a short write fails the test, so the file is known to hold the full
    // size.
    for (std::uint64_t written = 0; written < size; written += chunk.size())
        ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    // Forces the data out to the device. Without it the bytes could sit in the page cache, and
    // unlinking the file could discard them before the disk counters ever moved.
    ASSERT_EQ(fdatasync(fd), 0);
    close(fd);
    unlink(path.c_str());

    bool sawWrite = false;
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        const auto& disk = store().currentDisk();
        // Rates are momentary while the total keeps growing, so a non-zero rate is remembered: the
        // sample that shows it need not be the one in which the total reaches before + 64 MiB.
        sawWrite = sawWrite || (disk->writeBytesPerSec > 0 && disk->writeIOPS > 0);
        return sawWrite && disk->sessionWriteBytes >= before + size;
    }, std::chrono::seconds(15)));
    // Gives the page a chance to take up the last sample before its subtitle is compared with the
    // store.
    QCoreApplication::processEvents();
    // The subtitle shows the grown total.
    const QString subtitle = page->volumesCard()->subtitle();
    EXPECT_TRUE(subtitle.endsWith(QString::fromStdString(" · write " +
                Formatters::bytes(store().currentDisk()->sessionWriteBytes, ResolvedLanguage::en))))
        << subtitle.toStdString();
}

TEST_F(DiskLiveTest, VolumeRowsAgreeWithDfAndRefreshRepublishesThem)
{
    const auto df = dfTable();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Free space can change between the df run and the store's own reading, so available bytes may
    // differ by 16 MiB. Total size gets no such margin.
    constexpr std::uint64_t slack = 16u << 20;
    for (const VolumeInfo& volume : store().volumes()) {
        const auto found = df.find(volume.mountPath);
        ASSERT_NE(found, df.end()) << volume.mountPath;
        EXPECT_EQ(volume.totalBytes, found->second.first) << volume.mountPath;
        const auto available = static_cast<std::int64_t>(volume.availableBytes);
        EXPECT_NEAR(static_cast<double>(available), static_cast<double>(found->second.second), static_cast<double>(slack))
            << volume.mountPath;
        VolumeRowView* row = page->volumesCard()->row(volume.id);
        ASSERT_NE(row, nullptr) << volume.id;
    }

    // Emptying the list first makes the refill after the click visible as rows coming back.
    store().setVolumes({});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->volumesCard()->rows().empty());
    page->healthCard()->refreshButton()->click();
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !page->volumesCard()->rows().empty();
    }));
}

}
}
