// This machine sampled for real behind the CPU page, with /proc read by the test itself just before and
// just after each sample through a pass-through backend. A sample's true figure lies between what the
// inner interval (after the previous read, before this one) and the outer one (before the previous
// read, after this one) allow; the page's texts must lie there too, widened by their rounding.

#include "app/State/TelemetryStore.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/CPU/CPUCoreInspector.hpp"
#include "app/Views/CPU/CPUCoreRegions.hpp"
#include "app/Views/CPU/CPUHeader.hpp"
#include "app/Views/CPU/CPUMetricsSection.hpp"
#include "app/Views/CPU/CPUPerformanceView.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/State/BracketingBackend.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

// Cumulative counters when read from /proc, and the ticks of an interval once two readings are
// subtracted.
struct Ticks {
    double user = 0;
    double system = 0;
    double idle = 0;
    double total() const { return user + system + idle; }
    Ticks operator-(const Ticks& other) const { return {user - other.user, system - other.system, idle - other.idle}; }
};

// Reads to the end of the stream and does not ask for a size, because /proc files report zero
// length. A file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Stops at the first thing that is not a number and keeps what it has: "12 7 x 3" gives 12 and 7.
// Only spaces are skipped between values.
std::vector<double> numbers(std::string_view line)
{
    std::vector<double> values;
    const char* at = line.data();
    const char* end = line.data() + line.size();
    while (at < end) {
        while (at < end && *at == ' ')
            ++at;
        double value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc())
            break;
        values.push_back(value);
        at = next;
    }
    return values;
}

// Per logical CPU: user + nice, system + irq + softirq + steal, idle + iowait.
std::map<int, Ticks> readProcStat()
{
    std::map<int, Ticks> cpus;
    std::istringstream lines(fileText("/proc/stat"));
    std::string line;
    while (std::getline(lines, line)) {
        // A digit must follow "cpu", which drops the summary line "cpu  ..." as well as the lines
        // for interrupts and the like. The length test comes first so that index 3 exists.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        const std::size_t space = line.find(' ');
        int id = 0;
        std::from_chars(line.data() + 3, line.data() + space, id);
        const std::vector<double> v = numbers(std::string_view(line).substr(space));
        // Steal is the eighth column, index 7, so shorter lines cannot be used. For 100 5 40 800
        // 20 1 2 3 the result is user 105, system 46, idle 820. Guest time is left out because the
        // kernel already counts it in user.
        if (v.size() < 8)
            continue;
        cpus[id] = {v[0] + v[1], v[2] + v[5] + v[6] + v[7], v[3] + v[4]};
    }
    return cpus;
}

// utime + stime of a process, in clock ticks.
double processTicks(pid_t pid)
{
    const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself hold spaces or a ")", so only the last
    // one reliably ends it. A process that has gone gives an empty text and so 0 ticks.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // The text now starts at the state, which is field 3 in the kernel's numbering from 1; utime
    // and stime are fields 14 and 15.
    for (int index = 3; fields >> field; ++index)
        if (index == 14 || index == 15)
            ticks += numbers(field).empty() ? 0 : numbers(field)[0];
    return ticks;
}

// A steady clock, so that changes to the wall clock cannot distort an interval. Only differences
// of these values mean anything.
double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One look at /proc; two of these, before and after a sample, make a bracket. The process ticks
// stay 0 until a pid is being watched.
struct Reading {
    std::map<int, Ticks> cpus;
    double processTicks = 0;
    double time = 0;
};

using Bracket = test::Bracket<Reading>;

// This machine's backend, with /proc read around each sample; the watched process's ticks too.
class ProcStatBrackets {
public:
    // Shared with the reading function, which holds its own copy of the pointer and so does not
    // depend on this object's lifetime. Atomic, so the test can set the pid while readings are
    // being taken. It must be declared before the factory that captures it.
    std::shared_ptr<std::atomic<pid_t>> watched = std::make_shared<std::atomic<pid_t>>(0);
    std::shared_ptr<test::BracketingFactory<Reading>> backends = std::make_shared<test::BracketingFactory<Reading>>(
        [watched = watched] {
            Reading reading;
            reading.time = seconds();
            reading.cpus = readProcStat();
            if (const pid_t pid = watched->load(); pid > 0)
                reading.processTicks = processTicks(pid);
            return reading;
        });

