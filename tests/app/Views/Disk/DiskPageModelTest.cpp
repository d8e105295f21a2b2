/*
 * Checks the functions that turn disk records into the texts, colours and fractions of the disk
 * page, with no store or widget involved. They take plain records or empty optionals plus, for
 * most, a language, so the tests are largely tables of inputs at the edges of a rule with the
 * expected output beside them. Polish results stand next to English ones to hold both the wording
 * and the decimal comma. Rounding differs between the functions, and several cases exist to hold
 * those differences.
 */
#include "app/Views/Disk/DiskPageModel.hpp"

#include "app/Design/Theme.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

using DiskPageModel::healthBadge;
constexpr auto en = ResolvedLanguage::en;
constexpr auto pl = ResolvedLanguage::pl;

// The default of 41 °C counts as a real reading, so tests that are not about temperature need not
// set it. Fields not assigned here keep the type's defaults.
NVMeSMARTInfo smartWith(int percentageUsed, double celsius = 41)
{
    NVMeSMARTInfo smart;
    smart.productName = "Samsung SSD 980 PRO 1TB";
    smart.firmwareRevision = "5B2QGXA7";
    smart.percentageUsed = percentageUsed;
    smart.temperatureCelsius = celsius;
    return smart;
}

// Health is 100 minus the percentage used, kept within 0 to 100: 120 used would be −20 and shows
// 0%, and −5 would be 105 and shows 100%. Up to 20 used is green, 21 to 50 amber, and from 51 on
// coral.
TEST(DiskPageModel, HealthBadgeTextAndColourAtTheBandEdges)
{
    struct Case {
        int percentageUsed;
        const char* english;
        const char* polish;
        QColor color;
    };
    const Case cases[] = {
        {20, "Health 80%", "Żywotność 80%", Theme::liveGreen()},
        {21, "Health 79%", "Żywotność 79%", Theme::warningAmber()},
        {50, "Health 50%", "Żywotność 50%", Theme::warningAmber()},
        {51, "Health 49%", "Żywotność 49%", Theme::criticalCoral()},
        {120, "Health 0%", "Żywotność 0%", Theme::criticalCoral()},
        {-5, "Health 100%", "Żywotność 100%", Theme::liveGreen()},
    };
    for (const Case& c : cases) {
        const auto english = healthBadge(smartWith(c.percentageUsed), en);
        ASSERT_TRUE(english) << c.percentageUsed;
        EXPECT_EQ(english->text, QString::fromUtf8(c.english));
        EXPECT_EQ(english->color, c.color) << c.percentageUsed;
        EXPECT_EQ(healthBadge(smartWith(c.percentageUsed), pl)->text, QString::fromUtf8(c.polish));
    }
    // No record means no badge at all, not a badge reading 0%.
    EXPECT_FALSE(healthBadge(std::nullopt, en));
}

