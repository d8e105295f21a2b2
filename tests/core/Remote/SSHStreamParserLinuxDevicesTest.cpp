/*
 * Feeds hand-written agent text to the parser and checks the GPU, temperature, process and
 * listening port records that come out. The GPU and thermal functions are static and work from
 * their arguments alone, so those tests need no parser object. Processes and ports do need one: it
 * keeps the host facts, the CPU ticks of the previous reading and the last processes by pid, from
 * which ports take names and paths. The order of calls therefore matters, with facts first, then
 * processes, then ports, and with times that rise from call to call.
 */
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/core/Remote/AgentLines.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace orvantis
{
namespace
{

using test::agentLines;
using test::LineViews;
using test::secondsIn;

// Serves the tests that feed a single reading, where no time difference matters.
const Instant now = secondsIn(0).now;

// The first line that is not blank is the only one read. Memory figures are in MiB: 1024 becomes
// 1024 × 1048576 = 1073741824 bytes, and 15360 becomes 16106127360.
TEST(SSHStreamParserLinuxDevicesTest, NvidiaFirstLineDecides)
{
    const auto tesla
        = SSHStreamParser::parseNvidiaGPU(LineViews("  \nTesla T4, 35, 12, 1024, 15360, 51, 27.5"), now);
    ASSERT_TRUE(tesla.gpu);
    EXPECT_EQ(tesla.gpu->modelName, "Tesla T4");
    EXPECT_DOUBLE_EQ(tesla.gpu->deviceUtilizationPercent, 35);
    EXPECT_DOUBLE_EQ(tesla.gpu->rendererUtilizationPercent, 35);
    EXPECT_DOUBLE_EQ(tesla.gpu->tilerUtilizationPercent, 12);
    EXPECT_EQ(tesla.gpu->inUseMemoryBytes, 1073741824u);
    EXPECT_EQ(tesla.gpu->allocatedMemoryBytes, 1073741824u);
    EXPECT_EQ(tesla.gpu->recommendedMaxMemoryBytes, 16106127360u);
    EXPECT_EQ(tesla.gpu->coreCount, std::nullopt);
    EXPECT_EQ(tesla.temperature, 51.0);

    // Text that is no number reads as 0 for load and memory but as no value for the temperature,
    // since 0 °C would look like a real reading. A negative size becomes 0 and one too large for
    // 64 bits becomes the largest value.
    const auto unavailable
        = SSHStreamParser::parseNvidiaGPU(LineViews("GRID, [N/A], [N/A], -5, 1e30, [N/A]"), now);
    EXPECT_DOUBLE_EQ(unavailable.gpu->deviceUtilizationPercent, 0);
    EXPECT_EQ(unavailable.gpu->inUseMemoryBytes, 0u);
    EXPECT_EQ(unavailable.gpu->recommendedMaxMemoryBytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(unavailable.temperature, std::nullopt);
    // Five fields are enough for a GPU, the temperature being optional. A load of 250 is cut to
    // 100.
    EXPECT_DOUBLE_EQ(
        SSHStreamParser::parseNvidiaGPU(LineViews("X, 250, -3, 1, 2"), now).gpu->deviceUtilizationPercent,
        100);

    // Four fields are too few, and the complete line for B is not tried in its place.
    const auto short_ = SSHStreamParser::parseNvidiaGPU(LineViews("A, 1, 2, 3\nB, 1, 2, 3, 4, 5"), now);
    EXPECT_FALSE(short_.gpu);
    EXPECT_FALSE(short_.temperature);
}

// Both GPU sections are present, and the second is used because the first gives no GPU. The
// temperature then travels on into the thermal record, although @THERM itself holds no lines.
TEST(SSHStreamParserLinuxDevicesTest, ShortNvidiaLineFallsBackToDrmInTheBundle)
{
    SSHStreamParser parser;
    const auto bundle = parser.parseTickBlock(
        agentLines("@GPU\nA, 1, 2, 3\n@GPU_DRM\nNAME|AMD Radeon GPU\nBUSY|40\nTEMP|45000\n@THERM"),
        std::nullopt, now);
    ASSERT_TRUE(bundle.gpu);
    EXPECT_EQ(bundle.gpu->modelName, "AMD Radeon GPU");
    ASSERT_TRUE(bundle.thermal);
    ASSERT_EQ(bundle.thermal->sensors.size(), 1u);
    // The GPU's sensor has a fixed id, and its label is the model name.
    EXPECT_EQ(bundle.thermal->sensors[0].id, "gpu-remote");
    EXPECT_EQ(bundle.thermal->sensors[0].label, "AMD Radeon GPU");
    EXPECT_EQ(bundle.thermal->gpuAverageCelsius, 45.0);
}

TEST(SSHStreamParserLinuxDevicesTest, DrmLines)
{
    // No lines at all means no GPU, not a GPU with empty fields.
    EXPECT_FALSE(SSHStreamParser::parseDrmGPU(LineViews(""), now).gpu);
    const auto gtt
        = SSHStreamParser::parseDrmGPU(LineViews("NAME|\nBUSY|abc\nVRAM_TOTAL|0\nGTT_USED|1000\nGTT_TOTAL| "
                                                 "4000 \nTEMP|250000\nnonsense\n|x\nOTHER|1"),
            now);
    ASSERT_TRUE(gtt.gpu);
    // The name was present but empty, so a general one stands in.
    EXPECT_EQ(gtt.gpu->modelName, "Linux GPU");
    EXPECT_DOUBLE_EQ(gtt.gpu->deviceUtilizationPercent, 0);
    // A VRAM total of 0 makes the GTT figures count instead: 1000 of 4000 is 25 %. The spaces
    // around 4000 are trimmed.
    EXPECT_DOUBLE_EQ(gtt.gpu->tilerUtilizationPercent, 25);
    EXPECT_EQ(gtt.gpu->recommendedMaxMemoryBytes, 4000u);
    // 250000 is read as 250 °C, which is not believable, so it is dropped, not cut to a limit.
    EXPECT_EQ(gtt.temperature, std::nullopt);

    const auto hot = SSHStreamParser::parseDrmGPU(LineViews("TEMP|45000\nTEMP|x\nTEMP|-50"), now);
    // Neither the unreadable value nor -50 displaces the 45 °C read before them.
    EXPECT_EQ(hot.temperature, 45.0);
    EXPECT_EQ(
        SSHStreamParser::parseDrmGPU(LineViews("TEMP|61.5\nBUSY|140"), now).gpu->deviceUtilizationPercent,
        100);
}

// Values may come in thousandths of a degree or in degrees: 52000 is 52 °C and 31.5 stays 31.5.
// The average, maximum, drive and battery figures are all picked by sensor name.
TEST(SSHStreamParserLinuxDevicesTest, ThermalSensorsFansAndState)
{
    const auto thermal = SSHStreamParser::parseLinuxThermal(
        LineViews("T|x86_pkg_temp|52000\nT|acpitz|30000\nbroken\nT|nvme|250000\nT|BAT0|31.5\nT|nvme|40000\nT|"
                  "iwlwifi_1|x\n"
                  "F|/sys/class/hwmon/hwmon2/fan1_input|1200\nF|/p|6500\nX|a|b\nT|a|b|c"),
        std::nullopt, std::nullopt, std::nullopt, now);
    ASSERT_TRUE(thermal);
    // Eight lines start with T or look like it; "broken" has no fields and the nvme at 250 °C is
    // out of range, which leaves six sensors.
    ASSERT_EQ(thermal->sensors.size(), 6u);
    EXPECT_EQ(thermal->sensors[0],
        (TemperatureSensorReading { "therm-0-x86_pkg_temp", "x86_pkg_temp", SensorCategory::cpu, 52 }));
    EXPECT_EQ(thermal->sensors[1],
        (TemperatureSensorReading { "therm-1-acpitz", "acpitz", SensorCategory::soc, 30 }));
    // The number in an id is the line's place in the section, and dropped lines count too. BAT0 is
    // therefore 4, though it is the third sensor kept.
    EXPECT_EQ(thermal->sensors[2].id, "therm-4-BAT0");
    EXPECT_EQ(thermal->sensors[3].id, "therm-5-nvme");
    // An unreadable value is 0 °C, which is believable.
    EXPECT_EQ(thermal->sensors[4],
        (TemperatureSensorReading { "therm-6-iwlwifi_1", "iwlwifi_1", SensorCategory::soc, 0 }));
    // At most two cuts: "b|c" is the value, read as 0.
    EXPECT_EQ(thermal->sensors[5].id, "therm-10-a");
    EXPECT_EQ(thermal->cpuAverageCelsius, 52.0);
    EXPECT_EQ(thermal->cpuMaxCelsius, 52.0);
    // The rejected 250 °C line has the same name, and the later believable one supplies the drive
    // temperature.
    EXPECT_EQ(thermal->ssdCelsius, 40.0);
    EXPECT_EQ(thermal->batteryCelsius, 31.5);
    EXPECT_EQ(thermal->gpuAverageCelsius, std::nullopt);
    EXPECT_EQ(thermal->thermalState, ThermalState::nominal);
    ASSERT_EQ(thermal->fans.size(), 2u);
    // The last figure is the top of the fan's range: 5000, or the reading itself when that is
    // higher, as with 6500 below.
    EXPECT_EQ(thermal->fans[0], (FanReading { 0, 1200, 0, 5000 }));
    EXPECT_EQ(thermal->fans[1], (FanReading { 1, 6500, 0, 6500 }));

    // The hottest CPU sensor sets the state. Core 0 at 92 and Core 1 at 60 average 76, less than
    // the 80 that gives serious, yet the result is critical. "Package id 0" at 99 does not count
    // as a CPU sensor, so coretemp at 68 decides and gives fair.
    const std::pair<std::string_view, ThermalState> states[] = {
        { "T|cpu|80000", ThermalState::serious },
        { "T|Core 0|92000\nT|Core 1|60000", ThermalState::critical },
        { "T|coretemp|68\nT|Package id 0|99", ThermalState::fair },
    };
    for (const auto& [lines, state] : states) {
        EXPECT_EQ(SSHStreamParser::parseLinuxThermal(
                      LineViews(lines), std::nullopt, std::nullopt, std::nullopt, now)
                      ->thermalState,
            state);
    }
    // The two cores average (50 + 70) / 2 = 60, while the sensor called gpu goes into its own
    // average and leaves the CPU figures alone.
    const auto averaged
        = SSHStreamParser::parseLinuxThermal(LineViews("T|Core 0|50000\nT|Core 1|70000\nT|gpu|55000"),
            std::nullopt, std::nullopt, std::nullopt, now);
    EXPECT_EQ(averaged->cpuAverageCelsius, 60.0);
    EXPECT_EQ(averaged->cpuMaxCelsius, 70.0);
    EXPECT_EQ(averaged->gpuAverageCelsius, 55.0);
    EXPECT_EQ(averaged->thermalState, ThermalState::fair);
}

TEST(SSHStreamParserLinuxDevicesTest, ThermalFromGpuAloneOrFallback)
{
    // A GPU name without a temperature is no reading, so with the one sensor rejected nothing
    // remains to report.
    EXPECT_FALSE(
        SSHStreamParser::parseLinuxThermal(LineViews("T|x|999999"), std::nullopt, "G", std::nullopt, now));
    // One GPU temperature is enough for a record. With no CPU reading, the GPU's 70 °C sets the
    // state.
    const auto gpuOnly
        = SSHStreamParser::parseLinuxThermal(LineViews(""), 70.0, std::nullopt, std::nullopt, now);
    ASSERT_TRUE(gpuOnly);
    ASSERT_EQ(gpuOnly->sensors.size(), 1u);
    EXPECT_EQ(
        gpuOnly->sensors[0], (TemperatureSensorReading { "gpu-remote", "GPU", SensorCategory::gpu, 70 }));
    EXPECT_EQ(gpuOnly->thermalState, ThermalState::fair);
    EXPECT_EQ(gpuOnly->cpuAverageCelsius, std::nullopt);

    // With no T lines the fourth argument stands in as the CPU temperature. It also decides the
    // state: 81 gives serious, though the GPU is at 95.
    const auto fallback = SSHStreamParser::parseLinuxThermal(LineViews("F|f|900"), 95.0, "Tesla", 81.0, now);
    EXPECT_EQ(fallback->cpuMaxCelsius, 81.0);
    EXPECT_EQ(fallback->thermalState, ThermalState::serious);
    EXPECT_EQ(fallback->sensors.back().label, "Tesla");
}

// Builds one process line of twelve fields separated by tabs. The given ticks are user time and
// system time is 0, so a test's CPU figures follow from one number. The thread count is 4 and the
// memory 100 pages.
std::string processLine(std::string_view pid, std::string_view ticks, std::string_view name = "worker",
    std::string_view command = "/usr/bin/worker --fast ")
{
    return fmt::format("{}\t1\t1000\tR\t4\t100\t123456789\t{}\t0\t500\t{}\t{}", pid, ticks, name, command);
}

TEST(SSHStreamParserLinuxDevicesTest, ProcessFieldsAndNames)
{
    SSHStreamParser parser;
    // The facts must come before the process lines: the page size turns pages into bytes, and the
    // list of users turns 1000 into alice.
    parser.parseInitFacts(agentLines("OS=Linux\nLOGICAL_CORES=2\nPAGE_SIZE=16384\n@PASSWD\n1000:alice"));
    const std::string lines = processLine("10", "0") + "\n"
        + "11\t2\t0\tI\t1\t0\t0\t0\t0\t16\tkworker/0:1-events\t\n"
        + "12\t1\t77\tZ\t-4\tx\t\t7\t3\t9\tgnome-shell-cal\t/usr/libexec/gnome-shell-calendar-server\n"
        + "13\t1\t0\t\t\t\t\t\t\t\t\t\n"
        + "14\t1\t0\tS\t1\t1\t1\t1\t1\t1\tsome-long-name1\t/opt/other-tool --x\n"
        + "15\t1\t0\tT\t1\t1\t1\t1\t1\t1\tname\twith tab\n" + "0\t1\t0\tS\t1\t1\t1\t1\t1\t1\tzero\t\n"
        + "-3\t1\t0\tS\t1\t1\t1\t1\t1\t1\tneg\t\n" + "99999999999\t1\t0\tS\t1\t1\t1\t1\t1\t1\thuge\t\n"
        + "16\t1\t0\tS\t1\t1\t1\t1\t1\t1\n" + "17\t1\t0\tt\t1\t1\t1\t1\t1\t1\t\t\n"
        + "18\t1\t0\tS\t1\t1\t1\t1\t1\t1\t\t/bin/sh -c x\n";
    const auto processes = parser.parseLinuxProcesses(LineViews(lines), secondsIn(0));
    // Twelve lines go in and four are dropped: pids 0 and -3, a pid too large for its type, and
    // pid 16, which has ten fields.
    ASSERT_EQ(processes.size(), 8u);
    const ProcessEntry& worker = processes[0];
    EXPECT_EQ(worker.pid, 10);
    EXPECT_EQ(worker.ppid, 1);
    EXPECT_EQ(worker.userName, "alice");
    EXPECT_EQ(worker.status, ProcessStatus::running);
    EXPECT_EQ(worker.threadCount, 4);
    EXPECT_EQ(worker.memoryBytes, 100u * 16384);
    EXPECT_EQ(worker.virtualMemoryBytes, 123456789u);
    // The path is the first word of the command, without its arguments.
    EXPECT_EQ(worker.executablePath, "/usr/bin/worker");
    EXPECT_EQ(worker.name, "worker");
    EXPECT_DOUBLE_EQ(worker.cpuPercentRaw, 0);
    EXPECT_EQ(worker.startTime, std::nullopt);

    const ProcessEntry& kernelThread = processes[1];
    EXPECT_EQ(kernelThread.name, "kworker/0:1-events");
    EXPECT_EQ(kernelThread.executablePath, "");
    EXPECT_EQ(kernelThread.status, ProcessStatus::idle);
    // User 0 is root even though the list of users does not name it.
    EXPECT_EQ(kernelThread.userName, "root");

    const ProcessEntry& calendar = processes[2];
    // Linux cuts a command name to 15 characters. The executable's name begins with those 15, so
    // it is taken as the full name.
    EXPECT_EQ(calendar.name, "gnome-shell-calendar-server");
    EXPECT_EQ(calendar.status, ProcessStatus::zombie);
    // A negative thread count is raised to 1, since a process has at least one.
    EXPECT_EQ(calendar.threadCount, 1);
    // A user missing from the list is shown by number.
    EXPECT_EQ(calendar.userName, "uid:77");
    EXPECT_EQ(calendar.memoryBytes, 0u);
    // Ticks are hundredths of a second, so 7 user ticks are 0.07 s.
    EXPECT_DOUBLE_EQ(calendar.cpuUserSeconds, 0.07);
    EXPECT_DOUBLE_EQ(calendar.cpuSystemSeconds, 0.03);

    // An empty state counts as sleeping. With neither name nor command, the pid supplies the name.
    EXPECT_EQ(processes[3].status, ProcessStatus::sleeping);
    EXPECT_EQ(processes[3].name, "pid-13");
    EXPECT_EQ(processes[4].name, "some-long-name1")
        << "the executable's name does not begin with the command name";
    EXPECT_EQ(processes[5].status, ProcessStatus::stopped);
    // The tab inside the name ends that field early, so "with tab" is read as the command and its
    // first word as the path.
    EXPECT_EQ(processes[5].executablePath, "with");
    EXPECT_EQ(processes[6].name, "pid-17");
    // With no command name, the last part of the executable's path is used.
    EXPECT_EQ(processes[7].name, "sh");
}

// A process's CPU share needs two readings by the same parser: ticks gained, divided by 100, over
// the seconds between them. The calls below build on each other, so their order and times are part
// of the test.
TEST(SSHStreamParserLinuxDevicesTest, ProcessCpuFromTicksOverTime)
{
    SSHStreamParser parser;
    parser.parseInitFacts(agentLines("LOGICAL_CORES=2"));
    parser.parseLinuxProcesses(
        LineViews(processLine("10", "100") + "\n" + processLine("11", "0")), secondsIn(0));
    const auto half = parser.parseLinuxProcesses(
        LineViews(processLine("10", "150") + "\n" + processLine("11", "300")), secondsIn(0.5));
    // 50 ticks are 0.5 s of work in 0.5 s, which is 100 % of one core and 50 % of the two.
    EXPECT_DOUBLE_EQ(half[0].cpuPercentRaw, 100);
    EXPECT_DOUBLE_EQ(half[0].cpuPercentNormalized, 50);
    // 300 ticks in 0.5 s would be 600 %: two cores cap it at 200.
    EXPECT_DOUBLE_EQ(half[1].cpuPercentRaw, 200);
    EXPECT_DOUBLE_EQ(half[1].cpuPercentNormalized, 100);

    // Too soon after the last reading: 0, and the reading still moves on.
    const auto tooSoon = parser.parseLinuxProcesses(LineViews(processLine("10", "160")), secondsIn(0.54));
    // Only 0.04 s have passed, and over so short a time a few ticks would give wild figures.
    EXPECT_DOUBLE_EQ(tooSoon[0].cpuPercentRaw, 0);
    EXPECT_FALSE(parser.prevProcSamples().contains(11)) << "pids missing from a section are forgotten";
    // The pid was reused by a new process with fewer ticks.
    const auto reused = parser.parseLinuxProcesses(LineViews(processLine("10", "5")), secondsIn(2));
    // The count fell from 160 to 5. A drop gives 0, not a negative share, and 5 becomes the new
    // base.
    EXPECT_DOUBLE_EQ(reused[0].cpuPercentRaw, 0);
    const auto after = parser.parseLinuxProcesses(LineViews(processLine("10", "105")), secondsIn(3));
    // From 5 to 105 is 100 ticks in one second.
    EXPECT_DOUBLE_EQ(after[0].cpuPercentRaw, 100);
}

TEST(SSHStreamParserLinuxDevicesTest, BundleThreadsAndLastProcessesForPorts)
{
    SSHStreamParser parser;
    const auto withProcesses
        = parser.parseTickBlock(agentLines("@PROC\n" + processLine("700", "1", "sshd", "/usr/sbin/sshd -D ")
                                    + "\n" + processLine("701", "1") + "\n"
                                    + processLine("700", "1", "sshd2", "/usr/sbin/sshd2 ") + "\n@PORTS\n"
                                    + "tcp   LISTEN 0      128          0.0.0.0:22        0.0.0.0:*    "
                                      "users:((\"sshd\",pid=700,fd=3))"),
            5, secondsIn(0));
    ASSERT_TRUE(withProcesses.processes);
    // The list keeps both lines for pid 700, so the threads add up to 3 × 4 = 12. Only the lookup
    // by pid holds one entry for it.
    EXPECT_EQ(withProcesses.processes->size(), 3u);
    EXPECT_EQ(withProcesses.totalThreads, 12);
    EXPECT_EQ(withProcesses.guiAppCount, 0);
    EXPECT_EQ(parser.lastProcessByPID().at(700).name, "sshd2") << "a later line with the same pid wins";
    ASSERT_TRUE(withProcesses.ports);
    // Ports are matched after the processes of the same block were stored, so the path is that of
    // the later line for pid 700.
    EXPECT_EQ(withProcesses.ports->at(0).executablePath, "/usr/sbin/sshd2");

    const auto withoutProcesses = parser.parseTickBlock(
        agentLines(
            "@CPU\ncpu 1 1 1 1\n@PORTS\ntcp LISTEN 0 5 127.0.0.1:8080 0.0.0.0:* users:((\"\",pid=701,fd=9))"),
        5, secondsIn(1));
    // Without a process section these are absent, not 0 or empty, so a reader can tell "not
    // measured" from "none".
    EXPECT_FALSE(withoutProcesses.processes);
    EXPECT_FALSE(withoutProcesses.totalThreads);
    EXPECT_FALSE(withoutProcesses.guiAppCount);
    ASSERT_EQ(withoutProcesses.ports->size(), 1u);
    EXPECT_EQ(withoutProcesses.ports->at(0).processName, "worker")
        << "named from the last block that had processes";
    EXPECT_EQ(withoutProcesses.ports->at(0).executablePath, "/usr/bin/worker");
}

// Both tools' output goes through one parser, with headings and unusable lines mixed in. The raw
// socket, the port "*", the short line and the headings give no entry.
TEST(SSHStreamParserLinuxDevicesTest, PortsFromSsAndNetstat)
{
    SSHStreamParser parser;
    const LineViews lines(
        "Netid State  Recv-Q Send-Q Local Address:Port Peer Address:Port Process\n"
        "udp   UNCONN 0      0            0.0.0.0:68        0.0.0.0:*    "
        "users:((\"dhclient\",pid=612,fd=7))\n"
        "tcp   LISTEN 0      128          0.0.0.0:22        0.0.0.0:*    users:((\"sshd\",pid=700,fd=3))\n"
        "tcp   LISTEN 0      128             [::]:22           [::]:*    users:((\"sshd\",pid=700,fd=4))\n"
        "tcp   LISTEN 0      128          0.0.0.0:22        0.0.0.0:*    users:((\"sshd\",pid=700,fd=3))\n"
        "tcp   LISTEN 0      4096   127.0.0.53%lo:53        0.0.0.0:*    "
        "users:((\"systemd-resolve\",pid=abc,fd=13))\n"
        "tcp   LISTEN 0      5          127.0.0.1:631       0.0.0.0:*\n"
        "raw   UNCONN 0      0                  *:58                *:*\n"
        "tcp   LISTEN 0      5          127.0.0.1:*         0.0.0.0:*\n"
        "short line\n"
        "\n"
        "Active Internet connections (only servers)\n"
        "Proto Recv-Q Send-Q Local Address           Foreign Address         State       PID/Program name\n"
        "tcp        0      0 0.0.0.0:5432            0.0.0.0:*               LISTEN      812/postgres\n"
        "tcp6       0      0 :::80                   :::*                    LISTEN      -\n"
        "udp        0      0 0.0.0.0:123             0.0.0.0:*                           -\n");
    const auto ports = parser.parseLinuxPorts(lines);
    std::vector<std::string> ids;
    for (const auto& port : ports) {
        ids.push_back(port.id);
    }
    EXPECT_EQ(ids,
        (std::vector<std::string> { "700-tcp-0.0.0.0-22", "700-tcp-::-22", "0-tcp-127.0.0.53%lo-53",
            "0-tcp-::-80", "0-tcp-127.0.0.1-631", "0-tcp-0.0.0.0-5432", "612-udp-0.0.0.0-68",
            "0-udp-0.0.0.0-123" }));
    EXPECT_FALSE(ports[0].isIPv6);
    EXPECT_TRUE(ports[1].isIPv6);
    // The address is cut from the port at the last colon and loses its brackets, so both "[::]:22"
    // and ":::80" give "::".
    EXPECT_EQ(ports[1].bindAddress, "::");
    EXPECT_EQ(ports[1].processName, "sshd");
    // The pid could not be read, but the quoted name is still used.
    EXPECT_EQ(ports[2].processName, "systemd-resolve");
    // A listener with no owner listed gets this general name.
    EXPECT_EQ(ports[4].processName, "system");
    EXPECT_TRUE(ports[3].isIPv6);
    EXPECT_FALSE(ports[6].isTCP);
    EXPECT_EQ(ports[6].processName, "dhclient");
}

TEST(SSHStreamParserLinuxDevicesTest, ASharedListenerIsNamedAfterTheFirstOwnerSsLists)
{
    // Recorded `ss -tulnp` lines: a pre-fork server (master and two workers), a socket-activated service
    // that its manager still holds, a listener calling itself `x",pid=1,fd=` on its own and as the child
    // of a server, and a name with a line break that the agent joined. The process list lacks the last.
    std::ifstream file(test::fixturePath("ss-shared-listeners/ports.txt"));
    const std::string recorded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Stops here when the recording cannot be read, since the later comparison would then fail
    // without showing why.
    ASSERT_FALSE(recorded.empty());
    SSHStreamParser parser;
    // The processes go in first, as a block, because the port parser looks up paths by pid in what
    // the last block left behind.
    parser.parseTickBlock(agentLines("@PROC\n" + processLine("27460", "1", "nginx", "/usr/sbin/nginx ") + "\n"
                              + processLine("27464", "1", "nginx", "/usr/sbin/nginx ") + "\n"
                              + processLine("27468", "1", "nginx", "/usr/sbin/nginx ") + "\n"
                              + processLine("27469", "1", "systemd", "/usr/lib/systemd/systemd --user ")
                              + "\n" + processLine("27472", "1", "cupsd", "/usr/sbin/cupsd -l ") + "\n"
                              + processLine("27481", "1", "x\",pid=1,fd=", "/tmp/evil ") + "\n"
                              + processLine("27491", "1", "sshd", "/usr/sbin/sshd -D ") + "\n"
                              + processLine("27493", "1", "x\",pid=1,fd=", "/tmp/evil2 ")),
        1, secondsIn(0));
    const auto ports = parser.parseLinuxPorts(LineViews(recorded));
    std::vector<std::string> rows;
    for (const auto& port : ports) {
        rows.push_back(fmt::format("{} {} {} {} {}", port.isTCP ? "tcp" : "udp", port.port, port.pid,
            port.processName, port.executablePath));
    }
    // For a name that itself contains `",pid=1,fd=`, the pid comes from the field after the whole
    // name, so 27481 appears and 1 does not. Pid 27502 has no process entry: its name comes from
    // the ss line and its path is empty, hence the space at the end of that row.
    EXPECT_EQ(rows,
        (std::vector<std::string> {
            "tcp 18080 27468 nginx /usr/sbin/nginx",
            "tcp 18631 27472 cupsd /usr/sbin/cupsd",
            "tcp 19022 27493 x\",pid=1,fd= /tmp/evil2",
            "tcp 19023 27502 two lines ",
            "tcp 19999 27481 x\",pid=1,fd= /tmp/evil",
            "udp 18631 27472 cupsd /usr/sbin/cupsd",
        }));

    // A pid that is no number is no pid; entries that do not end as ss ends them name no owner.
    const std::pair<std::string_view, std::string_view> malformed[] = {
        { "users:((\"a\",pid=,fd=3))", "a" },
        { "users:((\"a\",pid=abc,fd=3))", "a" },
        { "users:((a,pid=5,fd=3))", "system" },
        { "users:((\"a\",pid=5,fd=3)", "system" },
        { "users:(\"a\",pid=5,fd=3))", "system" },
        { "users:((\"a\",pid=5))", "system" },
    };
    for (const auto& [users, name] : malformed) {
        const auto port
            = parser.parseLinuxPorts(LineViews(fmt::format("tcp LISTEN 0 5 0.0.0.0:1 0.0.0.0:* {}", users)));
        // The listener itself must survive a damaged owner list; only its owner is lost.
        ASSERT_EQ(port.size(), 1u) << users;
        EXPECT_EQ(port[0].pid, 0) << users;
        EXPECT_EQ(port[0].processName, name) << users;
    }
}

}
}