    // The sample of that time and the one before it.
    std::optional<std::pair<Bracket, Bracket>> bracketsFor(Instant sampleTime) const
    {
        const auto log = backends->brackets();
        // Starts at 1 because a load figure needs a predecessor; the very first sample therefore
        // gives nullopt, as does a time that is not in the log.
        for (std::size_t i = 1; i < log.size(); ++i)
            if (log[i].sampleTime == sampleTime)
                return std::pair{log[i - 1], log[i]};
        return std::nullopt;
    }
};

// The share of one kind of ticks between two samples, as low and high bounds in percent.
struct Bounds {
    // The defaults admit any percentage, which is what an interval without usable ticks amounts
    // to.
    double low = 0;
    double high = 100;
    // The rounding widens both ends by half a unit of the last printed digit: 40 to 42 with 0.05
    // accepts 39.95 to 42.05. The tiny extra term absorbs floating-point error.
    bool holds(double value, double rounding) const { return value >= low - rounding - 1e-6 && value <= high + rounding + 1e-6; }
};

// The sample's own interval contains the inner one and lies within the outer one. The smallest
// part over the largest total is thus the lower bound, and the reverse the upper. With 90 of 100
// ticks inside and 96 of 106 outside, the share lies between 84.9 and 96 percent. When busy is
// set, user plus system is used and the kind is ignored.
Bounds bounds(const std::pair<Bracket, Bracket>& samples, int cpu, double Ticks::*kind, bool busy = false)
{
    const auto share = [&](const Reading& from, const Reading& to) {
        // at() throws if the CPU is missing from either reading, for example because it went
        // offline in between.
        const Ticks delta = to.cpus.at(cpu) - from.cpus.at(cpu);
        return std::pair{busy ? delta.user + delta.system : delta.*kind, delta.total()};
    };
    const auto [innerPart, innerTotal] = share(samples.first.after, samples.second.before);
    const auto [outerPart, outerTotal] = share(samples.first.before, samples.second.after);
    Bounds result;
    // Without ticks to divide by, the bounds fall back to 0 and 100. The clamps keep a counter
    // that stepped backwards, or an outer part larger than the inner total, from giving a share
    // outside that range.
    result.low = outerTotal > 0 ? std::max(0.0, innerPart) / outerTotal * 100 : 0;
    result.high = innerTotal > 0 ? std::min(100.0, outerPart / innerTotal * 100) : 100;
    return result;
}

// from_chars wants a decimal point and ignores what follows the number, so "42,5 %" gives 42.5.
// Text without a leading number gives -1, which lies below the tolerance of the bounds used here
// and so fails the check.
double percentValue(const QString& text)
{
    std::string plain = text.toStdString();
    std::ranges::replace(plain, ',', '.');
    double value = -1;
    std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return value;
}

// A store on the real hardware and the real clock, with the bracketing factory in place of the
// usual backend. The store is declared last and so destroyed first, before the factory and the
// fixture.
struct Live {
    test::StoreFixture fixture;
    std::shared_ptr<ProcStatBrackets> factory = std::make_shared<ProcStatBrackets>();
    std::unique_ptr<TelemetryStore> store;

    Live()
    {
        test::widgetApp();
        TelemetryStoreEnvironment environment = fixture.environment(false);
        environment.backends = factory->backends;
        environment.clock = bootTimeSessionClock();
        environment.collectSystemProfile = [] { return SystemProfile::collect(); };
        store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
    }
    // Sampling ends while the other members still exist. One test has already stopped the store by
    // then, so stop() has to bear a second call.
    ~Live() { store->stop(); }
};

// Waits by running the Qt event loop in 10 ms steps; a plain sleep would keep queued signals from
// arriving. The condition is tested before the deadline, so one that comes true during the last
// step still counts.
bool qWaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(10);
    }
    return true;
}

