/*
 * Checks the plain data types for processes and running apps: the long positional constructor,
 * equality and hashing, the summed disk rate, and the enum words. Most entries come from one
 * helper that varies just the CPU figure and the start time, so two entries differ in known
 * fields.
 */
#include "core/Models/ProcessInfoModel.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace orvantis;

namespace {

// The normalized CPU follows the raw one, so changing the first argument alters two fields at
// once.
ProcessEntry sample(double cpu, std::optional<Instant> start = std::nullopt)
{
    return ProcessEntry(42, 1, 501, "node", "/usr/bin/node", std::nullopt, false, "dev", ProcessStatus::running,
        cpu, cpu / 8, 1 << 20, 1 << 30, 7, 10, 20, 1.5, 0.5, start, 300, 200, 0.25);
}

}

TEST(ProcessInfoModel, ConstructorTakesInterfaceOrder)
{
    // Neighbouring arguments of the same type get different values, such as 1.5 and 0.5 seconds or
    // 300 and 200 bytes, so a swapped pair would show.
    const auto entry = sample(12, Instant(std::chrono::seconds(5)));
    EXPECT_EQ(entry.cpuUserSeconds, 1.5);
    EXPECT_EQ(entry.cpuSystemSeconds, 0.5);
    EXPECT_EQ(entry.diskReadBytesPerSec, 300u);
    EXPECT_EQ(entry.diskWriteBytesPerSec, 200u);
    EXPECT_EQ(entry.powerWattsEstimate, 0.25);
    EXPECT_EQ(entry.totalDiskBytesPerSec(), 500u);
    EXPECT_EQ(entry.id(), 42);
}

TEST(ProcessInfoModel, EqualityAndHashCoverEveryField)
{
    const auto a = sample(12);
    const auto b = sample(13);
    EXPECT_NE(a, b);
    // The id is the pid alone, so it stays equal for entries that differ elsewhere; it can't stand
    // in for equality.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(std::hash<ProcessEntry> {}(a), std::hash<ProcessEntry> {}(b));
    // A start time that is present differs from one that is absent, with all other fields the
    // same.
    EXPECT_NE(a, sample(12, Instant(std::chrono::seconds(1))));
    EXPECT_EQ(std::hash<ProcessEntry> {}(a), std::hash<ProcessEntry> {}(sample(12)));
    // The third entry equals the first, so the set keeps two.
    std::unordered_set<ProcessEntry> set { a, b, sample(12) };
    EXPECT_EQ(set.size(), 2u);
}

TEST(ProcessInfoModel, DiskRateSumWraps)
{
    ProcessEntry entry;
    EXPECT_EQ(entry.totalDiskBytesPerSec(), 0u);
    // Unsigned addition wraps modulo 2^64: the maximum plus 2 gives 1.
    entry.diskReadBytesPerSec = UINT64_MAX;
    entry.diskWriteBytesPerSec = 2;
    EXPECT_EQ(entry.totalDiskBytesPerSec(), 1u);
}

TEST(ProcessInfoModel, TitlesAndStoredWords)
{
    EXPECT_EQ(localizedTitle(ProcessStatus::sleeping, ResolvedLanguage::en), "Sleeping");
    EXPECT_EQ(localizedTitle(ProcessStatus::sleeping, ResolvedLanguage::pl), "Uśpiony");
    EXPECT_EQ(localizedTitle(ProcessCategory::background, ResolvedLanguage::en), "Background");
    EXPECT_EQ(localizedTitle(ProcessCategory::background, ResolvedLanguage::pl), "W tle");
    // Neither the English title nor the enumerator's name is a stored word; the Polish word is.
    EXPECT_FALSE(fromRawValue<ProcessStatus>("Sleeping"));
    EXPECT_FALSE(fromRawValue<ProcessStatus>("sleeping"));
    EXPECT_EQ(fromRawValue<ProcessStatus>("Wstrzymany"), ProcessStatus::stopped);
    EXPECT_EQ(fromRawValue<ProcessCategory>("Wszystkie"), ProcessCategory::all);
    EXPECT_EQ(id(ProcessCategory::user), "Moje");
}

TEST(ProcessInfoModel, RunningAppMetadataEquality)
{
    RunningAppMetadata a { 5, "Files", "org.example.Files", std::nullopt, true };
    RunningAppMetadata b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RunningAppMetadata> {}(a), std::hash<RunningAppMetadata> {}(b));
    // Changes the one optional field that was empty, which alone must break equality.
    b.bundlePath = "/usr/share/applications/files.desktop";
    EXPECT_NE(a, b);
}
