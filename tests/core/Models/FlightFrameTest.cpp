/*
 * Pins down the flight frame model: the stored words of its window and metric enums, the
 * shortening of process names, the cap on process lists, and the figures and times derived from a
 * frame. Name shortening gets the most attention, first with hand-written cases and then with
 * Unicode's grapheme break data, for which appendUTF8 rebuilds the text from code points. samples
 * and frameWithLists build predictable frames for the remaining tests. The Unicode data is read
 * from a system path, so that package has to be installed.
 */
#include "core/Models/FlightFrame.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace orvantis;

namespace {

// Entries differ in all their fields: samples(3) has pids 1, 2, 3, names p0, p1, p2 and values 0,
// 10, 20. A dropped or reordered entry therefore breaks equality.
std::vector<FlightProcessSample> samples(int count)
{
    std::vector<FlightProcessSample> list;
    for (int i = 0; i < count; ++i) {
        list.emplace_back(i + 1, "p" + std::to_string(i), 10.0 * i);
    }
    return list;
}

// Figures are zero except the disk rates, 1.5 and 2.25, which floats hold exactly; their sum is
// the 3.75 expected for the disk metric.
FlightFrame frameWithLists(int cpu, int memory, int disk)
{
    return FlightFrame(1, "local", 0, 0, 0, 0, 0, 0, 0, 0, 1.5f, 2.25f, 0, 0, 0, 0, samples(cpu), samples(memory),
        samples(disk));
}

// Each continuation byte carries six bits. U+1F1F5 takes the last branch and becomes F0 9F 87 B5,
// the first half of the flag used below; U+0142 takes the second and becomes C5 82. Surrogates are
// not filtered here, so the caller has to discard them.
void appendUTF8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}

