/*
 * Turns recorded frames into what a chart needs for one metric: first the scale, ticks and label
 * rule, then one value per frame in the unit of that scale. CPU and memory take fixed axes, while
 * disk derives its scale from the frames themselves.
 */
#include "app/Views/Components/FlightChartSeries.hpp"

#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

std::vector<double> quarters(double maximum)
{
    return {0, maximum * 0.25, maximum * 0.5, maximum * 0.75, maximum};
}

}

// NaN and infinities become 0, because casting them to an integer is undefined.
QString ChartAxes::wholeNumber(double value, const char* suffix)
{
    // std::round rounds halves away from zero.
    const double rounded = std::isfinite(value) ? std::round(value) : 0.0;
    return QString::number(static_cast<long long>(rounded)) + QString::fromUtf8(suffix);
}

ChartSeries ChartAxes::percentAxis()
{
    return {{}, 100, {0, 25, 50, 75, 100}, [](double value) { return wholeNumber(value, "%"); }};
}

ChartSeries ChartAxes::memoryAxis(std::uint64_t totalMemoryBytes)
{
    // Divides by the bytes in one GiB. 16 GiB gives ticks at 0, 4, 8, 12 and 16, and an unknown
    // total of 0 falls back to a scale of 1.
    const double gigabytes = std::max(static_cast<double>(totalMemoryBytes) / 1073741824.0, 1.0);
    return {{}, gigabytes, quarters(gigabytes), [](double value) { return wholeNumber(value, " GB"); }};
}

ChartSeries flightChartSeries(const std::vector<FlightFrame>& frames, FlightMetricKind metric,
                              std::uint64_t totalMemoryBytes, ResolvedLanguage language)
{
    ChartSeries series;
    switch (metric) {
    case FlightMetricKind::cpu:
        // This assignment replaces the whole series, so the values can be added only after the
        // switch.
        series = ChartAxes::percentAxis();
        break;
    case FlightMetricKind::memory:
        series = ChartAxes::memoryAxis(totalMemoryBytes);
        break;
    case FlightMetricKind::disk: {
        double highest = 0;
        for (const FlightFrame& frame : frames)
            highest = std::max(highest, static_cast<double>(frame.diskReadMBps) + frame.diskWriteMBps);
        // Leaves 15% headroom above the highest read and write sum, and never scales below 10: a
        // peak of 20 gives 23, a peak of 2 gives 10.
        series.maxValue = frames.empty() ? 11.5 : std::max(1.15 * highest, 10.0);
        series.ticks = quarters(series.maxValue);
        series.label = [language](double value) {
            // Small rates switch unit, so 0.5 reads "512 KB/s" instead of a fraction.
            if (value < 1)
                return ChartAxes::wholeNumber(value * 1024, " KB/s");
            return QString::fromStdString(Formatters::decimal(value, 1, language)) + QStringLiteral(" MB/s");
        };
        break;
    }
    }
    series.values.reserve(frames.size());
    for (const FlightFrame& frame : frames) {
        switch (metric) {
        case FlightMetricKind::cpu:
            series.values.push_back(frame.cpuTotal);
            break;
        case FlightMetricKind::memory:
            // Brings the value to the memory axis' unit: 8192 becomes 8.
            series.values.push_back(frame.memUsedMB / 1024.0);
            break;
        case FlightMetricKind::disk:
            series.values.push_back(static_cast<double>(frame.diskReadMBps) + frame.diskWriteMBps);
            break;
        }
    }
    return series;
}

}