// A SMART record decides alone, even when its reading is unusable; the thermal snapshot is
// consulted when there is no record.
TEST(DiskPageModel, TemperatureComesFromSmartWheneverThereIsARecord)
{
    ThermalSnapshot thermal;
    thermal.ssdCelsius = 40;
    struct Case {
        std::optional<NVMeSMARTInfo> smart;
        std::optional<ThermalSnapshot> thermal;
        std::optional<QString> badge;
        QColor color;
    };
    // A reading must be above 5 °C to count. The cut is made on the raw number and not on the
    // rounded text: 5.0 is hidden, while 5.4 is shown although it also reads "5 °C". An empty
    // thermal snapshot gives no badge, the same as no snapshot.
    const Case cases[] = {
        // A record reporting 0 hides the badge even with a thermal SSD reading.
        {smartWith(3, 0), thermal, std::nullopt, {}},
        {smartWith(3, 5.0), thermal, std::nullopt, {}},
        {smartWith(3, 5.4), std::nullopt, QStringLiteral("5 °C"), Theme::thermalColor(5.4)},
        {smartWith(3, 85), std::nullopt, QStringLiteral("85 °C"), Theme::criticalCoral()},
        {smartWith(3, 65), std::nullopt, QStringLiteral("65 °C"), Theme::warningAmber()},
        {smartWith(3, 48), std::nullopt, QStringLiteral("48 °C"), Theme::gpuAccent()},
        {std::nullopt, thermal, QStringLiteral("40 °C"), Theme::thermalColor(40)},
        {std::nullopt, ThermalSnapshot{}, std::nullopt, {}},
        {std::nullopt, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto badge = DiskPageModel::temperatureBadge(c.smart, c.thermal, en);
        // −1 in the failure message marks a case without a SMART record.
        ASSERT_EQ(badge.has_value(), c.badge.has_value()) << (c.smart ? c.smart->temperatureCelsius : -1);
        if (badge) {
            EXPECT_EQ(badge->text, *c.badge);
            EXPECT_EQ(badge->color, c.color);
        }
    }
}

TEST(DiskPageModel, ProductLineNamesNoAppleStorageOnLinux)
{
    // With a record its product name is the line. Without one the flag decides between a dash and
    // the Apple wording, and it also switches the volumes title below.
    EXPECT_EQ(DiskPageModel::productLine(smartWith(3), false), "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(DiskPageModel::productLine(std::nullopt, false), "—");
    EXPECT_EQ(DiskPageModel::productLine(std::nullopt, true), "Apple NVMe / APFS Storage");
    EXPECT_EQ(DiskPageModel::volumesTitle(false, en), "Volumes & Session I/O");
    EXPECT_EQ(DiskPageModel::volumesTitle(false, pl), "Wolumeny i sesja I/O");
    EXPECT_EQ(DiskPageModel::volumesTitle(true, en), "APFS Volumes & Session I/O");
    EXPECT_EQ(DiskPageModel::volumesTitle(true, pl), "Wolumeny APFS i sesja I/O");
    // A product name with a line break stays one line.
    auto hostile = smartWith(3);
    // U+202E is the right-to-left override character; the assertion below concerns the line break.
    hostile.productName = "Evil\nDrive\u202E";
    EXPECT_FALSE(DiskPageModel::productLine(hostile, false).contains(QLatin1Char('\n')));
}

TEST(DiskPageModel, OperationCountsRoundHalfAwayAndTreatNonFiniteAsZero)
{
    struct Case {
        double rate;
        const char* text;
    };
    // The halves tell the rounding rules apart: rounding half to even would turn 0.5 into 0 and
    // 412.5 into 412, where 1 and 413 are expected. NaN and infinity have no integer value to
    // print and give 0.
    const Case cases[] = {{0.5, "1 IOPS"}, {2.49, "2 IOPS"}, {412.5, "413 IOPS"}, {0, "0 IOPS"},
                          {std::numeric_limits<double>::quiet_NaN(), "0 IOPS"},
                          {std::numeric_limits<double>::infinity(), "0 IOPS"}};
    for (const Case& c : cases)
        EXPECT_EQ(DiskPageModel::iopsText(c.rate), c.text) << c.rate;
}

TEST(DiskPageModel, HeaderColumnsWithAndWithoutASnapshot)
{
    // Before the first sample the columns show zeros, so the header has text from the start.
    const auto idle = DiskPageModel::readColumn(std::nullopt, en);
    EXPECT_EQ(idle.label, "Read");
    EXPECT_EQ(idle.value, "0 B/s");
    EXPECT_EQ(idle.operations, "0 IOPS");
    DiskIOSnapshot disk;
    // 1,572,864 bytes per second shows as 1.5, so MB is counted in steps of 1024 here.
    disk.readBytesPerSec = 1.5 * 1024 * 1024;
    disk.writeBytesPerSec = 0;
    disk.writeIOPS = 7.5;
    EXPECT_EQ(DiskPageModel::readColumn(disk, pl).value, "1,5 MB/s");
    EXPECT_EQ(DiskPageModel::writeColumn(disk, pl).label, "Zapis");
    EXPECT_EQ(DiskPageModel::writeColumn(disk, en).operations, "8 IOPS");
}

TEST(DiskPageModel, ChartLabelsSubtitleAndReadouts)
{
    struct Case {
        double value;
        const char* english;
        const char* polish;
    };
    // Values below 100 keep one decimal, and from 100 on there is none. The unrounded value
    // decides, so 99.96 prints as "100.0" while 100 prints as "100".
    const Case cases[] = {{2.5, "2.5 MB/s", "2,5 MB/s"}, {99.96, "100.0 MB/s", "100,0 MB/s"},
                          {100, "100 MB/s", "100 MB/s"}, {120.4, "120 MB/s", "120 MB/s"}, {0, "0.0 MB/s", "0,0 MB/s"}};
    for (const Case& c : cases) {
        EXPECT_EQ(DiskPageModel::yLabel(c.value, en), c.english);
        EXPECT_EQ(DiskPageModel::yLabel(c.value, pl), c.polish);
    }
    EXPECT_EQ(DiskPageModel::chartSubtitle(160, FlightTimeWindow::fifteenMinutes, en),
              "Window 15m · 160 frames (click chart to pin snapshot)");
    EXPECT_EQ(DiskPageModel::chartSubtitle(3, FlightTimeWindow::oneHour, pl),
              "Okno 1h · 3 ramek (kliknij wykres, aby przypiąć migawkę)");
    // With no frames the window is not mentioned and the text describes the live chart instead.
    EXPECT_EQ(DiskPageModel::chartSubtitle(0, FlightTimeWindow::oneHour, en), "Live block read and write transfer rates");
    FlightFrame frame;
    // 12.25 is exact in binary, so this is a true tie, and it prints as 12,2 rather than 12,3. The
    // operation counts above round such ties the other way.
    frame.diskReadMBps = 12.25f;
    frame.diskWriteMBps = 3.0f;
    EXPECT_EQ(DiskPageModel::frameReadout(frame, QStringLiteral("14:02"), pl), "R: 12,2 MB/s · W: 3,0 MB/s · 14:02");
    TelemetryHistoryPoint point;
    // The write rate is left untouched and reads as 0.0.
    point.diskReadMBps = 1.26;
    EXPECT_EQ(DiskPageModel::liveReadout(point, en), "R: 1.3 MB/s · W: 0.0 MB/s");
}

TEST(DiskPageModel, SmartTilesAndSubtitle)
{
    NVMeSMARTInfo smart = smartWith(3, 37.26);
    smart.powerCycles = 1520;
    smart.mediaErrors = 0;
    smart.powerOnHours = 8760;
    smart.availableSparePercent = 100;
    smart.totalWrittenBytes = 2'000'000'000'000ULL;
    // Tiles are found by position: 0 total written, 2 temperature, 3 available spare, 4 power-on
    // hours, 5 power cycles and media errors. Reordering them breaks the indices here and in the
    // page's tests.
    const auto english = DiskPageModel::smartTiles(smart, en);
    EXPECT_EQ(english[0].label, "Total Written (TBW)");
    EXPECT_EQ(english[2].value, "37.3 °C");
    EXPECT_EQ(english[3].value, "100%");
    EXPECT_EQ(english[4].value, "8760 h");
    EXPECT_EQ(english[5].value, "1520 / 0");
    const auto polish = DiskPageModel::smartTiles(smart, pl);
    EXPECT_EQ(polish[2].value, "37,3 °C");
    EXPECT_EQ(polish[5].label, "Cykle / Błędy nośnika");
    // The same 5 °C cut as for the badge, but the tile stays in place and shows a dash, so the
    // positions of the others do not shift.
    smart.temperatureCelsius = 5.0;
    EXPECT_EQ(DiskPageModel::smartTiles(smart, en)[2].value, "—");
    EXPECT_EQ(DiskPageModel::smartSubtitle(smart, en), "Samsung SSD 980 PRO 1TB · FW 5B2QGXA7");
    EXPECT_EQ(DiskPageModel::smartSubtitle(std::nullopt, pl), "Odczyt sprzętowy SMART z kontrolera NVMe");
}

TEST(DiskPageModel, VolumeUsageColourFractionAndPurgeable)
{
    constexpr std::uint64_t gib = 1ULL << 30;
    struct Case {
        std::uint64_t total;
        std::uint64_t available;
        double fraction;
        QColor color;
    };
    // The fraction is (total − available) / total: 251 of 1000 GiB free gives 0.749. A total of
    // zero gives 0 instead of a division by zero, and more available than total gives 0 as well,
    // where a plain unsigned subtraction would wrap to a huge number. Amber starts at exactly 0.75
    // and coral at exactly 0.9.
    const Case cases[] = {
        {0, 0, 0, Theme::cpuUser()},
        {100 * gib, 200 * gib, 0, Theme::cpuUser()},
        {1000 * gib, 251 * gib, 0.749, Theme::cpuUser()},
        {100 * gib, 25 * gib, 0.75, Theme::warningAmber()},
        {100 * gib, 10 * gib, 0.9, Theme::criticalCoral()},
        {100 * gib, 0, 1, Theme::criticalCoral()},
    };
    for (const Case& c : cases) {
        VolumeInfo volume{"/", "Root (/)", "/", c.total, c.available, 0, true};
        const auto row = DiskPageModel::volumeRow(volume, en);
        EXPECT_NEAR(row.fraction, c.fraction, 1e-9) << c.total << " " << c.available;
        EXPECT_EQ(row.color, c.color) << c.total << " " << c.available;
        // Zero purgeable bytes produce no text, so the row has nothing to show for them.
        EXPECT_FALSE(row.purgeable);
    }
    VolumeInfo empty{"/mnt/x", "x", "/mnt/x", 0, 0, 0, false};
    EXPECT_EQ(DiskPageModel::volumeRow(empty, en).usage, "0 B / 0 B");
    // 2 GiB prints as 2.00 GB, so sizes too are counted in steps of 1024.
    VolumeInfo purgeable{"/", "Root (/)", "/", 100 * gib, 40 * gib, 2 * gib, true};
    EXPECT_EQ(DiskPageModel::volumeRow(purgeable, en).purgeable, "Purgeable: 2.00 GB");
    EXPECT_EQ(DiskPageModel::volumeRow(purgeable, pl).purgeable, "Oczyszczalne: 2,00 GB");
    EXPECT_TRUE(DiskPageModel::volumeRow(purgeable, pl).available.startsWith("Wolne: "));
    DiskIOSnapshot disk;
    disk.sessionReadBytes = 1'250'000'000;
    // A missing snapshot reads as a session with no traffic.
    EXPECT_EQ(DiskPageModel::volumesSubtitle(std::nullopt, en), "Session: read 0 B · write 0 B");
    EXPECT_TRUE(DiskPageModel::volumesSubtitle(disk, pl).startsWith("Sesja: odczyt "));
}

}
}
