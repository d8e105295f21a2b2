#include "app/Views/Network/NetworkPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Network/NetworkHeaderAndChart.hpp"
#include "app/Views/Network/NetworkInterfacesCard.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

// The network page over a real transfer: a veth pair with its far end in a network namespace of its own
// (an `unshare --net` child), Python's HTTP server there and curl here. The near end is not named
// "veth…", so its traffic counts toward the page's totals. Needs CAP_NET_ADMIN; skips without it.
namespace orvantis {
namespace {

namespace fs = std::filesystem;

constexpr const char* nearEnd = "orvxfer0";
constexpr const char* farEnd = "orvxfer1";
constexpr const char* nearAddress = "198.18.0.1/30";
constexpr const char* farAddress = "198.18.0.2/30";
constexpr const char* serverUrl = "http://198.18.0.2:8080/";
constexpr std::uint64_t payload = 32u << 20;
// 1 MB/s as the page counts (bytes in powers of 1,024).
constexpr double oneMBps = 1024.0 * 1024.0;

bool hasNetAdmin()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 12 & 1) != 0; // CAP_NET_ADMIN
    }
    return false;
}

std::optional<std::uint64_t> kernelRxBytes(const std::string& interface)
{
    std::ifstream file("/sys/class/net/" + interface + "/statistics/rx_bytes");
    std::uint64_t value = 0;
    if (file >> value)
        return value;
    return std::nullopt;
}

int run(const std::vector<std::string>& arguments) { return test::runProgram(arguments, {}, 20).exitCode; }

// A program started in the child, dying with the test (so a crashed test leaves no namespace behind).
test::ChildProcess startOrphanProof(const std::vector<std::string>& arguments)
{
    // Built before the fork: the child only redirects and executes.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return test::ChildProcess::fork([&argv] {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        return 127;
    });
}

std::string namespaceOf(pid_t pid)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", error).string();
}

// The pair, the namespace holding its far end and the server there; taken down in reverse, by pid.
class TransferRig {
public:
    // Empty when it is up; else why not.
    std::string setUp(const fs::path& served)
    {
        // A pair left from an earlier run that could not clean up.
        if (run({"ip", "link", "show", nearEnd}) == 0)
            run({"ip", "link", "del", nearEnd});
        holder_ = startOrphanProof({"/usr/bin/unshare", "--net", "--", "/bin/sleep", "600"});
        const std::string own = namespaceOf(::getpid());
        if (!test::waitUntil([&] { return !namespaceOf(holder_.pid()).empty() && namespaceOf(holder_.pid()) != own; },
                             std::chrono::seconds(5)))
            return "unshare --net could not make a network namespace here";
        if (run({"ip", "link", "add", nearEnd, "type", "veth", "peer", "name", farEnd}) != 0)
            return "the kernel refused a veth pair (ip link add … type veth)";
        linked_ = true;
        const std::string inNamespace = "--net=/proc/" + std::to_string(holder_.pid()) + "/ns/net";
        if (run({"ip", "link", "set", farEnd, "netns", std::to_string(holder_.pid())}) != 0 ||
            run({"ip", "addr", "add", nearAddress, "dev", nearEnd}) != 0 || run({"ip", "link", "set", nearEnd, "up"}) != 0 ||
            run({"nsenter", inNamespace, "ip", "addr", "add", farAddress, "dev", farEnd}) != 0 ||
            run({"nsenter", inNamespace, "ip", "link", "set", farEnd, "up"}) != 0)
            return "the veth pair could not be set up";
        server_ = startOrphanProof({"/usr/bin/nsenter", inNamespace, "/usr/bin/python3", "-m", "http.server", "8080",
                                    "--bind", "198.18.0.2", "--directory", served.string()});
        if (!test::waitUntil([] { return test::runForOutput({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                                             "--max-time", "2", serverUrl}) == "200"; },
                             std::chrono::seconds(15)))
            return "the server in the namespace did not answer";
        return {};
    }

    ~TransferRig()
    {
        server_ = {};
        if (linked_)
            run({"ip", "link", "del", nearEnd});
        holder_ = {};
    }

private:
    test::ChildProcess holder_;
    test::ChildProcess server_;
    bool linked_ = false;
};

