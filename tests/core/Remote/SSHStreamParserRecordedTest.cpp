/*
 * Replays recorded agent sessions from three hosts through the parser and pins the figures that
 * come out. A fresh parser takes the init block first and then ticks with made-up times, one or
 * two seconds apart where two are fed. Linux rates and CPU shares are differences between ticks,
 * so the tests look for them in the second bundle, while macOS figures are read as printed. The
 * last test replays all three sessions under two locales and demands equal bundles. A change to a
 * recording therefore means new expected numbers here.
 */
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/core/Remote/AgentLines.hpp"
#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace orvantis
{
namespace
{

using test::fixturePath;
using test::loadSession;
using test::secondsIn;
using ::testing::ElementsAre;

std::vector<std::string> idsOf(const std::vector<ListeningPortEntry>& ports)
{
    std::vector<std::string> ids;
    for (const auto& port : ports) {
        ids.push_back(port.id);
    }
    return ids;
}

TEST(SSHStreamParserRecordedTest, LinuxServerWithNvidiaCard)
{
    const auto session = loadSession(fixturePath("agent-output-linux-nvidia-server/session.txt"));
    // Stops the test here if the recording is short, since both ticks are indexed below.
    ASSERT_EQ(session.ticks.size(), 2u);
    SSHStreamParser parser;
    const auto facts = parser.parseInitFacts(session.init);
    EXPECT_EQ(facts.hostName, "build-01");
    EXPECT_EQ(facts.prettyName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(facts.cpuBrand, "AMD EPYC 7B13 64-Core Processor");
    EXPECT_EQ(facts.logicalCores, 8);
    // The agent reports kB, so the expected value is that figure times 1024.
    EXPECT_EQ(facts.memoryBytes, 24682116ULL * 1024);
    // The init block names no card on this host; the model name checked further down comes from
    // the tick.
    EXPECT_EQ(facts.gpuName, std::nullopt);
    EXPECT_EQ(parser.uidToUser().at(1000), "deploy");

    const auto first = parser.parseTickBlock(session.ticks[0], 20, secondsIn(0));
    ASSERT_TRUE(first.cpu && first.processes && first.ports && first.volumes && first.gpu && first.thermal);
    // With no earlier counters to compare against, the first tick reports a fully idle CPU.
    EXPECT_DOUBLE_EQ(first.cpu->idlePercent, 100);
    EXPECT_EQ(first.processes->size(), 295u);
    // A pid of 0 in an id means that no owner is known, as for port 8000; such an entry gets the
    // name "system".
    EXPECT_THAT(idsOf(*first.ports),
        ElementsAre(
            "30248-tcp-0.0.0.0-22", "30248-tcp-::-22", "0-tcp-0.0.0.0-8000", "99999-udp-127.0.0.1-323"));
    EXPECT_EQ(first.ports->at(0).processName, "sshd");
    // The path is the first word of the command line, and sshd rewrites its own to begin with
    // "sshd:".
    EXPECT_EQ(first.ports->at(0).executablePath, "sshd:");
    EXPECT_EQ(first.ports->at(2).processName, "system");
    EXPECT_EQ(first.ports->at(3).processName, "chronyd") << "named by ss though the pid is not listed";

    // One second after the first tick, so each rate below equals the plain difference of its
    // counters.
    const auto second = parser.parseTickBlock(session.ticks[1], 21, secondsIn(1));
    ASSERT_TRUE(second.cpu && second.memory && second.disk && second.network && second.processes);
    EXPECT_NEAR(second.cpu->userPercent, 87.671233, 1e-5);
    EXPECT_NEAR(second.cpu->systemPercent, 12.100457, 1e-5);
    // The total is the sum of the two shares above: 87.671233 + 12.100457 gives 99.77169, within
    // the tolerance.
    EXPECT_NEAR(second.cpu->totalPercent, 99.771689, 1e-5);
    EXPECT_EQ(second.cpu->cores.size(), 8u);
    EXPECT_DOUBLE_EQ(second.cpu->loadAverageOne, 9.67);
    EXPECT_DOUBLE_EQ(second.cpu->loadAverageFifteen, 6.59);
    EXPECT_EQ(second.memory->usedBytes, 3653677056u);
    EXPECT_EQ(second.memory->wiredBytes, 420360192u);
    EXPECT_EQ(second.memory->swapTotalBytes, 0u);
    EXPECT_DOUBLE_EQ(second.disk->writeBytesPerSec, 16465920);
    EXPECT_DOUBLE_EQ(second.disk->writeIOPS, 20);
    EXPECT_DOUBLE_EQ(second.disk->readBytesPerSec, 4096);
    EXPECT_EQ(second.network->interfaces.size(), 3u);
    EXPECT_EQ(second.network->interfaces[0].id, "eth0");
    EXPECT_THAT(
        second.network->interfaces[0].addresses, ElementsAre("192.0.2.2", "fd00::2", "fe80::fc:ff:fe00:1"));
    EXPECT_DOUBLE_EQ(second.network->rxBytesPerSec, 125000);
    EXPECT_DOUBLE_EQ(second.network->txBytesPerSec, 25000);
    EXPECT_EQ(second.totalThreads, 352);
    EXPECT_EQ(second.gpu->modelName, "Tesla T4");
    EXPECT_EQ(second.thermal->sensors.size(), 1u);
    std::vector<std::string> mounts;
    for (const VolumeInfo& volume : *second.volumes) {
        mounts.push_back(volume.mountPath);
    }
    EXPECT_THAT(mounts, ElementsAre("/")) << "devtmpfs and tmpfs mounts are no volumes";
    const auto busiest = std::ranges::max_element(*second.processes, {}, &ProcessEntry::cpuPercentRaw);
    // Raw shares count one full core as 100, so the limit on this host is 8 cores times 100.
    EXPECT_LE(busiest->cpuPercentRaw, 800);
    EXPECT_GT(busiest->cpuPercentRaw, 0);
}

TEST(SSHStreamParserRecordedTest, MacHost)
{
    const auto session = loadSession(fixturePath("agent-output-macos-host/session.txt"));
    ASSERT_EQ(session.ticks.size(), 2u);
    SSHStreamParser parser;
    const auto facts = parser.parseInitFacts(session.init);
    EXPECT_EQ(facts.os, "Darwin");
    EXPECT_EQ(facts.prettyName, "macOS 14.4.1");
    EXPECT_EQ(facts.architecture, "arm64");
    EXPECT_EQ(facts.uptimeSeconds, 0.0);
    // The second recorded tick is the first one this parser sees. That is enough here because load
    // and process shares arrive as finished figures.
    const auto bundle = parser.parseTickBlock(session.ticks[1], 3, secondsIn(1));
    ASSERT_TRUE(bundle.cpu && bundle.processes && bundle.volumes);
    EXPECT_DOUBLE_EQ(bundle.cpu->loadAverageFive, 2.04);
    EXPECT_EQ(bundle.processes->size(), 7u);
    // The path keeps its spaces, unlike a Linux path, which ends at the first one.
    EXPECT_EQ(bundle.processes->at(2).executablePath,
        "/Applications/Visual Studio Code.app/Contents/MacOS/Electron");
    EXPECT_EQ(bundle.volumes->size(), 5u);
    EXPECT_EQ(bundle.volumes->at(4).name, "Backup");
    EXPECT_FALSE(bundle.ports) << "lsof output is printed but not read";
    EXPECT_TRUE(parser.prevNetIfs().empty()) << "a macOS host never touches the Linux counters";
}

TEST(SSHStreamParserRecordedTest, LaptopWithRadeonCardAndSensors)
{
    const auto session = loadSession(fixturePath("agent-output-linux-radeon-laptop/session.txt"));
    ASSERT_EQ(session.ticks.size(), 2u);
    SSHStreamParser parser;
    const auto facts = parser.parseInitFacts(session.init);
    EXPECT_EQ(facts.gpuName, "AMD Radeon GPU");
    const auto first = parser.parseTickBlock(session.ticks[0], 1, secondsIn(0));
    // The agent need not send each section in each tick. Here the first has no process, port or
    // volume section and the second lacks processes, and the members stay unset so that a reader
    // can tell "not sent" from "none".
    EXPECT_FALSE(first.processes || first.ports || first.volumes);
    const auto second = parser.parseTickBlock(session.ticks[1], 1, secondsIn(2));
    ASSERT_TRUE(second.gpu && second.thermal && second.ports && second.volumes);
    // 512 MiB, that is 512 times 1048576.
    EXPECT_EQ(second.gpu->inUseMemoryBytes, 536870912u);
    EXPECT_DOUBLE_EQ(second.gpu->tilerUtilizationPercent, 25);
    EXPECT_EQ(second.thermal->thermalState, ThermalState::fair);
    EXPECT_EQ(second.thermal->fans.size(), 2u);
    // Neither socket has a known owner, hence the pid 0 in front of both.
    EXPECT_THAT(idsOf(*second.ports), ElementsAre("0-tcp-127.0.0.1-631", "0-udp-0.0.0.0-5353"));
    EXPECT_FALSE(second.processes);
}

// Loads, temperatures and GPU figures have decimal points; a Polish process locale reads "0.54"
// with C's strtod as invalid, which would silently turn every one of them into 0.
TEST(SSHStreamParserRecordedTest, APolishLocaleChangesNoFigure)
{
    // Builds its own parser on each call, so both runs start from the same empty state and differ
    // in nothing but the locale.
    const auto read = [](const test::RecordedSession& session) {
        SSHStreamParser parser;
        parser.parseInitFacts(session.init);
        std::vector<TelemetryTickBundle> bundles;
        for (std::size_t tick = 0; tick < session.ticks.size(); ++tick) {
            bundles.push_back(
                parser.parseTickBlock(session.ticks[tick], 1, secondsIn(static_cast<double>(tick))));
        }
        return bundles;
    };
    for (const char* name : { "agent-output-linux-nvidia-server", "agent-output-macos-host",
             "agent-output-linux-radeon-laptop" }) {
        const auto session = loadSession(fixturePath(std::string(name) + "/session.txt"));
        const auto inC = read(session);
        // Fails if the locale cannot be set; otherwise the test would compare the C locale with
        // itself and prove nothing.
        ASSERT_TRUE(test::switchToPolishLocale());
        const auto inPolish = read(session);
        // Comes before the checks because the locale belongs to the whole process, and a failed
        // ASSERT below would leave it switched for later tests.
        test::restoreCLocale();
        EXPECT_EQ(inC, inPolish) << name;
        ASSERT_TRUE(inPolish.back().cpu);
        // Equal bundles could still both hold zeros, so this makes sure that a load was really
        // read.
        EXPECT_GT(inPolish.back().cpu->loadAverageOne, 0) << name;
    }
}

}
}
