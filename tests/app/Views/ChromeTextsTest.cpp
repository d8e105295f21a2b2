/*
 * Checks the texts, badges, sparkline values and colors that the window's chrome derives from the
 * store, a connection state or an interval, without building a window. The fixture's tests put a
 * snapshot or history into a store and then ask the text functions, which read it back from there.
 * The node, banner and interval tests need no store: they pass the value and the language
 * directly. Most are tables of cases, with the Polish and English results side by side.
 */
#include "app/Views/ChromeTexts.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvantis {
namespace {

using namespace connection_state;

// Describes a fixed machine with 32 GB of memory and ten cores in two tiers, 4 and 6, so the
// expected texts do not depend on the computer running the tests.
struct ChromeTextsTest : ::testing::Test {
    ChromeTextsTest()
        : views("Test CPU")
    {
        HardwareInfo hardware = store().hardware();
        hardware.totalMemoryBytes = 32ULL << 30;
        hardware.logicalCores = 10;
        hardware.perfLevels = {{0, "Performance", 4, 0}, {1, "Efficiency", 6, 0}};
        store().setHardware(hardware);
    }
    TelemetryStore& store() { return *views.store; }
    // Sets the language on the store and leaves it set, so later reads in the same test use the
    // language of the last call.
    std::string in(AppLanguage language, NavSection section)
    {
        store().setLanguageSetting(language);
        return sidebarSubtitle(section, store());
    }
    test::ViewStore views;
};

// Without samples the figures must read as zeros, not as blanks. The core tiers, the memory total
// and the processor name come from the hardware and are there from the start.
TEST_F(ChromeTextsTest, BeforeAnySampleEveryFigureReadsZeroInBothLanguages)
{
    const struct {
        NavSection section;
        const char* polish;
        const char* english;
        // No value means that the section has no badge at all, which differs from a badge reading
        // "0".
        std::optional<std::string> badge;
    } cases[] = {
        {NavSection::overview, "10 rdzeni (4 Performance · 6 Efficiency)", "10 cores (4 Performance · 6 Efficiency)",
            std::nullopt},
        {NavSection::processes, "0 zadań · 0 wątków", "0 tasks · 0 threads", "0"},
        {NavSection::cpu, "0,0% użycia", "0.0% utilization", "0%"},
        {NavSection::memory, "0,0 GB / 32 GB", "0.0 GB / 32 GB", "0%"},
        {NavSection::gpu, "0,0%", "0.0%", "0%"},
        {NavSection::disk, "R 0 B/s · W 0 B/s", "R 0 B/s · W 0 B/s", std::nullopt},
        {NavSection::network, "↓ 0 B/s · ↑ 0 B/s", "↓ 0 B/s · ↑ 0 B/s", "0P"},
        {NavSection::systemInfo, "Test CPU", "Test CPU", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.section)));
        EXPECT_EQ(in(AppLanguage::polish, c.section), c.polish);
        EXPECT_EQ(in(AppLanguage::english, c.section), c.english);
        EXPECT_EQ(compactBadge(c.section, store()), c.badge);
        const auto spark = sidebarSparkValues(c.section, store());
        // A charted section returns a list even when it is empty; the others return no value. This
        // lets the caller tell "nothing to draw yet" from "never has a sparkline".
        const bool charted = c.section == NavSection::cpu || c.section == NavSection::memory || c.section == NavSection::gpu;
        EXPECT_EQ(spark.has_value(), charted);
        if (spark) {
            EXPECT_TRUE(spark->empty()) << "no sparkline before the first sample";
        }
    }
}

