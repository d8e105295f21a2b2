// The floating HUD and the tray dashboard offscreen over a store of 2,000 processes: the update and
// repaint of one sample on the main thread (each HUD layout; the dashboard), the click that opens the
// popup until it is painted, and the memory after many samples with both shown.
// A sample's cost is what the event loop does after it: the coalesced refresh and the repaint of what
// changed into the shown window's backing store ("paints" counts the window's paint events per
// sample). The FullRender variants add a repaint of the whole window into an image on top of that.
// Run with QT_QPA_PLATFORM=offscreen.
#include "app/App/MenuBarExtra.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/HUD/FloatingHUDView.hpp"
#include "app/Views/MenuBar/MenuBarDashboardView.hpp"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace orvantis;

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_hud_dashboard_page";
    static char* argv[] = { name, nullptr };
    static QApplication* instance = [] {
        auto* created = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        return created;
    }();
    return *instance;
}

struct Scene {
    std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("orvantis-bench-hud-" + std::to_string(::getpid()));
    std::unique_ptr<TelemetryStore> store;
    std::mt19937 random { 11 };
    int tick = 0;

    Scene()
    {
        app();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        TelemetryStoreEnvironment environment;
        environment.settings = std::make_shared<QSettings>(
            QString::fromStdString((folder / "settings.conf").string()), QSettings::IniFormat);
        environment.dataFolder = folder;
        environment.flightPersistence = false;
        environment.backends = standardTelemetryBackendFactory();
        environment.clock = bootTimeSessionClock();
        environment.collectSystemProfile = [] {
            return SystemProfile("bench", "bench", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096,
                std::nullopt, std::nullopt, std::nullopt);
        };
        HardwareInfo hardware("Bench CPU 16-Core", 16, 16, 32ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant {});
        store = std::make_unique<TelemetryStore>(hardware, std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
        for (int i = 0; i < 60; ++i)
            publish();
    }
    ~Scene()
    {
        store.reset();
        std::filesystem::remove_all(folder);
    }

    // One sample's worth of store changes, as the tick publishes them.
    void publish()
    {
        std::uniform_real_distribution<double> load(0, 100);
        CPUSnapshot cpu;
        cpu.totalPercent = load(random);
        store->setCurrentCPU(cpu);
        MemorySnapshot memory;
        memory.totalBytes = 32ULL << 30;
        memory.usedBytes = (12ULL << 30) + static_cast<std::uint64_t>(tick % 100) * (1 << 20);
        store->setCurrentMemory(memory);
        GPUSnapshot gpu;
        gpu.deviceUtilizationPercent = load(random);
        store->setCurrentGPU(gpu);
        DiskIOSnapshot disk;
        disk.readBytesPerSec = load(random) * 1e5;
        store->setCurrentDisk(disk);
        NetworkSnapshot network;
        network.rxBytesPerSec = load(random) * 1e4;
        store->setCurrentNetwork(network);
        ThermalSnapshot thermal;
        thermal.cpuAverageCelsius = 40 + load(random) / 3;
        store->setCurrentThermal(thermal);
        std::vector<TelemetryHistoryPoint> history = store->history();
        TelemetryHistoryPoint point;
        point.id = tick;
        point.cpuTotal = cpu.totalPercent;
        point.memoryUsedGB = 12;
        history.push_back(point);
        if (history.size() > 60)
            history.erase(history.begin());
        store->setHistory(std::move(history));
        std::vector<ProcessEntry> processes;
        processes.reserve(2000);
        for (int pid = 2; pid < 2002; ++pid) {
            ProcessEntry entry;
            entry.pid = pid;
            entry.name = "process-" + std::to_string(pid);
            entry.cpuPercentRaw = load(random);
            entry.cpuPercentNormalized = entry.cpuPercentRaw / 16;
            entry.powerWattsEstimate = load(random) / 50;
            processes.push_back(std::move(entry));
        }
        store->setTopCPUProcesses(std::vector<ProcessEntry>(processes.begin(), processes.begin() + 6));
        store->setProcesses(std::move(processes));
        std::vector<ListeningPortEntry> ports;
        for (int i = 0; i < 40; ++i)
            ports.emplace_back(100 + i, static_cast<std::uint16_t>(3000 + i), true, false, "127.0.0.1", "node", "", false);
        store->setListeningPorts(std::move(ports));
        ++tick;
    }
};

void repaint(QWidget& widget, QImage& image)
{
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

// Counts the paint events a window gets and ends a running loop after one.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    long paints = 0;
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (loop)
                loop->quit();
        }
        return false;
    }
};