TEST(CPUPageLiveTest, PerCoreFiguresLieWithinProcStatAndAPinnedSpinnerFillsItsCore)
{
    Live live;
    const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    // Takes CPU ids to run from 0 without gaps: with 8 online, the spinner goes to CPU 7.
    const int pinned = online - 1;
    test::ChildProcess burner = test::ChildProcess::spawn({ORVANTIS_SPIKE_BURNER});
    cpu_set_t mask;
    CPU_ZERO(&mask);
    CPU_SET(pinned, &mask);
    // The spinner is already running by now, so its first moments may have been spent on another
    // core.
    ASSERT_EQ(sched_setaffinity(burner.pid(), sizeof(mask), &mask), 0);

    CPUPerformanceView split(*live.store);
    split.resize(1360, 860);
    split.show();
    // A view shows one mode at a time, so the heatmap needs a second one on the same store. The
    // first keeps the mode it starts with.
    CPUPerformanceView heat(*live.store);
    heat.setMode(CPUMode::heatmap);
    heat.resize(1360, 860);
    heat.show();
    // Opens the inspector on the spinner's core; its user, system and idle figures are read
    // further down.
    split.toggleCore(pinned);
    live.store->start();

    int checked = 0;
    int seen = 0;
    std::optional<Instant> last;
    const auto check = [&] {
        const std::optional<CPUSnapshot>& cpu = live.store->currentCPU();
        // The signal may come again for a sample already handled; comparing timestamps keeps it
        // from being counted twice.
        if (!cpu || cpu->timestamp == last)
            return;
        last = cpu->timestamp;
        // The first two samples may hold time from before the pin.
        if (++seen <= 2)
            return;
        // Brings both pages up to the current sample before their texts are read, as the brackets
        // looked up next belong to that sample alone.
        split.refreshNow();
        heat.refreshNow();
        const auto samples = live.factory->bracketsFor(cpu->timestamp);
        ASSERT_TRUE(samples.has_value());
        SCOPED_TRACE("sample " + std::to_string(seen));
        // The header's total is the mean over the cores, so its bounds are the means of theirs.
        // With four cores and lower bounds of 96, 8, 0 and 4, the total must be at least 27.
        double lowMean = 0;
        double highMean = 0;
        for (const CoreTileGrid::Tile& tile : split.gridCard()->grid()->tiles()) {
            const Bounds busy = bounds(*samples, tile.coreId, &Ticks::user, true);
            lowMean += busy.low / online;
            highMean += busy.high / online;
            EXPECT_TRUE(busy.holds(percentValue(tile.value), 0.05))
                << "tile " << tile.coreId << " " << tile.value.toStdString() << " not in " << busy.low << "…" << busy.high;
        }
        // The allowance is 0.5 here against 0.05 for the tiles, as suits text in whole percents
        // against text with one decimal.
        for (const CoreTileGrid::Tile& cell : heat.heatmap()->cells()->tiles()) {
            const Bounds busy = bounds(*samples, cell.coreId, &Ticks::user, true);
            EXPECT_TRUE(busy.holds(percentValue(cell.value), 0.5)) << "cell " << cell.coreId;
        }
        // The checks rely on the order of the inspector's figures: user, system and idle at
        // indices 1 to 3.
        const auto& stats = split.inspector()->stats();
        EXPECT_TRUE(bounds(*samples, pinned, &Ticks::user).holds(percentValue(stats[1].value), 0.05)) << stats[1].value.toStdString();
        EXPECT_TRUE(bounds(*samples, pinned, &Ticks::system).holds(percentValue(stats[2].value), 0.05)) << stats[2].value.toStdString();
        EXPECT_TRUE(bounds(*samples, pinned, &Ticks::idle).holds(percentValue(stats[3].value), 0.05)) << stats[3].value.toStdString();
        EXPECT_TRUE((Bounds{lowMean, highMean}).holds(percentValue(split.header()->loadFigures().total), 0.05))
            << split.header()->loadFigures().total.toStdString() << " not in " << lowMean << "…" << highMean;

        const auto& tiles = split.gridCard()->grid()->tiles();
        // Searched by core id, because a tile's place in the grid need not equal its id.
        const auto tile = std::ranges::find(tiles, pinned, &CoreTileGrid::Tile::coreId);
        ASSERT_NE(tile, tiles.end());
        EXPECT_GE(percentValue(tile->value), 95);
        EXPECT_EQ(tile->color, Theme::criticalCoral());
        EXPECT_GE(tile->barFraction, 0.95);
        // Reached only if no fatal assertion left the lambda; a failed EXPECT does not prevent the
        // count.
        ++checked;
    };
    QObject::connect(live.store.get(), &TelemetryStore::currentCPUChanged, live.store.get(), check);
    // A fatal assertion inside the lambda returns from the lambda only, so the wait has to look
    // for it too or it would run on for the full minute.
    ASSERT_TRUE(qWaitUntil([&] { return checked >= 3 || ::testing::Test::HasFatalFailure(); }, 60s));
    EXPECT_EQ(checked, 3);
}