// Sets one snapshot per section and compares the long subtitle with the short badge, which round
// the same value differently: 23.46 reads 23.5 in the subtitle and 23 in the badge.
TEST_F(ChromeTextsTest, LiveFiguresAndBadges)
{
    CPUSnapshot cpu;
    cpu.totalPercent = 23.46;
    store().setCurrentCPU(cpu);
    MemorySnapshot memory;
    // The snapshot's 16 GB must replace the hardware's 32 GB in the text. Six of sixteen is 37.5%,
    // which the badge rounds up to 38%.
    memory.totalBytes = 16ULL << 30;
    memory.usedBytes = 6ULL << 30;
    store().setCurrentMemory(memory);
    GPUSnapshot gpu;
    gpu.deviceUtilizationPercent = 38.5;
    gpu.coreCount = 10;
    store().setCurrentGPU(gpu);
    store().setProcessCount(512);
    store().setTotalThreadCount(2048);
    store().setListeningPorts(std::vector<ListeningPortEntry>(14));

    EXPECT_EQ(in(AppLanguage::polish, NavSection::cpu), "23,5% użycia");
    EXPECT_EQ(in(AppLanguage::polish, NavSection::memory), "6,0 GB / 16 GB");
    EXPECT_EQ(in(AppLanguage::polish, NavSection::gpu), "38,5% · 10C");
    EXPECT_EQ(in(AppLanguage::english, NavSection::processes), "512 tasks · 2048 threads");
    EXPECT_EQ(compactBadge(NavSection::processes, store()), "512");
    EXPECT_EQ(compactBadge(NavSection::cpu, store()), "23%");
    EXPECT_EQ(compactBadge(NavSection::memory, store()), "38%");
    // Rounding halves to even would give 38 for 38.5, so this case tells the two rules apart.
    EXPECT_EQ(compactBadge(NavSection::gpu, store()), "39%") << "halves round away from zero";
    EXPECT_EQ(compactBadge(NavSection::network, store()), "14P");

    // Without a core count the text must drop the whole suffix, separator included.
    gpu.coreCount.reset();
    store().setCurrentGPU(gpu);
    EXPECT_EQ(in(AppLanguage::english, NavSection::gpu), "38.5%");

    const struct {
        int used;
        const char* badge;
    } smart[] = {{3, "97%"}, {0, "100%"}, {100, "0%"}, {120, "0%"}};
    // The badge shows the life that is left, 100 minus the used share, and stops at zero: 3 used
    // gives 97%, while 120 used gives 0% and not a negative figure.
    for (const auto& c : smart) {
        NVMeSMARTInfo info;
        info.percentageUsed = c.used;
        store().setNvmeSMART(info);
        EXPECT_EQ(compactBadge(NavSection::disk, store()), c.badge) << c.used;
    }
    CPUSnapshot broken;
    // NaN fails every ordered comparison and has no defined conversion to an integer, so it needs
    // handling of its own before it is rounded.
    broken.totalPercent = std::nan("");
    store().setCurrentCPU(broken);
    EXPECT_EQ(compactBadge(NavSection::cpu, store()), "0%") << "a value that is not a number badges as 0%";
}

// One history is shorter than the limit of 24 and one is longer. With 10 points they are all kept,
// from 0 to 9; with 60 the oldest 36 are dropped and the values run from 36 to 59.
TEST_F(ChromeTextsTest, SparklinesShowTheNewest24PointsOldestFirst)
{
    for (const int count : {10, 60}) {
        std::vector<TelemetryHistoryPoint> history;
        for (int i = 0; i < count; ++i) {
            TelemetryHistoryPoint point;
            point.id = i;
            // The three series follow different rules, rising, falling and doubled, so a section
            // that reads the wrong series gets a wrong last value: 59, 41 and 118 for 60 points.
            point.cpuTotal = i;
            point.memoryUsedPercent = 100 - i;
            point.gpuUtilization = 2 * i;
            history.push_back(point);
        }
        store().setHistory(history);
        const auto cpu = sidebarSparkValues(NavSection::cpu, store());
        ASSERT_TRUE(cpu);
        ASSERT_EQ(cpu->size(), std::min<std::size_t>(count, 24));
        EXPECT_EQ(cpu->back(), count - 1);
        EXPECT_EQ(cpu->front(), count - double(cpu->size()));
        EXPECT_EQ(sidebarSparkValues(NavSection::memory, store())->back(), 100 - (count - 1));
        EXPECT_EQ(sidebarSparkValues(NavSection::gpu, store())->back(), 2 * (count - 1));
        // A full history does not give the disk section a sparkline.
        EXPECT_FALSE(sidebarSparkValues(NavSection::disk, store()));
    }
}

