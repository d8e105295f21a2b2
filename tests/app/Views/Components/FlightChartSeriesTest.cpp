/*
 * Checks how recorded frames become the values, the scale and the tick labels of a chart. Each
 * case passes frames, a metric, the total memory and a language to flightChartSeries and reads the
 * labels through the series' own label function. The ticks divide the scale into quarters, so the
 * labels also check the maximum.
 */
#include "app/Views/Components/FlightChartSeries.hpp"

#include <QStringList>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// CPU and memory are fixed here, so the second test can expect 42 and, from 3072 MB, 3.0.
FlightFrame diskFrame(float read, float write)
{
    FlightFrame frame;
    frame.diskReadMBps = read;
    frame.diskWriteMBps = write;
    frame.cpuTotal = 42;
    frame.memUsedMB = 3072;
    return frame;
}

QStringList labels(const ChartSeries& series)
{
    QStringList texts;
    for (const double tick : series.ticks)
        texts << series.label(tick);
    return texts;
}

TEST(FlightChartSeriesTest, DiskScaleAndLabels)
{
    struct Case {
        std::vector<FlightFrame> frames;
        ResolvedLanguage language;
        double maximum;
        QStringList tickLabels;
    };
    // Read and write are added and the peak gets 15 % of headroom: 30 + 10 = 40 gives 46. A peak
    // of 2 would give 2.3, so the scale stays at its minimum of 10. Without frames it is 11.5,
    // which is that minimum with the same headroom.
    const Case cases[] = {
        {{diskFrame(10, 5), diskFrame(30, 10)}, ResolvedLanguage::en, 46,
         {"0 KB/s", "11.5 MB/s", "23.0 MB/s", "34.5 MB/s", "46.0 MB/s"}},
        {{diskFrame(10, 5), diskFrame(30, 10)}, ResolvedLanguage::pl, 46,
         {"0 KB/s", "11,5 MB/s", "23,0 MB/s", "34,5 MB/s", "46,0 MB/s"}},
        {{diskFrame(1, 1)}, ResolvedLanguage::en, 10, {"0 KB/s", "2.5 MB/s", "5.0 MB/s", "7.5 MB/s", "10.0 MB/s"}},
        {{}, ResolvedLanguage::en, 11.5, {"0 KB/s", "2.9 MB/s", "5.8 MB/s", "8.6 MB/s", "11.5 MB/s"}},
    };
    for (const Case& item : cases) {
        const ChartSeries series = flightChartSeries(item.frames, FlightMetricKind::disk, 16ULL << 30, item.language);
        EXPECT_DOUBLE_EQ(series.maxValue, item.maximum);
        EXPECT_EQ(labels(series), item.tickLabels);
        ASSERT_EQ(series.values.size(), item.frames.size());
    }
    const ChartSeries series = flightChartSeries({diskFrame(0.25f, 0.25f)}, FlightMetricKind::disk, 0, ResolvedLanguage::en);
    // Below 1 MB/s the label changes to KB/s, with 1024 to the MB.
    EXPECT_EQ(series.label(0.5), "512 KB/s");
    EXPECT_DOUBLE_EQ(series.values.front(), 0.5);
}

TEST(FlightChartSeriesTest, MemoryAndCPUScales)
{
    struct Case {
        std::uint64_t totalBytes;
        double maximum;
        QStringList tickLabels;
    };
    // The scale is the total memory in GiB, but at least 1. Labels are whole numbers with halves
    // rounded up: quarters of 18 are 4.5, 9 and 13.5, shown as 5, 9 and 14. On a scale of 1 the
    // rounding makes labels repeat.
    const Case cases[] = {
        {16ULL << 30, 16, {"0 GB", "4 GB", "8 GB", "12 GB", "16 GB"}},
        {18ULL << 30, 18, {"0 GB", "5 GB", "9 GB", "14 GB", "18 GB"}},
        {512ULL << 20, 1, {"0 GB", "0 GB", "1 GB", "1 GB", "1 GB"}},
        {0, 1, {"0 GB", "0 GB", "1 GB", "1 GB", "1 GB"}},
    };
    for (const Case& item : cases) {
        const ChartSeries series =
            flightChartSeries({diskFrame(0, 0)}, FlightMetricKind::memory, item.totalBytes, ResolvedLanguage::pl);
        EXPECT_DOUBLE_EQ(series.maxValue, item.maximum);
        EXPECT_EQ(labels(series), item.tickLabels);
        // The value stays 3.0 even where the scale ends at 1, so it is not cut to fit.
        EXPECT_DOUBLE_EQ(series.values.front(), 3.0) << "MiB shown as GiB";
    }
    const ChartSeries cpu = flightChartSeries({diskFrame(0, 0)}, FlightMetricKind::cpu, 0, ResolvedLanguage::en);
    EXPECT_EQ(labels(cpu), QStringList({"0%", "25%", "50%", "75%", "100%"}));
    EXPECT_DOUBLE_EQ(cpu.maxValue, 100);
    EXPECT_DOUBLE_EQ(cpu.values.front(), 42);
    EXPECT_EQ(ChartAxes::wholeNumber(-2.5, "%"), "-3%") << "halves away from zero";
}

}
}
