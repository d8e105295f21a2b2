/*
 * Builds an index over a fixed sample and checks the order and the matches of its queries by pid.
 * Busy processes come first, so the expected lists follow CPU load and, at equal load, the order
 * of the sample.
 */
#include "core/Services/QuickZelkonProcessIndex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace orvantis;

namespace {

// The normalised figure is an eighth of the raw one, so ordering by either gives the same result.
ProcessEntry process(std::int32_t pid, std::string name, std::string path, double cpu)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = std::move(name);
    entry.executablePath = std::move(path);
    entry.cpuPercentRaw = cpu;
    entry.cpuPercentNormalized = cpu / 8;
    return entry;
}

std::vector<std::int32_t> pids(const QuickZelkonProcessIndex& index, std::string_view query)
{
    std::vector<std::int32_t> out;
    // matching gives positions in processes(), not pids, so each must be looked up in the same
    // index.
    for (std::size_t i : index.matching(query)) {
        out.push_back(index.processes()[i].pid);
    }
    return out;
}

// A sample in the backend's order; equal CPU values and a NaN among them.
std::vector<ProcessEntry> sample()
{
    return {
        process(101, "node", "/usr/bin/node", 5.0),
        process(2, "kthreadd", "", 0.0),
        process(4711, "Chrome Helper", "/opt/google/chrome/chrome", 40.0),
        process(8080, "ŁÓDŹ-sync", "/home/ola/bin/lodz-sync", 5.0),
        process(300, "Xorg", "/usr/lib/xorg/Xorg", std::numeric_limits<double>::quiet_NaN()),
        process(47, "python3", "/usr/bin/python3.11", 5.0),
        process(9000, "ruby", "/usr/bin/ruby", 90.0),
    };
}

}

TEST(QuickZelkonProcessIndex, BusiestFirstWithTiesInSampleOrder)
{
    // 5.0 is shared by 101, 8080 and 47, which come out in that order after 90.0 and 40.0.
    const QuickZelkonProcessIndex index(sample());
    // NaN counts as 0 and keeps its place among the idle ones.
    EXPECT_EQ(pids(index, ""), (std::vector<std::int32_t> { 9000, 4711, 101, 8080, 47, 2, 300 }));
    EXPECT_TRUE(pids(QuickZelkonProcessIndex {}, "").empty());
}

TEST(QuickZelkonProcessIndex, MatchesNamePathAndPidIgnoringCase)
{
    const QuickZelkonProcessIndex index(sample());
    struct Row {
        const char* query;
        std::vector<std::int32_t> expected;
    };
    // "47" is contained in 4711 and equals 47, so both match, 4711 first with 40.0 against 5.0.
    // "LODZ" misses the name because plain letters do not match accented ones.
    const Row rows[] = {
        { "CHROME", { 4711 } }, // name and path
        { "helper", { 4711 } },
        { "łódź", { 8080 } }, // Polish capitals fold like ASCII ones
        { "LODZ", { 8080 } }, // path only
        { "/usr/bin/", { 9000, 101, 47 } },
        { "47", { 4711, 47 } }, // pid digits, busiest first
        { "80", { 8080 } },
        { "xorg", { 300 } },
        { "python3.11", { 47 } },
        { "firefox", {} },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pids(index, row.query), row.expected) << "query [" << row.query << "]";
    }
}
