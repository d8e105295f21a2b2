// The real agent on hosts this machine is not: a macOS host, a Linux host without ip and ss, a
// busybox-only host, an NVIDIA host and a laptop's sensors and Radeon card. Tools this machine
// lacks are stand-in programs on PATH that print recorded output; sysfs trees are recorded files
// mounted over /sys/class in a private mount namespace.
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/integration/AgentChild.hpp"
#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::AgentChild;
using test::commandOutput;
using test::fixturePath;
using ::testing::ElementsAre;

// Collects the lines that follow the header equal to name, up to the next line starting with "@"
// or "===". The header must match as a whole line, so asking for "@GPU" does not pick up
// "@GPU_DRM". The header itself is left out, a missing section gives an empty list, and a section
// that appears twice has its lines joined.
std::vector<std::string> section(const std::vector<std::string>& block, std::string_view name)
{
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : block) {
        if (line.starts_with("@") || line.starts_with("===")) {
            inside = line == name;
            continue;
        }
        if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Keeps the headers in the order the agent printed them, repeats included, so a test can pin both
// which sections came and their sequence.
std::vector<std::string> sectionNames(const std::vector<std::string>& block)
{
    std::vector<std::string> names;
    std::ranges::copy_if(
        block, std::back_inserter(names), [](const std::string& line) { return line.starts_with("@"); });
    return names;
}

// A folder of links to the given tools of this machine, to stand as a host's whole PATH.
std::string toolFolder(const test::TemporaryFolder& folder, std::initializer_list<std::string_view> tools)
{
    const auto bin = folder.path() / "tools";
    std::filesystem::create_directories(bin);
    for (std::string_view tool : tools) {
        std::string found = commandOutput("command -v " + std::string(tool));
        // The shell's answer ends in a line break, which would otherwise become part of the link's
        // target.
        while (!found.empty() && found.back() == '\n') {
            found.pop_back();
        }
        // A tool this machine lacks gets no link, so the agent finds it missing as well.
        if (!found.empty()) {
            std::filesystem::create_symlink(found, bin / tool);
        }
    }
    return bin.string();
}

// The raw blocks keep their marker lines, so a test can compare what the agent printed with what
// the parser made of it. After a failed run the later fields stay empty.
struct AgentRun {
    std::vector<std::string> init;
    std::vector<std::string> tick;
    SSHStreamParser::InitFacts facts;
    std::optional<SystemProfile> profile;
    TelemetryTickBundle bundle;
};

// Plays one whole session: send the script, wait for the INIT block, ask for one sample, wait for
// its block, then quit and expect exit code 0. Parsing starts only after the agent has gone. A
// missing block is recorded as a failure and the partly filled run is returned, so callers check
// sizes or optionals before they index or dereference.
AgentRun runAgent(AgentChild& agent, std::string_view command = "SAMPLE 1 1 1")
{
    AgentRun run;
    agent.send(std::string(SSHStreamParser::remoteAgentScript) + "\n");
    auto init = agent.readUntil("===ZELKON:INIT_END===", 12s);
    if (!init) {
        // ADD_FAILURE rather than an ASSERT macro, which can only be used in a function returning
        // void.
        ADD_FAILURE() << "no INIT block: " << agent.errorOutput();
        return run;
    }
    run.init = *init;
    agent.send(std::string(command) + "\n");
    auto tick = agent.readUntil("===ZELKON:END===", 10s);
    if (!tick) {
        ADD_FAILURE() << "no TICK block: " << agent.errorOutput();
        return run;
    }
    run.tick = *tick;
    agent.send("QUIT\n");
    EXPECT_EQ(agent.waitForExit(5s), 0);

    SSHStreamParser parser;
    // Drops the opening and closing marker lines, leaving the KEY=value lines for the parser. The
    // tick block below goes in whole.
    const std::vector<std::string> initLines(run.init.begin() + 1, run.init.end() - 1);
    run.profile = parser.parseInitBlock(initLines).second;
    run.facts = parser.parseInitFacts(initLines);
    // The 7 is an arbitrary latency, there to be found again in the bundle.
    run.bundle = parser.parseTickBlock(run.tick, 7, SSHStreamParser::SampleTime::current());
    return run;
}

TEST(RemoteAgentHostsTest, MacHostThroughStandInTools)
{
    AgentChild agent({ "/usr/bin/dash" }, fixturePath("agent-macos-host/bin").string());
    const AgentRun run = runAgent(agent);
    EXPECT_THAT(std::vector(run.init.begin() + 1, run.init.end() - 1),
        ElementsAre("OS=Darwin", "HOSTNAME=studio-mac.local", "KERNEL=Darwin 23.4.0", "ARCH=arm64",
            "PAGE_SIZE=16384", "HAS_NVIDIA=0", "PRETTY_OS=macOS 14.4.1", "CPU_BRAND=Apple M2 Pro",
            "LOGICAL_CORES=10", "PHYSICAL_CORES=10", "MEM_TOTAL_KB=33554432", "UPTIME_SEC=0"));
    EXPECT_THAT(sectionNames(run.tick),
        ElementsAre("@DARWIN_LOAD", "@DARWIN_VM", "@DARWIN_NET", "@VOLS", "@DARWIN_PROC", "@DARWIN_PORTS"));
    EXPECT_THAT(section(run.tick, "@DARWIN_LOAD"), ElementsAre("{ 2.17 2.04 1.98 }"));

    // MEM_TOTAL_KB from the INIT block in bytes: 33554432 * 1024 = 34359738368.
    EXPECT_EQ(run.facts.memoryBytes, 34359738368u);
    ASSERT_TRUE(run.profile);
    EXPECT_EQ(run.profile->computerName, "studio-mac.local");
    EXPECT_EQ(run.profile->modelIdentifier, "SSH \u00B7 Darwin");
    EXPECT_EQ(run.profile->kernelVersion, "Darwin 23.4.0");
    EXPECT_EQ(run.facts.pageSize, 16384u);
    const TelemetryTickBundle& bundle = run.bundle;
    ASSERT_TRUE(bundle.cpu && bundle.processes && bundle.volumes);
    // Agrees with the first load figure spread over the ten logical cores: 2.17 / 10 * 100 = 21.7.
    EXPECT_DOUBLE_EQ(bundle.cpu->totalPercent, 21.7);
    EXPECT_EQ(bundle.cpu->cores.size(), 10u);
    // The block does carry @DARWIN_VM, @DARWIN_NET and @DARWIN_PORTS sections, yet memory, network
    // and ports stay unset in the bundle for this host.
    EXPECT_FALSE(bundle.memory || bundle.network || bundle.ports || bundle.disk || bundle.thermal);
    ASSERT_EQ(bundle.processes->size(), 7u);
    EXPECT_EQ(bundle.processes->at(3).name, "Code Helper (Renderer)");
    EXPECT_TRUE(bundle.processes->at(3).isGUIApp);
    EXPECT_DOUBLE_EQ(bundle.processes->at(3).cpuPercentNormalized, 10.52);
    EXPECT_EQ(bundle.processes->at(5).name, "-zsh");
    EXPECT_EQ(bundle.guiAppCount, 2);
    std::vector<std::string> mounts;
    for (const VolumeInfo& volume : *bundle.volumes) {
        mounts.push_back(volume.mountPath);
    }
    // Pins the order as well as the set: /dev and the VM volume are kept by the parser, not
    // filtered out.
    EXPECT_THAT(
        mounts, ElementsAre("/", "/dev", "/System/Volumes/VM", "/System/Volumes/Data", "/Volumes/Backup"));
    EXPECT_EQ(bundle.latencyMs, 7);
}

TEST(RemoteAgentHostsTest, LinuxHostWithIfconfigAndNetstatOnly)
{
    test::TemporaryFolder folder;
    // Neither ip nor ss is in this list, which is what drives the agent to ifconfig and netstat.
    const std::string tools = toolFolder(folder,
        { "awk", "cat", "date", "df", "getconf", "grep", "hostname", "ls", "sed", "tr", "uname", "xargs" });
    const std::string standIns = fixturePath("agent-linux-host-without-ip-and-ss/bin").string();
    AgentChild agent({ "/usr/bin/dash" }, standIns + ":" + tools, true);
    const AgentRun run = runAgent(agent);
    ASSERT_FALSE(run.tick.empty());
    const auto ipLines = section(run.tick, "@IP");
    ASSERT_FALSE(ipLines.empty());
    EXPECT_EQ(ipLines.front(), "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500");
    const auto portLines = section(run.tick, "@PORTS");
    // Seven lines for five listeners: netstat prints a title and a row of column names before
    // them.
    ASSERT_EQ(portLines.size(), 7u);
    EXPECT_EQ(portLines.front(), "Active Internet connections (only servers)");

    ASSERT_TRUE(run.bundle.network && run.bundle.ports && run.bundle.processes);
    for (const NetworkInterfaceSnapshot& interface : run.bundle.network->interfaces) {
        EXPECT_TRUE(interface.addresses.empty()) << interface.id << ": ifconfig output gives no addresses";
    }
    std::vector<std::string> ids;
    for (const ListeningPortEntry& port : *run.bundle.ports) {
        ids.push_back(port.id);
        EXPECT_EQ(port.processName, "system");
    }
    EXPECT_THAT(ids,
        ElementsAre(
            "0-tcp-0.0.0.0-22", "0-tcp-::-22", "0-tcp-127.0.0.1-5432", "0-udp-0.0.0.0-68", "0-udp-::-546"));
}

TEST(RemoteAgentHostsTest, BusyboxOnlyHost)
{
    test::TemporaryFolder folder;
    const auto bin = folder.path() / "busybox";
    std::filesystem::create_directories(bin);
    std::istringstream applets(commandOutput("/usr/bin/busybox --list"));
    for (std::string applet; std::getline(applets, applet);) {
        // Every link leads to the same binary, which picks the applet by the name it was called
        // under.
        std::filesystem::create_symlink("/usr/bin/busybox", bin / applet);
    }
    AgentChild agent({ "/usr/bin/busybox", "sh" }, bin.string(), true);
    const AgentRun run = runAgent(agent);
    ASSERT_GT(run.init.size(), 6u);
    // Index 0 is the opening marker, so index 5 is the fifth fact, after OS, HOSTNAME, KERNEL and
    // ARCH.
    EXPECT_EQ(run.init[5], "PAGE_SIZE=4096") << "busybox has no getconf";
    // Only the tools are replaced here; the agent still reads this machine, so the expected values
    // are taken from it or kept as loose lower bounds.
    EXPECT_EQ(run.facts.logicalCores, sysconf(_SC_NPROCESSORS_ONLN));
    ASSERT_TRUE(run.bundle.cpu && run.bundle.memory && run.bundle.processes && run.bundle.ports
        && run.bundle.volumes);
    EXPECT_GT(run.bundle.processes->size(), 10u);
    EXPECT_NE(std::ranges::find(*run.bundle.volumes, std::string("/"), &VolumeInfo::mountPath),
        run.bundle.volumes->end());
    // busybox netstat has no -p: its listeners come with pid 0.
    const auto portLines = section(run.tick, "@PORTS");
    ASSERT_FALSE(portLines.empty());
    EXPECT_EQ(portLines.front(), "Active Internet connections (only servers)");
    for (const ListeningPortEntry& port : *run.bundle.ports) {
        EXPECT_EQ(port.pid, 0);
    }
}

TEST(RemoteAgentHostsTest, NvidiaHostThroughAStandInTool)
{
    AgentChild agent({ "/usr/bin/dash" }, fixturePath("agent-linux-nvidia-host/bin").string());
    const AgentRun run = runAgent(agent, "SAMPLE 0 0 0");
    ASSERT_GT(run.init.size(), 7u);
    EXPECT_EQ(run.init[6], "HAS_NVIDIA=1");
    EXPECT_THAT(section(run.tick, "@GPU"),
        ElementsAre("Tesla T4, 35, 12, 1024, 15360, 51, 27.53", "Tesla T4, 0, 0, 0, 15360, 38, 9.87"));
    // With "SAMPLE 0 0 0" the tick has no volume, process or port sections.
    EXPECT_THAT(sectionNames(run.tick),
        ElementsAre("@CPU", "@LOAD", "@MEM", "@VM", "@DISK", "@NET", "@IP", "@GPU", "@THERM"));
    ASSERT_TRUE(run.bundle.gpu && run.bundle.thermal);
    EXPECT_EQ(run.bundle.gpu->modelName, "Tesla T4");
    // The total memory of one card, not the sum of both: 15360 MiB * 1024 * 1024 = 16106127360
    // bytes.
    EXPECT_EQ(run.bundle.gpu->recommendedMaxMemoryBytes, 16106127360u);
    // The first card's 51 degrees, not a mean over the cards, which would be (51 + 38) / 2 = 44.5.
    EXPECT_EQ(run.bundle.thermal->gpuAverageCelsius, 51.0);
    EXPECT_EQ(run.bundle.thermal->sensors.back().label, "Tesla T4");
}

TEST(RemoteAgentHostsTest, LaptopSensorsAndRadeonCardFromRecordedSysfs)
{
    // Tries the same unshare and mount the test depends on. The exit code is printed last, after
    // any error text, so a host that forbids namespaces skips the test and shows the reason.
    const std::string probe = commandOutput(
        "unshare -m --propagation private /bin/sh -c 'mount -t tmpfs none /sys/class' 2>&1; echo $?");
    if (!probe.ends_with("0\n")) {
        GTEST_SKIP() << "no private mount namespace here, so no recorded sysfs can stand in: " << probe;
    }
    test::TemporaryFolder folder;
    // No lspci: the card's name comes from its PCI vendor.
    const std::string tools = toolFolder(folder,
        { "awk", "cat", "date", "df", "getconf", "grep", "hostname", "ip", "ls", "sed", "ss", "tr", "uname",
            "xargs" });
    const std::string tree = fixturePath("agent-sysfs-laptop-with-radeon/class").string();
    // The order matters. Mount and cp need the system folders on PATH, so it is narrowed to the
    // chosen tools only afterwards, and dash is then started by its full path. The && chain stops
    // at the first failure, so the agent never runs on this machine's real /sys/class. Private
    // propagation keeps the mount from reaching the rest of the system.
    AgentChild agent({ "/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                         "PATH=/usr/sbin:/usr/bin:/sbin:/bin; mount -t tmpfs none /sys/class && cp -R '"
                             + tree + "/.' /sys/class/ && PATH='" + tools + "' && exec /usr/bin/dash" },
        "");
    const AgentRun run = runAgent(agent, "SAMPLE 0 0 0");
    ASSERT_FALSE(run.tick.empty());
    EXPECT_NE(std::ranges::find(run.init, "GPU_NAME=AMD Radeon GPU"), run.init.end());
    EXPECT_THAT(section(run.tick, "@GPU_DRM"),
        ElementsAre("NAME|AMD Radeon GPU", "BUSY|37", "VRAM_USED|536870912", "VRAM_TOTAL|2147483648",
            "GTT_USED|104857600", "GTT_TOTAL|3221225472", "TEMP|48000"));
    EXPECT_THAT(section(run.tick, "@THERM"),
        ElementsAre("T|acpitz|45000", "T|x86_pkg_temp|71000", "T|thermal_zone2|38500",
            "F|/sys/class/hwmon/hwmon0/fan1_input|2150", "F|/sys/class/hwmon/hwmon0/fan2_input|0"));

    ASSERT_TRUE(run.bundle.gpu && run.bundle.thermal);
    EXPECT_DOUBLE_EQ(run.bundle.gpu->deviceUtilizationPercent, 37);
    // Equals the share of video memory in use: 536870912 / 2147483648 = 25 %.
    EXPECT_DOUBLE_EQ(run.bundle.gpu->tilerUtilizationPercent, 25);
    const ThermalSnapshot& thermal = *run.bundle.thermal;
    EXPECT_EQ(thermal.thermalState, ThermalState::fair);
    // The recorded readings are in thousandths of a degree: 71000 becomes 71.0.
    EXPECT_EQ(thermal.cpuMaxCelsius, 71.0);
    // Three thermal zones plus the card's own temperature, which comes last.
    ASSERT_EQ(thermal.sensors.size(), 4u);
    EXPECT_EQ(thermal.sensors[2],
        (TemperatureSensorReading { "therm-2-thermal_zone2", "thermal_zone2", SensorCategory::soc, 38.5 }));
    EXPECT_EQ(thermal.sensors[3],
        (TemperatureSensorReading { "gpu-remote", "AMD Radeon GPU", SensorCategory::gpu, 48 }));
    // The second fan reads 0 RPM and is still listed: a stopped fan is not dropped.
    ASSERT_EQ(thermal.fans.size(), 2u);
    EXPECT_DOUBLE_EQ(thermal.fans[0].currentRPM, 2150);
}

}
}
