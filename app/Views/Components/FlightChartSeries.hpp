#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/FlightFrame.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace orvantis {

// What a live area chart draws for one series: values (unclamped), scale maximum, axis ticks and the
// tick label rule. Shared by the flight-recorder card, the overview's live charts and the pages that
// chart recorded frames.
struct ChartSeries {
    std::vector<double> values;
    double maxValue = 0;
    std::vector<double> ticks;
    std::function<QString(double)> label;
};

namespace ChartAxes {

// 0, 25, 50, 75, 100 labelled as whole percents.
ChartSeries percentAxis();
// 0, ¼, ½, ¾ and 1 of the machine's memory in GiB (at least 1), labelled as whole gigabytes.
ChartSeries memoryAxis(std::uint64_t totalMemoryBytes);
// The value rounded half away from zero, as a plain integer, then the suffix.
QString wholeNumber(double value, const char* suffix);

}

// The series of one metric over recorded frames, one value per frame in list order.
ChartSeries flightChartSeries(const std::vector<FlightFrame>& frames, FlightMetricKind metric,
                              std::uint64_t totalMemoryBytes, ResolvedLanguage language);

}
