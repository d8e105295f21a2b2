// The network and disk pages offscreen at 1360 × 860 over synthetic samples shaped like a busy machine's:
// 300 listening ports, 20 containers and 12 interfaces on the network page, 40 volumes on the disk page.
// Per sample: the pages' refresh on the main thread and the repaint of the visible page; a keystroke in
// the port search over 1,000 ports; opening the network page with 50 and 500 ports; and the memory after
// 3,600 samples against after 300. Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Disk/DiskPerformanceView.hpp"
#include "app/Views/Network/ListeningPortsCard.hpp"
#include "app/Views/Network/NetworkPerformanceView.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace orvantis;

namespace {

// Creates the application on the first call and returns the same one afterwards. `QApplication`
// keeps a reference to `argc` and uses `argv` for its lifetime, so both are static. The instance
// is not deleted and lives until the process ends.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_network_and_disk_page";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        auto* created = new QApplication(argc, argv);
        // A named font keeps text widths, and with them layout and painting, from depending on the
        // desktop's default.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        return created;
    }();
    return *instance;
}

// Owns the store and its folder. `folder` carries the process number, so two runs side by side do
// not collide, but two of these objects in one process would share a folder that the first
// destructor deletes. Keep one alive at a time.
struct Store {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("orvantis-bench-netdisk-" + std::to_string(::getpid()));
    std::unique_ptr<TelemetryStore> store;
    std::mt19937 random{11};

