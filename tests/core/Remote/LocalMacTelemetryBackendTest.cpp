/*
 * Exercises LocalMacTelemetryBackend on the machine that runs the tests, comparing its samples
 * with ps, /proc and a socket opened here. Most tests call connect() first and then nextSample(),
 * whose three flags ask for processes, ports and the slower parts such as volumes. The backend
 * keeps state between samples: port entries depend on the process map left by an earlier process
 * sample. Process actions are tried on forked children, so nothing outside the test is signalled.
 * The LocalBackendRules tests need no backend and check static functions with made-up values.
 */
#include "core/Remote/LocalMacTelemetryBackend.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;

class LocalBackend : public ::testing::Test {
protected:
    // Detection runs once and is shared by all tests of the fixture. Each test still gets a
    // backend of its own, so cached processes and running apps do not leak between them.
    static HardwareInfo hardware()
    {
        static const HardwareInfo detected = HardwareInfo::detect();
        return detected;
    }
    LocalMacTelemetryBackend backend { hardware() };
};

TEST_F(LocalBackend, ConnectWaitsUnlessCancelled)
{
    auto started = std::chrono::steady_clock::now();
    const auto [connectedHardware, profile] = backend.connect({});
    // Measured with the steady clock, since a change of the wall clock during the wait would
    // distort the result.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_EQ(connectedHardware, hardware());
    EXPECT_FALSE(profile.kernelVersion.empty());

    std::stop_source cancelled;
    // The stop is requested before the call, so connect() has to notice a token that is already
    // stopped. It still returns the hardware, only without the wait.
    cancelled.request_stop();
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(backend.connect(cancelled.get_token()).first, hardware());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 150ms);
}

TEST_F(LocalBackend, PartsAreTakenOnlyWhenAskedFor)
{
    backend.connect({});
    // connect() fills no process map, so ports without processes are absent, not empty.
    const auto portsOnly = backend.nextSample(false, true, false, {});
    // These parts come with every sample, whatever the flags say.
    EXPECT_TRUE(portsOnly.cpu && portsOnly.memory && portsOnly.disk && portsOnly.network && portsOnly.thermal);
    EXPECT_FALSE(portsOnly.ports);
    EXPECT_FALSE(portsOnly.processes || portsOnly.totalThreads || portsOnly.guiAppCount);
    EXPECT_FALSE(portsOnly.volumes || portsOnly.smart);
    EXPECT_FALSE(portsOnly.latencyMs);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind. A fixed port could already
    // be taken on the test machine. getsockname then reads back the chosen port.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    // Processes without ports: ports stay absent but the process map is refreshed.
    const auto processesOnly = backend.nextSample(true, false, false, {});
    ASSERT_TRUE(processesOnly.processes);
    EXPECT_FALSE(processesOnly.ports);
    ASSERT_TRUE(processesOnly.totalThreads && processesOnly.guiAppCount);
    EXPECT_FALSE(processesOnly.latencyMs);

    // The same flags as the first sample, but ports are now present because the sample in between
    // filled the process map.
    const auto laterPorts = backend.nextSample(false, true, false, {});
    ASSERT_TRUE(laterPorts.ports);
    // Port and pid are matched together, as another process may listen on the same port number at
    // another address.
    const auto ownListener = std::find_if(laterPorts.ports->begin(), laterPorts.ports->end(), [&](const auto& entry) {
        return entry.port == port && entry.pid == ::getpid();
    });
    EXPECT_NE(ownListener, laterPorts.ports->end()) << "listener on 127.0.0.1:" << port << " not reported";
    ::close(listener);

    const auto slow = backend.nextSample(false, false, true, {});
    ASSERT_TRUE(slow.volumes);
    EXPECT_FALSE(slow.volumes->empty());
    EXPECT_FALSE(slow.ports);
}

TEST_F(LocalBackend, RunningAppsMarkGUIProcesses)
{
    backend.connect({});
    const auto pid = static_cast<std::int32_t>(::getpid());
    // The test process is no real desktop app. It is announced as one here, before the sample, so
    // that the flag can be traced to this call.
    backend.updateRunningApps({ { pid, RunningAppMetadata { pid, "Orvantis Tests", std::nullopt, std::nullopt, true } } });
    const auto sample = backend.nextSample(true, false, false, {});
    ASSERT_TRUE(sample.processes);
    const auto own = std::find_if(
        sample.processes->begin(), sample.processes->end(), [&](const auto& entry) { return entry.pid == pid; });
    ASSERT_NE(own, sample.processes->end());
    EXPECT_TRUE(own->isGUIApp);
    // The count must agree with the flagged entries. Other processes may be flagged as well, so
    // only a minimum of one is certain.
    const auto gui = std::count_if(
        sample.processes->begin(), sample.processes->end(), [](const auto& entry) { return entry.isGUIApp; });
    EXPECT_EQ(*sample.guiAppCount, gui);
    EXPECT_GE(gui, 1);
}

