// A short fuzz run in every test build (with AddressSanitizer and UBSan): the recorded sessions,
// mutated at random, must parse into records that keep their invariants.
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/core/Remote/AgentLines.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

namespace orvantis
{
namespace
{

using test::fixturePath;
using test::loadSession;
using test::secondsIn;

// Damages lists of agent lines in place with draws from one seeded generator. What a run receives
// depends on the draws of the runs before it, so a failing run cannot be replayed alone: start
// from the same seed and go through the earlier runs. The standard leaves the distributions'
// algorithm open, so another library may turn the same seed into other damage.
class Mutator
{
public:
    explicit Mutator(std::uint32_t seed)
        : random_(seed)
    {
    }

    void mutate(std::vector<std::string>& lines)
    {
        const int count = pick(1, 8);
        // An erase can empty the list, and index() must not be called with 0, so the size is
        // checked again before each step.
        for (int step = 0; step < count && !lines.empty(); ++step) {
            // Taken anew in each step, because erase and insert invalidate references into the
            // vector. A case that does either must not touch the line afterwards.
            std::string& line = lines[index(lines.size())];
            switch (pick(0, 7)) {
            case 0:
                if (!line.empty()) {
                    line[index(line.size())] = specialByte();
                }
                break;
            case 1:
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index(lines.size())));
                break;
            case 2:
                // The line is copied before the insert moves the elements it refers to.
                lines.insert(
                    lines.begin() + static_cast<std::ptrdiff_t>(index(lines.size())), std::string(line));
                break;
            case 3:
                // Cuts the line at a random place. The + 1 lets the full length be drawn too,
                // which changes nothing, while 0 leaves an empty line.
                line.resize(index(line.size() + 1));
                break;
            case 4:
                replaceNumber(line);
                break;
            case 5: {
                // Section marks put in at random places split a section or open one twice, so
                // lines reach a parser meant for other data.
                static const char* names[]
                    = { "@CPU", "@MEM", "@PROC", "@PORTS", "@VOLS", "@THERM", "@GPU", "@GPU_DRM", "@NET",
                          "@IP", "@DISK", "@DARWIN_PROC", "@DARWIN_LOAD", "@", "===ZELKON:END===" };
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index(lines.size())),
                    names[index(std::size(names))]);
                break;
            }
            case 6:
                std::swap(line, lines[index(lines.size())]);
                break;
            default:
                line.insert(index(line.size() + 1), 1, specialByte());
                break;
            }
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // Draws a position from 0 to size - 1. The size must be at least 1, since 0 would wrap round
    // to the largest size_t.
    std::size_t index(std::size_t size)
    {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random_);
    }

    char specialByte()
    {
        static const char bytes[] = { '\0', '\t', ' ', '|', ':', '@', '=', '(', ')', '"', '/', '-', '+', '.',
            ',', 'e', '\r', '\n', '\x7f', '\x80', '\xc2', '\xa0', '\xe2', '\xff', '9', '0' };
        // The array is built from single characters and has no closing terminator, so sizeof is
        // exactly the number of choices. The '\0' in it is a choice like the others.
        return bytes[index(sizeof bytes)];
    }

    // Replaces the first run of digits alone, which may belong to a name: in "cpu0 100" it is the
    // 0 of cpu0 that changes. A minus sign before the run stays, so "-5" can become "--1".
    void replaceNumber(std::string& line)
    {
        const std::size_t start = line.find_first_of("0123456789");
        if (start == std::string::npos) {
            return;
        }
        // A run that reaches the end of the line gives npos, which min turns into the line's
        // length.
        const std::size_t end = std::min(line.find_first_not_of("0123456789", start), line.size());
        // Values at and past the edges of number types: the largest 64-bit unsigned value and the
        // one after it, the first value too large for a signed 32-bit int, then signs, non-finite
        // words, a hexadecimal float and nothing at all.
        static const char* numbers[] = { "18446744073709551615", "18446744073709551616", "-1", "-0", "+5",
            "nan", "inf", "-inf", "1e308", "2147483648", "0", "99999999999999999999999999", "0x1p3", "" };
        line.replace(start, end - start, numbers[index(std::size(numbers))]);
    }

    std::mt19937 random_;
};

