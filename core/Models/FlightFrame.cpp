/*
 * Builds flight-recorder frames within fixed limits and answers questions about them by metric.
 * The constructors shorten process names and top lists, so a frame made through them stays small
 * whatever the source delivers. A metric kind then selects both the figure and the matching
 * process list, which keeps a chart and its list in step. The enum functions supply stored words,
 * titles and window lengths, with the first enumerator's result as the fallback for a value
 * outside the enum.
 */
#include "core/Models/FlightFrame.hpp"

#include "core/Formatting/CharacterBreaks.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace orvantis {

std::string_view rawValue(FlightTimeWindow window)
{
    switch (window) {
    case FlightTimeWindow::oneMinute:
        return "1m";
    case FlightTimeWindow::fifteenMinutes:
        return "15m";
    case FlightTimeWindow::oneHour:
        return "1h";
    case FlightTimeWindow::twentyFourHours:
        return "24h";
    }
    return "1m";
}

double durationSeconds(FlightTimeWindow window)
{
    switch (window) {
    case FlightTimeWindow::oneMinute:
        return 60;
    case FlightTimeWindow::fifteenMinutes:
        return 900;
    case FlightTimeWindow::oneHour:
        return 3600;
    case FlightTimeWindow::twentyFourHours:
        return 86400;
    }
    return 60;
}

std::int64_t durationMs(FlightTimeWindow window)
{
    // The seconds are whole numbers, so the cast loses nothing: fifteen minutes is 900 * 1000 =
    // 900000.
    return static_cast<std::int64_t>(durationSeconds(window)) * 1000;
}

std::string_view localizedTitle(FlightTimeWindow window, ResolvedLanguage)
{
    return rawValue(window);
}

template <>
std::optional<FlightTimeWindow> fromRawValue<FlightTimeWindow>(std::string_view word)
{
    return caseWithRawValue(allFlightTimeWindows, word);
}

std::string_view rawValue(FlightMetricKind kind)
{
    switch (kind) {
    case FlightMetricKind::cpu:
        return "cpu";
    case FlightMetricKind::memory:
        return "memory";
    case FlightMetricKind::disk:
        return "disk";
    }
    return "cpu";
}

std::string_view localizedTitle(FlightMetricKind kind, ResolvedLanguage language)
{
    switch (kind) {
    case FlightMetricKind::cpu:
        return "CPU";
    case FlightMetricKind::memory:
        return localized(language, "Pamięć", "Memory");
    case FlightMetricKind::disk:
        return localized(language, "Dysk", "Disk");
    }
    return "CPU";
}

template <>
std::optional<FlightMetricKind> fromRawValue<FlightMetricKind>(std::string_view word)
{
    return caseWithRawValue(allFlightMetricKinds, word);
}

FlightProcessSample::FlightProcessSample(std::int32_t pid, std::string_view name, double value)
    : pid(pid)
    , name(truncateUTF8(name, 32))
    , value(value)
{
}