TEST_F(LocalBackend, ProcessCountMatchesPs)
{
    backend.connect({});
    const auto sample = backend.nextSample(true, false, false, {});
    // The equals sign after pid suppresses the header, so each line feed stands for one process.
    const auto ps = test::programOutput({ "ps", "-e", "-o", "pid=" });
    ASSERT_TRUE(ps && sample.processes);
    const auto psCount = static_cast<double>(std::count(ps->begin(), ps->end(), '\n'));
    const auto ours = static_cast<double>(sample.processes->size());
    // Processes start and end between the two listings (ps itself is one): 5 %, but never less than 2.
    EXPECT_NEAR(ours, psCount, std::max(psCount * 0.05, 2.0)) << "ours " << ours << ", ps -e " << psCount;
    // The total has to be the sum over the same list, not a separate reading that could differ by
    // a few threads.
    std::int64_t threads = 0;
    for (const auto& entry : *sample.processes) {
        threads += entry.threadCount;
    }
    EXPECT_EQ(*sample.totalThreads, threads);
}

TEST_F(LocalBackend, LoadAveragesAreTheKernels)
{
    backend.connect({});
    // The kernel may update the averages between the sample and the test's own read. An attempt
    // counts only if it began and ended in the same second; otherwise it is repeated, up to five
    // times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const auto sample = backend.nextSample(false, false, false, {});
        std::ifstream file("/proc/loadavg");
        double expected[3] {};
        std::string word;
        for (double& value : expected) {
            file >> word;
            // Unlike reading a double from the stream, from_chars ignores the locale and expects a
            // point.
            std::from_chars(word.data(), word.data() + word.size(), value);
        }
        if (std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) != second) {
            continue;
        }
        ASSERT_TRUE(sample.cpu);
        EXPECT_DOUBLE_EQ(sample.cpu->loadAverageOne, expected[0]);
        EXPECT_DOUBLE_EQ(sample.cpu->loadAverageFive, expected[1]);
        EXPECT_DOUBLE_EQ(sample.cpu->loadAverageFifteen, expected[2]);
        return;
    }
    FAIL() << "could not read the sample and /proc/loadavg in the same second";
}

// Tells whether a folder has an entry that starts with the prefix and, if a file is given,
// contains that file. With the error code passed in, a folder that cannot be opened gives an empty
// loop and so false, where the other form would throw.
bool anyPathMatches(const std::filesystem::path& folder, std::string_view prefix, std::string_view file = {})
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix) && (file.empty() || std::filesystem::exists(entry.path() / file))) {
            return true;
        }
    }
    return false;
}

// What this machine lacks shows up as absent parts and empty lists, never as a failure.
TEST_F(LocalBackend, MissingFacilitiesAreAbsentOrEmpty)
{
    backend.connect({});
    const auto sample = backend.nextSample(true, true, true, {});
    const bool hasNVMe = anyPathMatches("/dev", "nvme");
    const bool hasSensors = anyPathMatches("/sys/class/hwmon", "hwmon") || anyPathMatches("/sys/class/thermal", "thermal_zone");
    // A card entry alone is not enough, as it may offer no load figure. Either the busy file or an
    // installed nvidia-smi counts as a GPU here.
    const bool hasGPU = anyPathMatches("/sys/class/drm", "card", "device/gpu_busy_percent")
        || test::programOutput({ "sh", "-c", "command -v nvidia-smi" }).has_value();
    ASSERT_TRUE(sample.thermal);
    // Each check runs only where the facility is missing. Its presence proves nothing, because a
    // drive or sensor may exist and still not be readable.
    if (!hasNVMe) {
        EXPECT_FALSE(sample.smart);
        EXPECT_FALSE(sample.thermal->ssdCelsius);
    }
    if (!hasGPU) {
        EXPECT_FALSE(sample.gpu);
    }
    if (!hasSensors) {
        EXPECT_TRUE(sample.thermal->sensors.empty());
        EXPECT_EQ(sample.thermal->thermalState, ThermalState::nominal);
    }
    // With everything present none of the checks above ran, so the test reports itself as skipped
    // and not as passed.
    if (hasNVMe && hasGPU && hasSensors) {
        GTEST_SKIP() << "this machine has an NVMe drive, a GPU and sensors";
    }
}