    Store()
    {
        // Must come first: the widgets built on this store later need the application object.
        app();
        std::filesystem::create_directories(folder);
        TelemetryStoreEnvironment environment;
        environment.settings = std::make_shared<QSettings>(QString::fromStdString((folder / "settings.conf").string()),
                                                           QSettings::IniFormat);
        environment.dataFolder = folder;
        // Nothing here reads recorded frames, so the recorder is kept from persisting them.
        environment.flightPersistence = false;
        environment.backends = standardTelemetryBackendFactory();
        environment.clock = bootTimeSessionClock();
        environment.collectSystemProfile = [] {
            return SystemProfile("bench", "bench", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096,
                                 std::nullopt, std::nullopt, std::nullopt);
        };
        HardwareInfo hardware("Bench CPU 16-Core", 16, 16, 32ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant{});
        store = std::make_unique<TelemetryStore>(hardware, std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
    }
    ~Store()
    {
        // The store is released before the folder it was given is removed.
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

// Makes a repeatable list without random draws. Entries come in pairs that share the first number,
// one on each address family: `i` = 6 and 7 both give 1003, with ports 3006 and 3007. The port is
// cast to 16 bits, so `count` must stay at or below 62,536.
std::vector<ListeningPortEntry> ports(int count)
{
    static const char* names[] = {"node", "postgres", "python3.11", "nginx", "java", "redis-server", "sshd", "conmon"};
    std::vector<ListeningPortEntry> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        made.emplace_back(1000 + i / 2, static_cast<std::uint16_t>(3000 + i), i % 5 != 0, i % 2 == 1,
                          i % 2 ? "::" : "127.0.0.1", names[i % 8], std::string("/usr/bin/") + names[i % 8], false);
    return made;
}

// Each container has one port mapped to the host and one without a host port. The mapped ones run
// 3000, 3003 and so on to 3057 for 20 containers, all of which also occur in the 300-port list.
std::vector<ContainerInfo> containers(int count)
{
    std::vector<ContainerInfo> made;
    for (int i = 0; i < count; ++i) {
        ContainerInfo container;
        container.id = "c" + std::to_string(i);
        container.name = "service-" + std::to_string(i);
        container.image = "registry.example/team/service:" + std::to_string(i);
        container.state = "running";
        container.status = "Up 3 hours";
        container.runtime = "Podman";
        container.ports = {{80, 3000 + i * 3, "tcp", {}}, {443, std::nullopt, "tcp", {}}};
        made.push_back(container);
    }
    return made;
}

// One sample's worth of network and disk changes, as the tick publishes them; ports as every sample
// that carries them republishes the same list.
void publishSample(Store& s, int tick, int interfaceCount, const std::vector<ListeningPortEntry>& portList)
{
    // Rates are drawn below 4,000,000 bytes a second. Each interface takes a draw of its own, so
    // the interface count also changes which values the disk part gets.
    std::uniform_real_distribution<double> rate(0, 4e6);
    NetworkSnapshot network;
    network.rxBytesPerSec = rate(s.random);
    network.txBytesPerSec = rate(s.random) / 8;
    // Grows with the tick, as a session total does, where the rates jump about.
    network.sessionRxBytes = static_cast<std::uint64_t>(tick) * 1'000'000;
    for (int i = 0; i < interfaceCount; ++i) {
        NetworkInterfaceSnapshot interface;
        interface.id = "if" + std::to_string(i);
        interface.displayName = interface.id;
        // Every third interface is down, starting with the first: of 12, numbers 0, 3, 6 and 9.
        interface.isUp = i % 3 != 0;
        interface.addresses = {"10.0." + std::to_string(i) + ".2", "fe80::" + std::to_string(i)};
        interface.rxBytesPerSec = rate(s.random);
        interface.totalRxBytes = static_cast<std::uint64_t>(tick) * 4096;
        network.interfaces.push_back(interface);
    }
    s.store->setCurrentNetwork(network);
    DiskIOSnapshot disk;
    disk.readBytesPerSec = rate(s.random);
    disk.writeBytesPerSec = rate(s.random);
    disk.readIOPS = 120.5;
    disk.sessionWriteBytes = static_cast<std::uint64_t>(tick) * 4'000'000;
    s.store->setCurrentDisk(disk);
    // The window rolls: one point is added, and once there are more than 60 the oldest goes. The
    // work per sample stays level in long runs.
    std::vector<TelemetryHistoryPoint> history = s.store->history();
    TelemetryHistoryPoint point;
    point.id = tick;
    // Bytes to MiB, so 2,097,152 bytes a second become 2.
    point.netRxMBps = network.rxBytesPerSec / 1048576;
    point.diskWriteMBps = disk.writeBytesPerSec / 1048576;
    history.push_back(point);
    if (history.size() > 60)
        history.erase(history.begin());
    s.store->setHistory(std::move(history));
    s.store->setListeningPorts(portList);
}

// The fifth value moves in steps of 4096 bytes and returns after seven ticks, from 0 to 24,576
// above half a TiB. Two consecutive ticks therefore give different lists of the same length.
std::vector<VolumeInfo> volumes(int count, int tick)
{
    std::vector<VolumeInfo> made;
    for (int i = 0; i < count; ++i)
        made.push_back({"/mnt/v" + std::to_string(i), "v" + std::to_string(i), "/mnt/v" + std::to_string(i), 1ULL << 40,
                        (1ULL << 39) + static_cast<std::uint64_t>(tick % 7) * 4096, 0, false});
    return made;
}

// Renders the widget with its children but without the window background flag. The image is
// cleared first because `render` draws over what is there, and the last frame would show through
// transparent parts.
void repaint(QWidget& widget, QImage& image)
{
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

// Declaration order matters here: members are destroyed in reverse, so the view goes before the
// store it refers to and no destructor has to be written.
struct NetworkPage {
    Store s;
    std::vector<ListeningPortEntry> portList;
    std::unique_ptr<NetworkPerformanceView> view;

    explicit NetworkPage(int portCount)
        : portList(ports(portCount))
    {
        // Containers are set once, before the view is built, and stay the same through the
        // samples.
        s.store->setContainers(containers(20));
        // Fills the 60-point history, so the view opens on full charts and the timed loops can go
        // on from tick 60.
        for (int i = 0; i < 60; ++i)
            publishSample(s, i, 12, portList);
        view = std::make_unique<NetworkPerformanceView>(*s.store);
        view->resize(1094, 800);
        view->show();
        QCoreApplication::processEvents();
    }
};

void BM_NetworkSampleRefresh(benchmark::State& state)
{
    NetworkPage page(300);
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        // Building the sample is off the clock. The port list is the same object each time, while
        // rates and interfaces change.
        publishSample(page.s, tick++, 12, page.portList);
        state.ResumeTiming();
        page.view->refreshNow();
    }
}
BENCHMARK(BM_NetworkSampleRefresh)->Unit(benchmark::kMillisecond);

void BM_NetworkVisibleRepaint(benchmark::State& state)
{
    NetworkPage page(300);
    QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        publishSample(page.s, tick++, 12, page.portList);
        page.view->refreshNow();
        // Layout and other events that the refresh queued are handled here, so the timed part is
        // the drawing alone.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        repaint(*page.view, image);
    }
}
BENCHMARK(BM_NetworkVisibleRepaint)->Unit(benchmark::kMillisecond);

// The disk page's fixture. It publishes only two interfaces and no ports, which keeps the network
// share of each sample small. As in `NetworkPage`, the view is declared last and so destroyed
// first.
struct DiskPage {
    Store s;
    std::unique_ptr<DiskPerformanceView> view;
    DiskPage()
    {
        for (int i = 0; i < 60; ++i)
            publishSample(s, i, 2, {});
        // Set before the view exists, so its first layout already has all 40 volumes.
        s.store->setVolumes(volumes(40, 0));
        view = std::make_unique<DiskPerformanceView>(*s.store);
        view->resize(1094, 800);
        view->show();
        QCoreApplication::processEvents();
    }
};

void BM_DiskSampleRefresh(benchmark::State& state)
{
    DiskPage page;
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        publishSample(page.s, tick, 2, {});
        // The tick is advanced here, after both calls have used it, so disk rates and volumes
        // belong to the same sample.
        page.s.store->setVolumes(volumes(40, tick++));
        state.ResumeTiming();
        page.view->refreshNow();
    }
}
BENCHMARK(BM_DiskSampleRefresh)->Unit(benchmark::kMillisecond);

void BM_DiskVisibleRepaint(benchmark::State& state)
{
    DiskPage page;
    QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        // Only the rates change in this loop; the volumes stay as the fixture set them.
        publishSample(page.s, tick++, 2, {});
        page.view->refreshNow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        repaint(*page.view, image);
    }
}
BENCHMARK(BM_DiskVisibleRepaint)->Unit(benchmark::kMillisecond);