namespace {

// Without ICU's rules only the cut at a code-point start is possible.
std::size_t codePointCut(std::string_view text, std::size_t limit)
{
    // Needs limit < text.size(), because text[limit] is read. Bytes of the form 10xxxxxx continue
    // a code point, so the cut moves back to the byte that starts it: in "aé" (61 C3 A9) a limit
    // of 2 lands on A9 and ends at 1, leaving "a".
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

}

std::string FlightProcessSample::truncateUTF8(std::string_view text, int maxBytes)
{
    // The sign is tested before the cast, since a negative maxBytes would turn into a huge size
    // and let any text through.
    if (maxBytes >= 0 && text.size() <= static_cast<std::size_t>(maxBytes)) {
        return std::string(text);
    }
    // Reached only with text that does not fit, so a limit of zero or less leaves nothing to keep.
    // Past this point limit is positive and below text.size(), as codePointCut needs.
    if (maxBytes <= 0) {
        return {};
    }
    const auto limit = static_cast<std::size_t>(maxBytes);
    // The iterator is borrowed: it is not deleted here, and null leads to the code-point cut
    // below.
    icu::BreakIterator* iterator = characterBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    // Boundaries of a UTF-8 UText are byte offsets into the text itself.
    UText* utext = iterator == nullptr
        ? nullptr
        : utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (utext == nullptr || U_FAILURE(status)) {
        return std::string(text.substr(0, codePointCut(text, limit)));
    }
    iterator->setText(utext, status);
    std::size_t cut = 0;
    if (U_SUCCESS(status)) {
        // Keeps the last boundary that is still within the limit. For "e" plus a combining acute
        // accent (65 CC 81) followed by "x", the boundaries are 3 and 4; a limit of 2 leaves cut
        // at 0 and the result empty, where codePointCut would have kept the bare "e".
        for (int32_t boundary = iterator->next();
             boundary != icu::BreakIterator::DONE && static_cast<std::size_t>(boundary) <= limit;
             boundary = iterator->next()) {
            cut = static_cast<std::size_t>(boundary);
        }
    } else {
        cut = codePointCut(text, limit);
    }
    // ICU allocated this UText because it was opened with a null first argument, so it has to be
    // closed here.
    utext_close(utext);
    return std::string(text.substr(0, cut));
}

namespace {

// Keeps the front of the list in the order given. Nothing is sorted here, so the caller must put
// the top entries first.
std::vector<FlightProcessSample> firstEntries(std::vector<FlightProcessSample> list)
{
    if (list.size() > FlightFrame::maxTopEntries) {
        list.resize(FlightFrame::maxTopEntries);
    }
    return list;
}

}

// The fourteen floats stand side by side, so two swapped arguments still compile; keep calls in
// exactly this order.
FlightFrame::FlightFrame(std::int64_t timestampMs, std::string hostId, float cpuTotal, float cpuSuper,
    float cpuPerf, float cpuEff, float memUsedMB, float memPressurePct, float swapUsedMB, float gpuUtilPct,
    float diskReadMBps, float diskWriteMBps, float netRxMBps, float netTxMBps, float maxTempC, float packageWatts,
    std::vector<FlightProcessSample> topCPU, std::vector<FlightProcessSample> topMemory,
    std::vector<FlightProcessSample> topDisk)
    : timestampMs(timestampMs)
    , hostId(std::move(hostId))
    , cpuTotal(cpuTotal)
    , cpuSuper(cpuSuper)
    , cpuPerf(cpuPerf)
    , cpuEff(cpuEff)
    , memUsedMB(memUsedMB)
    , memPressurePct(memPressurePct)
    , swapUsedMB(swapUsedMB)
    , gpuUtilPct(gpuUtilPct)
    , diskReadMBps(diskReadMBps)
    , diskWriteMBps(diskWriteMBps)
    , netRxMBps(netRxMBps)
    , netTxMBps(netTxMBps)
    , maxTempC(maxTempC)
    , packageWatts(packageWatts)
    , topCPU(firstEntries(std::move(topCPU)))
    , topMemory(firstEntries(std::move(topMemory)))
    , topDisk(firstEntries(std::move(topDisk)))
{
}

Instant FlightFrame::timestamp() const
{
    // A stored frame may carry any 64-bit time; the clock's nanosecond range is about ±292 years.
    using std::chrono::milliseconds;
    constexpr auto limitMs
        = std::chrono::duration_cast<milliseconds>(Instant::duration::max()).count() - 1;
    // Clamping comes before the conversion to the clock's finer unit, whose multiplication could
    // otherwise overflow. A timestamp of the largest 64-bit value therefore yields limitMs instead
    // of a wrapped time.
    const std::int64_t clamped = std::clamp<std::int64_t>(timestampMs, -limitMs, limitMs);
    return Instant(std::chrono::duration_cast<Instant::duration>(milliseconds(clamped)));
}

double FlightFrame::value(FlightMetricKind kind) const
{
    switch (kind) {
    case FlightMetricKind::cpu:
        return cpuTotal;
    case FlightMetricKind::memory:
        return memUsedMB;
    case FlightMetricKind::disk: {
        // The sum is formed and stored as a float and widened only on return, so it can differ
        // slightly from adding two doubles.
        const float sum = diskReadMBps + diskWriteMBps;
        return sum;
    }
    }
    return cpuTotal;
}

// The reference points into this frame, so it must not outlive the frame.
const std::vector<FlightProcessSample>& FlightFrame::topProcesses(FlightMetricKind kind) const
{
    switch (kind) {
    case FlightMetricKind::cpu:
        return topCPU;
    case FlightMetricKind::memory:
        return topMemory;
    case FlightMetricKind::disk:
        return topDisk;
    }
    return topCPU;
}

}