TEST(LocalBackendRules, SSDTemperatureKeepsTheLastReadingAbove5Degrees)
{
    const auto smart = [](double celsius) {
        NVMeSMARTInfo info;
        info.temperatureCelsius = celsius;
        return std::optional<NVMeSMARTInfo>(info);
    };
    struct Case {
        std::optional<double> cached;
        std::optional<NVMeSMARTInfo> record;
        std::optional<double> expected;
    };
    // A reading must be above 5 to replace the cached one: 5.0 keeps 41.5, while 5.5 replaces it.
    // A missing record also keeps the cache, and a low first reading leaves it absent.
    const std::vector<Case> cases {
        { std::nullopt, smart(41.5), 41.5 },
        { 41.5, smart(5.0), 41.5 },
        { 41.5, smart(-3.0), 41.5 },
        { 41.5, std::nullopt, 41.5 },
        { 41.5, smart(5.5), 5.5 },
        { std::nullopt, smart(5.0), std::nullopt },
    };
    for (const auto& [cached, record, expected] : cases) {
        EXPECT_EQ(LocalMacTelemetryBackend::nextCachedSSDTemperature(cached, record), expected);
    }
}

TEST(LocalBackendRules, TheLaterEntryOfAPidWins)
{
    ProcessEntry first;
    first.pid = 7;
    first.name = "first";
    ProcessEntry other;
    other.pid = 8;
    // Copied from the first entry so that both carry pid 7. Pid 8 between them shows that the
    // later entry wins even when the two are not neighbours.
    ProcessEntry second = first;
    second.name = "second";
    const auto byPID = LocalMacTelemetryBackend::processesByPID({ first, other, second });
    ASSERT_EQ(byPID.size(), 2U);
    EXPECT_EQ(byPID.at(7).name, "second");
}

// pid 0 would signal the whole process group, and 1 is init: both are refused before any signal,
// so a child in the test's own group survives.
TEST_F(LocalBackend, RefusesPidsBelowTwoAndItself)
{
    // The child only sleeps. It serves as a witness: a signal sent to the whole group would stop
    // or end it.
    auto child = test::ChildProcess::fork([] {
        ::pause();
        return 0;
    });
    // The witness is useful only if it shares the test's process group, so this is checked before
    // any action is tried.
    ASSERT_EQ(::getpgid(child.pid()), ::getpgrp());
    const auto self = static_cast<std::int32_t>(::getpid());
    for (const std::int32_t pid : { 0, 1, self }) {
        // Forcing must not get round the refusal, so both forms are tried.
        for (const bool force : { false, true }) {
            const auto result = backend.terminateProcess(pid, force, false);
            ASSERT_FALSE(result) << pid;
            EXPECT_EQ(result.error(), ProcessActionError::cannotTerminateSelf()) << pid;
        }
        const auto resumed = backend.resumeProcess(pid);
        ASSERT_FALSE(resumed);
        EXPECT_EQ(resumed.error(), ProcessActionError::cannotTerminateSelf());
        const auto suspended = backend.suspendProcess(pid, "x");
        ASSERT_FALSE(suspended);
        // Suspending is refused with a different kind of error than terminating and resuming.
        EXPECT_EQ(suspended.error().kind, ProcessActionError::Kind::protectedProcess);
    }
    // The test's own pid is left out of this loop, so nothing is stated here about changing its
    // own priority.
    for (const std::int32_t pid : { 0, 1 }) {
        const auto result = backend.setProcessPriority(pid, ProcessPriorityTier::low);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), ProcessActionError::cannotTerminateSelf());
    }
    // Z marks a dead process not yet collected and T a stopped one. Neither may show after the
    // refused calls.
    EXPECT_NE(test::processState(child.pid()), '?');
    EXPECT_NE(test::processState(child.pid()), 'Z');
    EXPECT_NE(test::processState(child.pid()), 'T');
}

TEST_F(LocalBackend, ActionsReachTheProcess)
{
    auto child = test::ChildProcess::fork([] {
        ::pause();
        return 0;
    });
    const auto pid = child.pid();
    // Each state is awaited before the next action, because signals take effect with a delay.
    // Resuming before terminating matters too: a stopped process does not act on a plain
    // termination signal until it continues.
    EXPECT_TRUE(backend.suspendProcess(pid, "sleeper"));
    EXPECT_TRUE(test::waitForState(pid, "T"));
    EXPECT_TRUE(backend.resumeProcess(pid));
    EXPECT_TRUE(test::waitForState(pid, "S"));
    EXPECT_TRUE(backend.terminateProcess(pid, false, false));
    // The child would pause for ever if the signal had not arrived, so a normal exit with 0 is not
    // expected.
    EXPECT_EQ(child.wait(), -1);
}

TEST_F(LocalBackend, ContainerRequestsToAVanishedRuntimeFail)
{
    test::TemporaryFolder folder;
    // Nothing creates this socket, so the path is valid but the connection has to fail. The new
    // folder ensures that no real runtime answers.
    const auto socket = (folder.path() / "gone.sock").string();
    const auto result = backend.controlContainer("abc", socket, "stop");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, -1);
    EXPECT_EQ(result.error().message, "Cannot connect to container socket " + socket + ".");
}

}
}