// Checks what must hold for a bundle however damaged its input was. Absent parts are skipped,
// since losing a section is a proper outcome. The checks do not stop at the first failure, so one
// bad bundle reports all its broken rules.
void expectSound(const TelemetryTickBundle& bundle, std::int64_t logicalCores, bool linux)
{
    // NaN fails both comparisons, so this also rejects values that are not numbers.
    const auto inPercentRange = [](double value) { return value >= 0 && value <= 100; };
    if (bundle.cpu) {
        EXPECT_TRUE(inPercentRange(bundle.cpu->totalPercent));
        for (const CoreCPUSample& core : bundle.cpu->cores) {
            EXPECT_TRUE(inPercentRange(core.userPercent) && inPercentRange(core.systemPercent)
                && inPercentRange(core.idlePercent));
        }
    }
    if (bundle.memory) {
        // Also catches an unsigned subtraction that wrapped, which would make the used bytes far
        // larger than the total.
        EXPECT_LE(bundle.memory->usedBytes, bundle.memory->totalBytes);
        EXPECT_EQ(bundle.memory->appMemoryBytes + bundle.memory->wiredBytes, bundle.memory->usedBytes);
    }
    if (bundle.disk) {
        EXPECT_TRUE(std::isfinite(bundle.disk->readBytesPerSec) && bundle.disk->readBytesPerSec >= 0);
        EXPECT_TRUE(std::isfinite(bundle.disk->writeIOPS) && bundle.disk->writeIOPS >= 0);
    }
    if (bundle.network) {
        EXPECT_TRUE(std::isfinite(bundle.network->rxBytesPerSec) && bundle.network->rxBytesPerSec >= 0);
    }
    if (bundle.processes) {
        for (const ProcessEntry& process : *bundle.processes) {
            EXPECT_GT(process.pid, 0);
            EXPECT_GE(process.threadCount, 1);
            // The upper bound rests on the core count the parser holds: with 2 cores a process may
            // show at most 200 % raw.
            if (linux) {
                EXPECT_TRUE(inPercentRange(process.cpuPercentNormalized));
                EXPECT_LE(process.cpuPercentRaw, static_cast<double>(logicalCores) * 100);
            }
        }
    }
    if (bundle.thermal) {
        for (const TemperatureSensorReading& sensor : bundle.thermal->sensors) {
            // The GPU's reading joins this list from another section, so the range is asked of the
            // other sensors only.
            if (sensor.id != "gpu-remote") {
                EXPECT_TRUE(sensor.celsius > -20 && sensor.celsius < 150) << sensor.id;
            }
        }
    }
    if (bundle.ports) {
        for (const ListeningPortEntry& port : *bundle.ports) {
            EXPECT_NE(port.port, 0);
        }
    }
    if (bundle.volumes) {
        for (const VolumeInfo& volume : *bundle.volumes) {
            EXPECT_GT(volume.totalBytes, 0u);
        }
    }
}

TEST(SSHStreamParserFuzzTest, MutatedRecordedSessionsKeepTheirInvariants)
{
    const std::vector<test::RecordedSession> corpus {
        loadSession(fixturePath("agent-output-linux-nvidia-server/session.txt")),
        loadSession(fixturePath("agent-output-macos-host/session.txt")),
        loadSession(fixturePath("agent-output-linux-radeon-laptop/session.txt")),
    };
    Mutator mutator(20260317);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int runs = 0;
    // Stops at the count, at the deadline or after the first run that failed, so one fault does
    // not fill the log with thousands of reports.
    for (; runs < 3000 && std::chrono::steady_clock::now() < deadline && !HasFailure(); ++runs) {
        const test::RecordedSession& seed = corpus[static_cast<std::size_t>(runs) % corpus.size()];
        std::vector<std::string> init = seed.init;
        // Four and the three sessions share no factor, so each session gets damaged facts in turn:
        // run 0 the first, run 4 the second, run 8 the third.
        if (runs % 4 == 0) {
            mutator.mutate(init);
        }
        // A new parser for each run, but one for all ticks of a session, so that rates are
        // computed between damaged neighbouring blocks.
        SSHStreamParser parser;
        parser.parseInitFacts(init);
        for (std::size_t tick = 0; tick < seed.ticks.size(); ++tick) {
            std::vector<std::string> block = seed.ticks[tick];
            mutator.mutate(block);
            const auto bundle = parser.parseTickBlock(block, 1, secondsIn(static_cast<double>(tick)));
            // Cores and system are asked of the parser, not of the recording, because damaged
            // facts may have changed them. A system other than Darwin is held to the Linux bounds.
            expectSound(bundle, parser.logicalCores(), parser.remoteOS() != "Darwin");
        }
    }
    // Guards against a pass that proves nothing, such as a machine so slow that the deadline ends
    // the loop after a few runs.
    EXPECT_GT(runs, 30) << "the fuzz run did too little to mean anything";
    RecordProperty("runs", runs);
}

}
}
