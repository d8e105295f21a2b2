/*
 * Compares what HardwareInfo::detect and SystemProfile::collect report for the host with live
 * answers from getconf, uname, lscpu, df and /proc/meminfo. Each tool goes through run, which
 * returns its trimmed output; number then reads a figure from that text, and lines splits it where
 * a tool prints several rows. The expected values come from the machine itself, so these tests
 * need a Linux host with those tools installed.
 */
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/SystemProfile.hpp"

#include "tests/support/ProgramOutput.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

using namespace orvantis;

// Detection on the machine running the tests, checked against the system's own tools.

namespace
{

// A failing command is recorded as a test failure, yet the caller carries on with empty text,
// which number turns into -1. LC_ALL=C keeps labels such as "Model name:" in English, since the
// tests match on them.
std::string run(const std::vector<std::string>& arguments)
{
    const auto output = test::programOutput(arguments, { "LC_ALL=C" });
    EXPECT_TRUE(output.has_value()) << arguments.front() << " failed";
    std::string text = output.value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// from_chars leaves the value alone when no digits lead the text, so empty or non-numeric output
// gives -1.
std::int64_t number(const std::string& text)
{
    std::int64_t value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

}

TEST(DetectionOnThisMachine, HardwareAgreesWithGetconfLscpuAndProc)
{
    const auto info = HardwareInfo::detect();
    EXPECT_EQ(info.logicalCores, number(run({ "getconf", "_NPROCESSORS_ONLN" })));
    EXPECT_EQ(info.architecture, run({ "uname", "-m" }));

    // The set counts distinct CORE,SOCKET pairs: rows 0,0 0,0 1,0 1,0 from two threads per core
    // make two physical cores. Rows starting with # are lscpu's header.
    std::set<std::string> cores;
    for (const auto& line : lines(run({ "lscpu", "--online", "--parse=CORE,SOCKET" }))) {
        if (!line.empty() && line.front() != '#') {
            cores.insert(line);
        }
    }
    EXPECT_EQ(info.physicalCores, static_cast<std::int64_t>(cores.size()));

    // Every online CPU has one topology entry, numbered as the CPU sampler lists them.
    ASSERT_EQ(info.coreTopologies.size(), static_cast<std::size_t>(info.logicalCores));
    for (std::size_t i = 0; i < info.coreTopologies.size(); ++i) {
        EXPECT_EQ(info.coreTopologies[i].id, static_cast<std::int64_t>(i));
    }

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    // The first row of /proc/meminfo is a label, a figure and a unit; the figure is in KiB, hence
    // the factor of 1024 below.
    meminfo >> key >> kib;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(info.totalMemoryBytes, kib * 1024);

    for (const auto& [name, value] : { std::pair { "LEVEL1_DCACHE_SIZE", info.l1DataCacheBytes },
             std::pair { "LEVEL1_ICACHE_SIZE", info.l1InstructionCacheBytes },
             std::pair { "LEVEL2_CACHE_SIZE", info.l2CacheBytes } }) {
        const auto expected = number(run({ "getconf", name }));
        // getconf reports 0 or nothing where the CPU does not describe the cache.
        if (expected > 0) {
            EXPECT_EQ(static_cast<std::int64_t>(value), expected) << name;
        }
    }
    if (info.architecture == "x86_64") {
        for (const auto& line : lines(run({ "lscpu" }))) {
            if (line.starts_with("Model name:")) {
                // "Model name:" is 11 characters long, so the search from position 11 skips only
                // the padding before the value.
                EXPECT_EQ(info.cpuBrand, line.substr(line.find_first_not_of(' ', 11)));
            }
        }
    }
}

TEST(DetectionOnThisMachine, ProfileAgreesWithUnameGetconfAndDf)
{
    const auto profile = SystemProfile::collect();
    EXPECT_EQ(profile.kernelVersion, run({ "uname", "-sr" }));
    EXPECT_EQ(profile.pageSizeBytes, static_cast<std::uint64_t>(number(run({ "getconf", "PAGESIZE" }))));
    // Sourcing the file lets the shell remove the quotes around the value. A system without a
    // pretty name skips the comparison.
    const std::string prettyName = run({ "sh", "-c", ". /etc/os-release && printf '%s' \"$PRETTY_NAME\"" });
    if (!prettyName.empty()) {
        EXPECT_EQ(profile.osVersion, prettyName);
    }

    const auto df = lines(run({ "df", "-B1", "--output=size,avail", "/" }));
    // One header row and one row for the root file system; df[1] is read next, so the test must
    // stop here otherwise.
    ASSERT_EQ(df.size(), 2U);
    std::istringstream figures(df[1]);
    std::uint64_t size = 0;
    std::uint64_t available = 0;
    figures >> size >> available;
    ASSERT_TRUE(profile.storage.has_value());
    EXPECT_EQ(profile.storage->totalBytes, size);
    // Other programs write meanwhile; f_bavail (not f_bfree) keeps the figure near df's.
    const auto difference = profile.storage->availableBytes > available
        ? profile.storage->availableBytes - available
        : available - profile.storage->availableBytes;
    // The figures are unsigned, so the smaller is taken from the larger to avoid wrapping round.
    EXPECT_LT(difference, 256ULL * 1024 * 1024);
    EXPECT_EQ(profile.storage->usedBytes, profile.storage->totalBytes - profile.storage->availableBytes);
}
