// The chrome's figures of this machine, from the real store over the real local backend, checked
// against the system's own tools.
#include "app/Views/ChromeTexts.hpp"

#include "tests/app/State/StoreTestSupport.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

// Reads the digits at the start of the text and stops at the first other character: "8\n" gives 8
// and "31 GB" gives 31. Text that does not start with a digit gives 0.
std::uint64_t number(const std::string& text)
{
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::uint64_t freeTotalBytes()
{
    // "Mem:   <total> ..." of `free -b`.
    const auto output = test::programOutput({"free", "-b"});
    EXPECT_TRUE(output);
    const auto line = output->find("Mem:");
    // Skips the padding after the label by looking for the first digit; the number then runs to
    // the next space.
    std::size_t start = output->find_first_of("0123456789", line);
    return number(output->substr(start, output->find(' ', start) - start));
}

// Starts from the test fixture's environment but swaps in the real backends, clock and system
// profile, so the texts come from this machine and can be set against its own tools.
TEST(ChromeLocalFiguresTest, OverviewMemoryTasksAndUptimeAgreeWithTheSystem)
{
    test::StoreFixture fixture;
    test::widgetApp();
    TelemetryStoreEnvironment environment = fixture.environment();
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    environment.collectSystemProfile = [] { return SystemProfile::collect(); };
    auto store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));
    store->setLanguageSetting(AppLanguage::english);
    store->setSelectedSection(NavSection::processes);
    store->start();
    // Real sampling can take a while to deliver its first processes and memory, so the limit is a
    // full minute.
    ASSERT_TRUE(test::waitUntil([&] { return store->processCount() > 0 && store->currentMemory(); }, 60s));

    const auto cores = test::programOutput({"getconf", "_NPROCESSORS_ONLN"});
    ASSERT_TRUE(cores);
    const std::string overview = sidebarSubtitle(NavSection::overview, *store);
    EXPECT_TRUE(overview.starts_with(std::to_string(number(*cores)) + " cores")) << overview;
    EXPECT_EQ(footerTexts(*store, std::chrono::system_clock::now()).cores, std::to_string(number(*cores)));

    const double gib = double(freeTotalBytes()) / double(1ULL << 30);
    const std::string memory = sidebarSubtitle(NavSection::memory, *store);
    // Takes what follows the slash: "6.0 GB / 32 GB" leaves "32 GB", read as 32.
    const std::string total = memory.substr(memory.find(" / ") + 3);
    // The label shows whole units, so it may be off by half a unit: 31.4 shown as 31 differs by
    // 0.4. The tiny extra absorbs floating-point error at an exact half.
    EXPECT_NEAR(double(number(total)), gib, 0.5 + 1e-9) << memory << " against free -b";

    // The empty column title drops the header, so each line is one process.
    const auto ps = test::programOutput({"ps", "-e", "-o", "pid="});
    ASSERT_TRUE(ps);
    const auto listed = std::count(ps->begin(), ps->end(), '\n');
    // Processes start and end between the two readings, so the counts may differ slightly.
    EXPECT_NEAR(double(store->processCount()), double(listed), 5.0);
    EXPECT_TRUE(sidebarSubtitle(NavSection::processes, *store).starts_with(std::to_string(store->processCount()) + " tasks"));

    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    std::string first;
    // The first field is the seconds since boot.
    uptimeFile >> first;
    std::from_chars(first.data(), first.data() + first.size(), uptime);
    // One reading of the clock serves both checks, so the footer's text and the expected text
    // cannot fall on different seconds.
    const auto now = std::chrono::system_clock::now();
    const double shown = std::chrono::duration<double>(now - store->hardware().bootTime).count();
    EXPECT_NEAR(shown, uptime, 2.0);
    EXPECT_EQ(footerTexts(*store, now).uptime, Formatters::uptime(store->hardware().bootTime, now, ResolvedLanguage::en));
    store->stop();
}

}
}
