// The process page's figures of this machine, from the real store over the real local backend, checked
// against /proc, ps and free.
#include "app/Views/Components/GlassKPIPill.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"
#include "app/Views/Processes/InspectorDetails.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessKpiStrip.hpp"
#include "app/Views/Processes/ProcessesView.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

double number(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Drops each line break wherever it stands, then the spaces at both ends, as ps pads its columns.
std::string trimmed(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\n'; });
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Asks ps for one field of one process. The "=" after the field name leaves the column's heading
// empty, so only the value is printed; if the program gives no output, the result is an empty
// string.
std::string ps(pid_t pid, const char* field)
{
    return trimmed(test::programOutput({"ps", "-o", std::string(field) + "=", "-p", std::to_string(pid)}).value_or(""));
}

// The page over the machine's own figures. The store is not started here, so a test can look at
// the empty page or choose a scale before the first sample.
struct LivePage {
    test::StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<ProcessesView> view;

    LivePage()
    {
        test::widgetApp();
        TelemetryStoreEnvironment environment = fixture.environment();
        // The backends, the clock and the system profile of the fixture's environment are replaced
        // by the real ones; what else it sets stays as the fixture made it.
        environment.backends = standardTelemetryBackendFactory();
        environment.clock = bootTimeSessionClock();
        environment.collectSystemProfile = [] { return SystemProfile::collect(); };
        store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
        store->setSelectedSection(NavSection::processes);
        view = std::make_unique<ProcessesView>(*store);
        view->resize(1200, 800);
        view->show();
    }
    ~LivePage()
    {
        // The view was built on the store, so it goes first; the store is stopped only when no
        // page is left to follow it.
        view.reset();
        store->stop();
    }
};

TEST(ProcessPageLive, KeyFiguresAgreeWithTheSystemAndLeadToTheirPages)
{
    LivePage page;
    ProcessKpiStrip* strip = page.view->kpiStrip();
    // Before the first sample: zeros and the hardware's total.
    EXPECT_EQ(strip->pill(0)->content().value, "0.0%");
    EXPECT_EQ(strip->pill(1)->content().value, "0.0 GB");
    EXPECT_EQ(strip->pill(1)->content().subtitle.toStdString(),
              "of " + Formatters::gigabytes(page.store->hardware().totalMemoryBytes, 0, ResolvedLanguage::en) + " (0.0%)");
    EXPECT_EQ(strip->pill(2)->content().value, "0");

    page.store->start();
    ASSERT_TRUE(test::waitUntil([&] { return page.store->processCount() > 0 && page.store->currentMemory(); }, 60s));
    page.view->refreshNow();

    // Each process has a directory in /proc named by its pid, so the entries made of digits alone
    // are counted and names like "meminfo" are not.
    std::size_t listed = 0;
    for (const auto& item : std::filesystem::directory_iterator("/proc"))
        listed += std::ranges::all_of(item.path().filename().string(), [](char c) { return c >= '0' && c <= '9'; });
    // Processes start and end between the sample and this count, so a difference of up to eight is
    // allowed.
    EXPECT_NEAR(number(strip->pill(2)->content().value.toStdString()), double(listed), 8.0);

    const std::string free = test::programOutput({"free", "-b"}).value_or("");
    const std::size_t line = free.find("Mem:");
    ASSERT_NE(line, std::string::npos);
    // Skips the four characters of "Mem:"; the first number on that row is the total, in bytes
    // because of -b.
    const double total = number(std::string_view(free).substr(line + 4));
    const double shownGB = number(strip->pill(1)->content().value.toStdString());
    EXPECT_GT(shownGB, 0);
    EXPECT_LT(shownGB * 1e9, total) << "more memory used than there is";
    // The two totals may come from different sources, so one percent of difference is accepted.
    EXPECT_NEAR(double(page.store->currentMemory()->totalBytes), total, total * 0.01);

    strip->pill(2)->setFocus();
    // The pill for processes comes first because its page is the one already selected; the other
    // two then lead away from it.
    QTest::mouseClick(strip->pill(2), Qt::LeftButton);
    EXPECT_EQ(page.store->selectedSection(), NavSection::processes);
    QTest::mouseClick(strip->pill(0), Qt::LeftButton);
    EXPECT_EQ(page.store->selectedSection(), NavSection::cpu);
    QTest::mouseClick(strip->pill(1), Qt::LeftButton);
    EXPECT_EQ(page.store->selectedSection(), NavSection::memory);
}

TEST(ProcessPageLive, ABusyChildShowsOneCoreOnEitherScale)
{
    LivePage page;
    // A single thread that never sleeps takes about one whole core, which is 100 on the raw scale
    // however many cores there are. The volatile counter gives the loop an effect that may not be
    // optimised away.
    test::ChildProcess busy = test::ChildProcess::fork([] {
        volatile std::uint64_t spin = 0;
        for (;;)
            spin = spin + 1;
        return 0;
    });
    page.store->setUseNormalizedCPUScale(false);
    page.store->start();
    ASSERT_TRUE(test::waitUntil([&] { return page.store->processCount() > 0; }, 60s));
    page.store->jumpToProcess(busy.pid());
    ASSERT_TRUE(test::waitUntil([&] { return page.view->inspector() != nullptr; }, 10s));
    ProcessInspectorView* inspector = page.view->inspector();
    // A few samples, so the rate covers whole intervals.
    const auto rawValue = [&] { return number(inspector->metricValue(0).toStdString()); };
    // The first figures may cover only part of the child's life, so the test waits for the value
    // to climb instead of reading it once.
    ASSERT_TRUE(test::waitUntil([&] { return rawValue() > 80; }, 20s)) << inspector->metricValue(0).toStdString();
    // One thread can't use more than one core; the ten points above 100 leave room for timing
    // between samples.
    EXPECT_LT(rawValue(), 110);
    // On the raw scale the graph reaches to 400, four full cores at 100 each; on the normalized
    // scale below, 100 stands for the whole machine.
    EXPECT_DOUBLE_EQ(inspector->sparkline(0)->maxValue(), 400);

    // hardware_concurrency() may return 0 when the count is unknown, and the divisions below need
    // at least 1.
    const long cores = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    page.store->setUseNormalizedCPUScale(true);
    page.view->refreshNow();
    EXPECT_DOUBLE_EQ(inspector->sparkline(0)->maxValue(), 100);
    // With 8 cores the same load shows as 100 / 8 = 12.5, give or take 25 / 8 = 3.125, so the
    // margin shrinks along with the value.
    EXPECT_NEAR(number(inspector->metricValue(0).toStdString()), 100.0 / double(cores), 25.0 / double(cores));

    // A copy, so the memory checks below all speak of the same sample even if the inspector takes
    // a new one.
    const ProcessEntry entry = inspector->entry();
    std::ifstream status("/proc/" + std::to_string(busy.pid()) + "/status");
    std::string key;
    double rssKB = 0;
    // Finds the resident size in the status file: the six characters of "VmRSS:" are cut off and
    // number() skips the blanks before the figure, which is in units of 1024 bytes.
    for (std::string row; std::getline(status, row);)
        if (row.starts_with("VmRSS:"))
            rssKB = number(std::string_view(row).substr(6));
    // The file is read a little after the sample, so the two may differ by up to 256 KiB.
    EXPECT_NEAR(double(entry.memoryBytes), rssKB * 1024, 256 * 1024);
    EXPECT_EQ(inspector->metricValue(1).toStdString(), Formatters::bytes(entry.memoryBytes, ResolvedLanguage::en));
    EXPECT_EQ(inspector->details()->cellValue(0).toStdString(), ps(busy.pid(), "nlwp"));
    EXPECT_EQ(inspector->details()->cellValue(1).toStdString(), ps(busy.pid(), "user"));
    // The child was forked by this test, so the parent shown has to end with the test's own pid in
    // brackets.
    EXPECT_TRUE(inspector->details()->cellValue(3).endsWith(QStringLiteral("(%1)").arg(::getpid())))
        << inspector->details()->cellValue(3).toStdString();
    EXPECT_FALSE(inspector->details()->startedLabel()->text().isEmpty());
}

}
}