TEST(FlightFrame, WindowsAndMetricsKeepTheirWordsAndOrder)
{
    struct WindowCase {
        FlightTimeWindow window;
        const char* word;
        double seconds;
        std::int64_t ms;
    };
    const WindowCase windows[] = { { FlightTimeWindow::oneMinute, "1m", 60, 60'000 },
        { FlightTimeWindow::fifteenMinutes, "15m", 900, 900'000 }, { FlightTimeWindow::oneHour, "1h", 3600, 3'600'000 },
        { FlightTimeWindow::twentyFourHours, "24h", 86400, 86'400'000 } };
    // The index ties the table to allFlightTimeWindows, so changing the order there fails as well
    // as changing a word. The words are the same in both languages.
    for (std::size_t i = 0; i < std::size(windows); ++i) {
        const auto& c = windows[i];
        EXPECT_EQ(allFlightTimeWindows[i], c.window);
        EXPECT_EQ(rawValue(c.window), c.word);
        EXPECT_EQ(id(c.window), c.word);
        EXPECT_EQ(localizedTitle(c.window, ResolvedLanguage::pl), c.word);
        EXPECT_EQ(localizedTitle(c.window, ResolvedLanguage::en), c.word);
        EXPECT_EQ(durationSeconds(c.window), c.seconds);
        EXPECT_EQ(durationMs(c.window), c.ms);
        EXPECT_EQ(fromRawValue<FlightTimeWindow>(c.word), c.window);
    }
    // Parsing is exact: upper case, inner or trailing spaces and an equal duration in another unit
    // are all refused.
    for (const char* other : { "", "1M", "24H", "1 m", "60s", "1h " }) {
        EXPECT_FALSE(fromRawValue<FlightTimeWindow>(other).has_value()) << other;
    }

    struct MetricCase {
        FlightMetricKind kind;
        const char* word;
        const char* pl;
        const char* en;
    };
    const MetricCase metrics[] = { { FlightMetricKind::cpu, "cpu", "CPU", "CPU" },
        { FlightMetricKind::memory, "memory", "Pamięć", "Memory" }, { FlightMetricKind::disk, "disk", "Dysk", "Disk" } };
    for (std::size_t i = 0; i < std::size(metrics); ++i) {
        const auto& c = metrics[i];
        EXPECT_EQ(allFlightMetricKinds[i], c.kind);
        EXPECT_EQ(rawValue(c.kind), c.word);
        EXPECT_EQ(localizedTitle(c.kind, ResolvedLanguage::pl), c.pl);
        EXPECT_EQ(localizedTitle(c.kind, ResolvedLanguage::en), c.en);
        EXPECT_EQ(fromRawValue<FlightMetricKind>(c.word), c.kind);
    }
    for (const char* other : { "CPU", "Memory", "", "gpu" }) {
        EXPECT_FALSE(fromRawValue<FlightMetricKind>(other).has_value()) << other;
    }
}

TEST(FlightFrame, TruncationKeepsWholeCharacters)
{
    struct Case {
        std::string text;
        int maxBytes;
        std::string expected;
    };
    const std::string ascii40(40, 'a');
    const std::string ascii32(32, 'b');
    const std::string ascii31(31, 'c');
    const std::string ascii30(30, 'd');
    const std::string flag = "\xF0\x9F\x87\xB5\xF0\x9F\x87\xB1"; // regional indicators P and L
    const std::string accented = "e\xCC\x81"; // e and a combining acute accent
    // The limit counts bytes, but the cut falls between visible characters. The flag is 8 bytes,
    // so 30 + 8 fits in 38, while 37 drops all of it and not just its second half. The accented e
    // is 3 bytes, so 31 + 3 needs 34. A CR LF pair counts as one character and can't be split, and
    // a negative limit acts like zero.
    const Case cases[] = {
        { ascii40, 32, ascii40.substr(0, 32) },
        { ascii32, 32, ascii32 },
        { ascii31 + "ł", 32, ascii31 },
        { ascii30 + flag, 32, ascii30 },
        { ascii30 + flag, 38, ascii30 + flag },
        { ascii30 + flag, 37, ascii30 },
        { ascii30 + "x" + accented, 32, ascii30 + "x" },
        { ascii30 + "x" + accented, 33, ascii30 + "x" },
        { ascii30 + "x" + accented, 34, ascii30 + "x" + accented },
        { "\r\n" + ascii32, 1, "" },
        { flag, 7, "" },
        { "abc", 0, "" },
        { "abc", -3, "" },
        { "", 0, "" },
        { "abc", 3, "abc" },
        // Bytes that are not UTF-8 are kept when they fit and never make the cut fail.
        { "ab\xFF\xFE" + ascii32, 3, "ab\xFF" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FlightProcessSample::truncateUTF8(c.text, c.maxBytes), c.expected)
            << c.text.size() << " bytes, max " << c.maxBytes;
    }
    // The constructor applies a limit of 32 bytes: 31 letters plus the two-byte ł make 33, so the
    // ł goes.
    EXPECT_EQ(FlightProcessSample(7, ascii31 + "ł", 1.5).name, ascii31);
    EXPECT_EQ(FlightProcessSample(7, ascii31 + "ł", 1.5).id(), 7);
}

// Unicode's own boundary cases: a cut never falls inside an extended grapheme cluster and is the
// longest prefix of whole clusters that fits.
TEST(FlightFrame, TruncationAgreesWithUnicodeGraphemeBreakTest)
{
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    ASSERT_TRUE(file) << "GraphemeBreakTest.txt missing: install the Debian package unicode-data";
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        const auto comment = line.find('#');
        // Without a # the position is npos and the whole line is kept. A line that is only a
        // comment leaves no text and is skipped further down.
        std::istringstream fields(line.substr(0, comment));
        std::string text;
        std::vector<std::size_t> boundaries;
        bool usable = true;
        std::string field;
        while (fields >> field) {
            // Boundaries are byte offsets into the text built so far. For "÷ 0020 × 0308 ÷" the
            // text is 20 CC 88 and the boundaries are 0 and 3, so limits 0 to 2 must give an empty
            // string and 3 the whole text.
            if (field == "\xC3\xB7") { // ÷
                boundaries.push_back(text.size());
            } else if (field == "\xC3\x97") { // ×
                continue;
            } else {
                unsigned code = 0;
                std::from_chars(field.data(), field.data() + field.size(), code, 16);
                if (code >= 0xD800 && code <= 0xDFFF) {
                    usable = false; // lone surrogates have no UTF-8 form
                }
                appendUTF8(text, code);
            }
        }
        if (!usable || text.empty()) {
            continue;
        }
        ++checked;
        // Tries each limit from nothing to the full length. Boundaries were collected in rising
        // order, so the last one that fits is the longest allowed prefix.
        for (std::size_t maxBytes = 0; maxBytes <= text.size(); ++maxBytes) {
            std::size_t expected = 0;
            for (std::size_t boundary : boundaries) {
                if (boundary <= maxBytes) {
                    expected = boundary;
                }
            }
            EXPECT_EQ(FlightProcessSample::truncateUTF8(text, static_cast<int>(maxBytes)), text.substr(0, expected))
                << line << " (max " << maxBytes << ")";
        }
    }
    // Without this, a file whose lines were all skipped would pass without testing anything.
    EXPECT_GT(checked, 500);
}

TEST(FlightFrame, InitialiserKeepsFiveEntriesPerList)
{
    const auto frame = frameWithLists(7, 3, 5);
    ASSERT_EQ(frame.topCPU.size(), 5u);
    const auto seven = samples(7);
    // The constructor keeps the first five entries in the order given. It does not pick the
    // largest: values rise along the list, and the two highest are the ones dropped.
    EXPECT_EQ(frame.topCPU, std::vector<FlightProcessSample>(seven.begin(), seven.begin() + 5));
    EXPECT_EQ(frame.topMemory, samples(3));
    EXPECT_EQ(frame.topDisk, samples(5));
    EXPECT_EQ(frame.topProcesses(FlightMetricKind::cpu), frame.topCPU);
    EXPECT_EQ(frame.topProcesses(FlightMetricKind::memory), frame.topMemory);
    EXPECT_EQ(frame.topProcesses(FlightMetricKind::disk), frame.topDisk);
}

TEST(FlightFrame, MetricValuesAndTime)
{
    auto frame = frameWithLists(0, 0, 0);
    frame.cpuTotal = 42.5f;
    frame.memUsedMB = 8192.75f;
    // 42.5 and 8192.75 are exact in both float and double, so widening allows a plain equality
    // check.
    EXPECT_EQ(frame.value(FlightMetricKind::cpu), 42.5);
    EXPECT_EQ(frame.value(FlightMetricKind::memory), 8192.75);
    EXPECT_EQ(frame.value(FlightMetricKind::disk), 3.75);
    // The sum is taken in 32-bit arithmetic before it is widened.
    frame.diskReadMBps = 0.1f;
    frame.diskWriteMBps = 0.2f;
    // The float sum widens to about 0.3000000119, whereas adding the two as doubles gives about
    // 0.3000000045, so the order of adding and widening is visible here.
    EXPECT_EQ(frame.value(FlightMetricKind::disk), static_cast<double>(0.1f + 0.2f));

    frame.timestampMs = 1500;
    EXPECT_EQ(frame.id(), 1500);
    EXPECT_EQ(frame.timestamp().time_since_epoch(), std::chrono::milliseconds(1500));
    frame.timestampMs = std::numeric_limits<std::int64_t>::max();
    // The largest millisecond count overflows a clock that counts nanoseconds in 64 bits, so a
    // plain conversion could land in the past. The result must still be a future time.
    EXPECT_GT(frame.timestamp(), std::chrono::system_clock::now());
}