std::map<pid_t, std::string> psUsers()
{
    std::map<pid_t, std::string> users;
    // The "=" after each column name leaves its header empty, so ps prints no heading line to
    // skip. If ps fails, the map is empty and the owner comparison has nothing to compare.
    const std::optional<std::string> output = test::programOutput({"ps", "-e", "-o", "pid=,user="});
    std::istringstream lines(output.value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string pid;
        std::string user;
        if (fields >> pid >> user) {
            pid_t value = 0;
            std::from_chars(pid.data(), pid.data() + pid.size(), value);
            users[value] = user;
        }
    }
    return users;
}

TEST(CPUPageLiveTest, TopProcessesMatchPsAndTheirOwnTicks)
{
    test::TemporaryFolder folder;
    // Copies under two file names give the two processes different names, by which they are later
    // found in the store's list.
    for (const char* name : {"burner-full", "burner-half"})
        std::filesystem::copy_file(ORVANTIS_SPIKE_BURNER, folder.path() / name);
    Live live;
    test::ChildProcess full = test::ChildProcess::spawn({(folder.path() / "burner-full").string()});
    test::ChildProcess half = test::ChildProcess::spawn({(folder.path() / "burner-half").string(), "-1", "50"});
    *live.factory->watched = full.pid();
    // Taken before and again after the run, because a process may end and its pid pass to another
    // user's process in between.
    const std::map<pid_t, std::string> usersBefore = psUsers();

    CPUPerformanceView page(*live.store);
    page.resize(1360, 860);
    page.show();
    // On the raw scale 100 percent is one full core. The shares of the whole machine are checked
    // at the end.
    live.store->setUseNormalizedCPUScale(false);
    live.store->start();
    // On a quiet machine the burners head the list; on a busy one (other spinners at 100 %) they are
    // at least among the five rows, the full one above the half one.
    // The process sample the shown list comes from and the one before it: processes are not read every
    // tick, and a sample may be taken but not yet applied.
    const auto shownProcessSamples = [&]() -> std::optional<std::pair<Bracket, Bracket>> {
        if (!live.store->currentCPU())
            return std::nullopt;
        const Instant applied = live.store->currentCPU()->timestamp;
        std::vector<Bracket> shown;
        for (const Bracket& bracket : live.factory->backends->brackets()) {
            // The applied sample itself is included if it read processes, and the loop ends there.
            // If samples 1, 3 and 5 read them and 4 is the applied one, the result is 1 and 3.
            if (bracket.withProcesses)
                shown.push_back(bracket);
            if (bracket.sampleTime == applied)
                break;
        }
        if (shown.size() < 2)
            return std::nullopt;
        return std::pair{shown[shown.size() - 2], shown.back()};
    };
    const auto rowOf = [&](const std::string& name) -> std::optional<std::size_t> {
        const auto& top = live.store->topCPUProcesses();
        // Only the first five entries count, as the page has no more rows than that.
        for (std::size_t i = 0; i < std::min<std::size_t>(top.size(), 5); ++i)
            if (top[i].name == name)
                return i;
        return std::nullopt;
    };
    // Inside this condition the two names are row indices and hide the child processes of the same
    // names. A smaller index means a higher place in the list.
    ASSERT_TRUE(qWaitUntil([&] {
        const auto full = rowOf("burner-full");
        const auto half = rowOf("burner-half");
        // Two logged samples around the figure, for the tick check below.
        return full && half && *full < *half && shownProcessSamples().has_value();
    }, 60s)) << "the burners never reached the rows: " << [&] {
        // Evaluated only when the wait has failed, to show what the list held instead.
        std::string names;
        for (const ProcessEntry& entry : live.store->topCPUProcesses())
            names += entry.name + " " + std::to_string(entry.cpuPercentRaw) + "; ";
        return names;
    }();
    // With sampling stopped, the rows, the store's list and the logged brackets all stay at the
    // same sample for the comparisons below.
    live.store->stop();
    page.refreshNow();
    const std::map<pid_t, std::string> usersAfter = psUsers();

    const std::vector<CPUProcessRow*> rows = page.metrics()->rows();
    const std::vector<ProcessEntry>& top = live.store->topCPUProcesses();
    // The fallback to row 0 avoids an empty optional; the name check below would then report the
    // wrong row.
    const std::size_t fullRow = rowOf("burner-full").value_or(0);
    ASSERT_EQ(rows.size(), std::min<std::size_t>(5, top.size()));
    EXPECT_EQ(rows[fullRow]->name(), "burner-full");
    EXPECT_EQ(rows[fullRow]->pid(), full.pid());
    EXPECT_EQ(rows[*rowOf("burner-half")]->pid(), half.pid());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const pid_t pid = rows[i]->pid();
        EXPECT_EQ(pid, top[i].pid);
        // Only a pid with the same owner in both listings is compared, so that short-lived and
        // reused ones cannot fail the test.
        if (usersBefore.contains(pid) && usersAfter.contains(pid) && usersBefore.at(pid) == usersAfter.at(pid)) {
            // ps cuts long names to seven characters and a "+".
            EXPECT_EQ(top[i].userName.substr(0, 7), usersAfter.at(pid).substr(0, 7)) << pid;
        }
    }

    // burner-full's raw figure against its own ticks around the two process samples it comes from.
    const ProcessEntry& burner = top[fullRow];
    const std::optional<std::pair<Bracket, Bracket>> samples = shownProcessSamples();
    ASSERT_TRUE(samples);
    // Converts ticks to seconds of CPU time. At 100 ticks a second, 198 ticks in 1.99 s inside and
    // 202 in 2.01 s outside give about 98.0 to 102.0 percent, the spare tick included.
    const double hertz = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double innerTicks = samples->second.before.processTicks - samples->first.after.processTicks;
    const double outerTicks = samples->second.after.processTicks - samples->first.before.processTicks;
    const double innerTime = samples->second.before.time - samples->first.after.time;
    const double outerTime = samples->second.after.time - samples->first.before.time;
    // One tick of slack on each side: the kernel counts whole ticks.
    const Bounds raw{(innerTicks - 1) / hertz / outerTime * 100, (outerTicks + 1) / hertz / innerTime * 100};
    EXPECT_TRUE(raw.holds(burner.cpuPercentRaw, 0.05)) << burner.cpuPercentRaw << " not in " << raw.low << "…" << raw.high;
    EXPECT_EQ(rows[fullRow]->figure().text, QString::fromStdString(Formatters::percent(burner.cpuPercentRaw, 1, ResolvedLanguage::en)));
    // The normalized figure spreads the raw one over the logical cores: 100 percent raw on 8 of
    // them is 12.5.
    EXPECT_NEAR(burner.cpuPercentNormalized, burner.cpuPercentRaw / static_cast<double>(live.store->hardware().logicalCores), 1e-6);
    // No new sample arrives after the stop, so the changed text can come only from the scale. The
    // row and entry found earlier are used again.
    live.store->setUseNormalizedCPUScale(true);
    page.refreshNow();
    EXPECT_EQ(rows[fullRow]->figure().text,
              QString::fromStdString(Formatters::percent(burner.cpuPercentNormalized, 1, ResolvedLanguage::en)));

    // A click on a row must both change the section and select that row's pid.
    QTest::mouseClick(rows[fullRow], Qt::LeftButton);
    EXPECT_EQ(live.store->selectedSection(), NavSection::processes);
    EXPECT_EQ(live.store->selectedProcessID(), full.pid());
}

}
}