// The event loop's turn after a sample: the coalesced refresh, then the repaint Qt schedules for it a
// few milliseconds later (waited for, up to 50 ms, so every sample is painted as at 1 s sampling).
void runSampleTurn(PaintCounter& counter)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(50);
    counter.loop = &loop;
    loop.exec();
    counter.loop = nullptr;
}

// Publishes a sample untimed, then times the event loop's turn after it, for a shown window.
void timeSamples(benchmark::State& state, Scene& scene, QWidget& view)
{
    QCoreApplication::processEvents();
    PaintCounter counter(view);
    for (auto _ : state) {
        state.PauseTiming();
        scene.publish();
        state.ResumeTiming();
        runSampleTurn(counter);
    }
    state.counters["paints"] = benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
}

void BM_HudSample(benchmark::State& state)
{
    Scene scene;
    scene.store->setHudLayout(static_cast<HudLayoutMode>(state.range(0)));
    FloatingHUDView view(*scene.store, [] { }, [] { });
    view.resize(view.sizeHint());
    view.show();
    timeSamples(state, scene, view);
    state.SetLabel(std::string(rawValue(scene.store->hudLayout())));
}
BENCHMARK(BM_HudSample)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DashboardSample(benchmark::State& state)
{
    Scene scene;
    MenuBarDashboardView view(*scene.store, [] { }, [] { }, [] { }, nullptr);
    view.show();
    timeSamples(state, scene, view);
}
BENCHMARK(BM_DashboardSample)->Unit(benchmark::kMicrosecond);

void BM_HudSampleFullRender(benchmark::State& state)
{
    Scene scene;
    scene.store->setHudLayout(static_cast<HudLayoutMode>(state.range(0)));
    FloatingHUDView view(*scene.store, [] { }, [] { });
    view.resize(view.sizeHint());
    view.show();
    QImage image(QSize(320, 140), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        scene.publish();
        state.ResumeTiming();
        // The queued refresh and the repaint, as the event loop runs them after a sample.
        QCoreApplication::processEvents();
        repaint(view, image);
    }
    state.SetLabel(std::string(rawValue(scene.store->hudLayout())));
}
BENCHMARK(BM_HudSampleFullRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DashboardSampleFullRender(benchmark::State& state)
{
    Scene scene;
    MenuBarDashboardView view(*scene.store, [] { }, [] { }, [] { }, nullptr);
    view.show();
    QImage image(QSize(356, 600), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        scene.publish();
        state.ResumeTiming();
        QCoreApplication::processEvents();
        repaint(view, image);
    }
}
BENCHMARK(BM_DashboardSampleFullRender)->Unit(benchmark::kMicrosecond);

// From the tray click to the popup painted, once the popup has been made (the first click makes it).
void BM_ClickToPaintedPopup(benchmark::State& state)
{
    Scene scene;
    QAction quit;
    MenuBarExtra extra(*scene.store, &quit);
    extra.togglePopup();
    extra.togglePopup();
    QImage image(QSize(356, 640), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        extra.togglePopup();
        QCoreApplication::processEvents();
        repaint(*extra.popup(), image);
        state.PauseTiming();
        extra.togglePopup();
        scene.publish();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClickToPaintedPopup)->Unit(benchmark::kMillisecond);

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// RSS after 3,600 samples against RSS after 300 with the HUD and the dashboard shown.
void BM_MemoryAfterManySamples(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        FloatingHUDView hud(*scene.store, [] { }, [] { });
        hud.show();
        MenuBarDashboardView dashboard(*scene.store, [] { }, [] { }, [] { }, nullptr);
        dashboard.show();
        QImage image(QSize(356, 640), QImage::Format_ARGB32_Premultiplied);
        long after300 = 0;
        for (int i = 1; i <= 3600; ++i) {
            scene.publish();
            QCoreApplication::processEvents();
            repaint(hud, image);
            repaint(dashboard, image);
            if (i == 300)
                after300 = residentKiB();
        }
        const long after3600 = residentKiB();
        state.counters["rss300_KiB"] = static_cast<double>(after300);
        state.counters["rss3600_KiB"] = static_cast<double>(after3600);
        state.counters["growth_KiB"] = static_cast<double>(after3600 - after300);
    }
}
BENCHMARK(BM_MemoryAfterManySamples)->Iterations(1)->Unit(benchmark::kSecond);

}