// A latency of 0 counts as not yet measured and leaves just "SSH". A failure shows its own
// message, which is the same in both languages, in place of a translated text.
TEST(NodeSubtitleTest, FollowsTheConnectionInBothLanguages)
{
    const struct {
        RemoteConnectionState state;
        const char* polish;
        const char* english;
        QColor color;
    } cases[] = {
        {{Local{}}, "Lokalnie", "Local", Theme::liveGreen()},
        {{Connecting{"box"}}, "Łączenie SSH…", "Connecting SSH…", Theme::warningAmber()},
        {{Connected{"box", 0}}, "SSH", "SSH", Theme::liveGreen()},
        {{Connected{"box", 42}}, "SSH · 42 ms", "SSH · 42 ms", Theme::liveGreen()},
        {{Reconnecting{"box", 3}}, "Ponawianie (3)…", "Reconnecting (3)…", Theme::warningAmber()},
        {{Failed{"box", "Permission denied (publickey)."}}, "Permission denied (publickey).",
            "Permission denied (publickey).", Theme::criticalCoral()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nodeSubtitle(c.state, ResolvedLanguage::pl), c.polish);
        EXPECT_EQ(nodeSubtitle(c.state, ResolvedLanguage::en), c.english);
        EXPECT_EQ(nodeStatusColor(c.state), c.color) << c.english;
    }
}

// Local and connected states need no banner, so their form is none and both texts are empty. The
// other states take the quotation marks of the language: low opening marks in Polish, raised ones
// in English.
TEST(BannerTextsTest, QuotesTheHostAsEachLanguageWritesIt)
{
    using Form = BannerTexts::Form;
    const struct {
        RemoteConnectionState state;
        Form form;
        const char* polish;
        const char* english;
    } cases[] = {
        {{Local{}}, Form::none, "", ""},
        {{Connected{"box", 5}}, Form::none, "", ""},
        {{Connecting{"box"}}, Form::progress, "Łączenie z hostem SSH „box”…", "Connecting to SSH host “box”…"},
        {{Reconnecting{"box", 3}}, Form::progress, "Ponawianie połączenia SSH z „box” (próba 3)…",
            "Reconnecting SSH to “box” (attempt 3)…"},
        {{Failed{"box", "ssh: connect to host box port 22: Connection refused"}}, Form::failure,
            "Błąd połączenia SSH z „box”", "SSH Connection Failed for “box”"},
    };
    for (const auto& c : cases) {
        const BannerTexts polish = bannerTexts(c.state, ResolvedLanguage::pl);
        const BannerTexts english = bannerTexts(c.state, ResolvedLanguage::en);
        EXPECT_EQ(polish.form, c.form);
        EXPECT_EQ(english.form, c.form);
        EXPECT_EQ(polish.text, c.polish);
        EXPECT_EQ(english.text, c.english);
    }
    // Markup in the host name passes through unchanged here, so the label that shows it has to
    // treat it as plain text. The line break in the message must survive too.
    const auto failed = bannerTexts({Failed{"<b>x</b>", "line one\nline two"}}, ResolvedLanguage::en);
    EXPECT_EQ(failed.message, "line one\nline two") << "the message is kept whole for copying";
    EXPECT_EQ(failed.text, "SSH Connection Failed for “<b>x</b>”");
}

TEST(IntervalLabelTest, HalfASecondFollowsTheLanguageTheRestDropsTheFraction)
{
    const struct {
        double interval;
        const char* polish;
        const char* english;
    } cases[] = {
        {0.5, "0,5 s", "0.5 s"},
        {1, "1 s", "1 s"},
        {2, "2 s", "2 s"},
        {5, "5 s", "5 s"},
        {1.9, "1 s", "1 s"},
        {0.25, "0 s", "0 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intervalLabel(c.interval, ResolvedLanguage::pl), c.polish) << c.interval;
        EXPECT_EQ(intervalLabel(c.interval, ResolvedLanguage::en), c.english) << c.interval;
    }
}

}
}