// One typed character over 1,000 ports, the relayout it causes included.
void BM_PortSearchKeystroke(benchmark::State& state)
{
    NetworkPage page(1000);
    // The field belongs to the page's view, which outlives the loop.
    QLineEdit* search = page.view->portsCard()->searchField();
    const QString texts[] = {QStringLiteral("3"), QStringLiteral("35"), QStringLiteral("350"), QStringLiteral("35"),
                             QStringLiteral("3"), QStringLiteral(""), QStringLiteral("n"), QStringLiteral("no"),
                             QStringLiteral("nod"), QStringLiteral("")};
    std::size_t step = 0;
    for (auto _ : state) {
        // The steps wrap round: with ten texts, step 10 starts the list again. Typing and erasing
        // both occur, so the list of matches has to grow as well as shrink.
        search->setText(texts[step++ % std::size(texts)]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PortSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_NetworkPageOpen(benchmark::State& state)
{
    NetworkPage base(static_cast<int>(state.range(0)));
    // Closes the fixture's view, so the one opened in the loop is the only one listening to the
    // store. Its store and ports stay.
    base.view.reset();
    for (auto _ : state) {
        // Built and destroyed within the loop body, so the figure holds closing the page as well
        // as opening it.
        NetworkPerformanceView view(*base.s.store);
        view.resize(1094, 800);
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.refreshCount());
    }
}
// The two arguments arrive as `state.range(0)` and set the number of ports.
BENCHMARK(BM_NetworkPageOpen)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// Reads the resident size from the line that starts with the label. The six characters of the
// label are cut off, then `stol` skips the blanks and stops at the unit. Gives 0 if the file
// cannot be read or has no such line.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Memory after 3,600 samples against after 300, the page refreshed each time and painted every 30th.
void BM_NetworkResidentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        NetworkPage page(300);
        QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
        long after300 = 0;
        for (int tick = 0; tick < 3600; ++tick) {
            publishSample(page.s, tick, 12, page.portList);
            page.view->refreshNow();
            if (tick % 30 == 0) {
                // The loop's only pass through the event queue, placed ahead of the paint so that
                // pending layout is done first.
                QCoreApplication::processEvents();
                repaint(*page.view, image);
            }
            // Tick 299 is the 300th sample of this loop. By then the history has long been at its
            // cap, so filling it does not count as growth.
            if (tick == 299)
                after300 = residentKiB();
        }
        // The difference is signed and can fall below zero if the process gave memory back.
        state.counters["rss_growth_kib"] = static_cast<double>(residentKiB() - after300);
    }
}
BENCHMARK(BM_NetworkResidentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