const NetworkInterfaceSnapshot* findInterface(const std::optional<NetworkSnapshot>& network, const std::string& id)
{
    if (!network)
        return nullptr;
    for (const NetworkInterfaceSnapshot& interface : network->interfaces) {
        if (interface.id == id)
            return &interface;
    }
    return nullptr;
}

TEST(NetworkTransferRootTest, A32MiBDownloadShowsInTheRatesTheSessionTotalAndTheTile)
{
    if (!hasNetAdmin())
        GTEST_SKIP() << "needs CAP_NET_ADMIN to make a veth pair and a network namespace (run as root)";
    test::TemporaryFolder folder;
    {
        std::ofstream blob(folder.path() / "blob", std::ios::binary);
        const std::string chunk(1u << 20, 'x');
        for (std::uint64_t written = 0; written < payload; written += chunk.size())
            blob << chunk;
    }
    TransferRig rig;
    if (const std::string refused = rig.setUp(folder.path()); !refused.empty())
        GTEST_SKIP() << refused;

    test::ViewStore views;
    TelemetryStore& store = *views.store;
    store.setLanguageSetting(AppLanguage::english);
    NetworkPerformanceView page(store);
    page.resize(1094, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Every published sample, not only the last one the loop happens to see.
    double fastestDownload = 0;
    double fastestOnPair = 0;
    int samples = 0;
    QObject::connect(&store, &TelemetryStore::currentNetworkChanged, &page, [&] {
        ++samples;
        if (const auto& network = store.currentNetwork()) {
            fastestDownload = std::max(fastestDownload, network->rxBytesPerSec);
            if (const NetworkInterfaceSnapshot* pair = findInterface(network, nearEnd))
                fastestOnPair = std::max(fastestOnPair, pair->rxBytesPerSec);
        }
    });
    store.start();
    // Two samples with the pair in them: the second has its counters to rate against.
    int firstSeen = -1;
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        if (firstSeen < 0 && findInterface(store.currentNetwork(), nearEnd) != nullptr)
            firstSeen = samples;
        return firstSeen >= 0 && samples > firstSeen;
    }, std::chrono::seconds(20)));
    const std::uint64_t sessionBefore = store.currentNetwork()->sessionRxBytes;
    fastestDownload = 0;
    fastestOnPair = 0;

    const test::ProgramResult download =
        test::runProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", std::string(serverUrl) + "blob"}, {}, 60);
    ASSERT_EQ(download.exitCode, 0);
    ASSERT_EQ(download.output, std::to_string(payload));

    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return store.currentNetwork()->sessionRxBytes >= sessionBefore + payload;
    }, std::chrono::seconds(20))) << "session total grew by " << store.currentNetwork()->sessionRxBytes - sessionBefore;
    EXPECT_GT(fastestDownload, oneMBps);
    EXPECT_GT(fastestOnPair, oneMBps);

    // The near end's counter as the kernel keeps it, around a sample taken wholly after the first read.
    const std::optional<std::uint64_t> kernelBefore = kernelRxBytes(nearEnd);
    ASSERT_TRUE(kernelBefore.has_value());
    const int afterRead = samples;
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return samples >= afterRead + 2;
    }, std::chrono::seconds(20)));
    const std::optional<std::uint64_t> kernelAfter = kernelRxBytes(nearEnd);
    ASSERT_TRUE(kernelAfter.has_value());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const NetworkInterfaceSnapshot* pair = findInterface(store.currentNetwork(), nearEnd);
    ASSERT_NE(pair, nullptr);
    EXPECT_GE(pair->totalRxBytes, *kernelBefore);
    EXPECT_LE(pair->totalRxBytes, *kernelAfter);
    EXPECT_GE(pair->totalRxBytes, payload);

    // What the page shows: the pair's tile and the header's download column.
    const InterfaceTileView* tile = nullptr;
    for (const InterfaceTileView* candidate : page.interfacesCard()->tiles()) {
        if (candidate->tile().name == QLatin1String(nearEnd))
            tile = candidate;
    }
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->tile().totals.startsWith(
        QString::fromStdString("Total: ↓ " + Formatters::bytes(pair->totalRxBytes, ResolvedLanguage::en) + " · ↑ ")))
        << tile->tile().totals.toStdString();
    EXPECT_EQ(page.header()->rates()->first().detail,
              QString::fromStdString("Σ " + Formatters::bytes(store.currentNetwork()->sessionRxBytes, ResolvedLanguage::en)));
    store.stop();
}

}
}
