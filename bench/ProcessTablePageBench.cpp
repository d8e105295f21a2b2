// The process table of the process page over 2,000 processes whose order changes every sample, at
// 1360 × 860 offscreen: the store's rebuild of the rows, the table's model update on the main thread,
// a repaint, a keystroke in the search field until the rows are laid out again, and the memory after
// many samples. Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessFilterBar.hpp"
#include "app/Views/Processes/ProcessTableContent.hpp"
#include "app/Views/Processes/ProcessTableView.hpp"
#include "core/Services/FlightRecorderStore.hpp"
#include "tests/app/Views/Processes/ProcessTableTestSupport.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include <fstream>
#include <map>

#include <malloc.h>

using namespace orvantis;

namespace {

struct Table {
    test::TableStore table;
    std::vector<ProcessEntry> base = test::manyProcesses(2000);
    std::unique_ptr<ProcessTableContent> content;
    int tick = 0;

    Table()
    {
        table.store->setProcessDisplayMode(ProcessDisplayMode::flat);
        table.apply(test::reorderedSample(base, tick++));
        content = std::make_unique<ProcessTableContent>(*table.store);
        content->resize(1360, 860);
        content->show();
        QCoreApplication::processEvents();
        table.store->setSelectedProcessID(base[1500].pid);
    }
    void nextSample() { table.apply(test::reorderedSample(base, tick++)); }
};

void paint(QWidget& widget, QImage& image)
{
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

// The store's rows for one sample (filter, sort, two copies), with the table hidden so it does nothing.
void BM_StoreRebuild(benchmark::State& state)
{
    Table page;
    page.content->hide();
    for (auto _ : state)
        page.nextSample();
}
BENCHMARK(BM_StoreRebuild)->Unit(benchmark::kMillisecond);

// The table's own work for one sample on the main thread: the model update (ids compared, persistent
// rows carried) and the view laying the rows out again.
void BM_ModelUpdate(benchmark::State& state)
{
    Table page;
    page.content->hide();
    for (auto _ : state) {
        state.PauseTiming();
        page.nextSample();
        state.ResumeTiming();
        page.content->syncNow();
        page.content->view()->doItemsLayout();
    }
}
BENCHMARK(BM_ModelUpdate)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state)
{
    Table page;
    QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        page.nextSample();
        state.ResumeTiming();
        paint(*page.content, image);
    }
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

// A typed character and its removal, each until the rows are rebuilt, laid out and painted.
void BM_Keystroke(benchmark::State& state)
{
    Table page;
    ProcessFilterBar bar(*page.table.store);
    bar.show();
    QLineEdit* field = bar.searchField();
    field->setFocus();
    QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
    bool typed = false;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_E, Qt::NoModifier, typed ? QString() : QStringLiteral("e"));
        QCoreApplication::sendEvent(field, &press);
        page.content->view()->doItemsLayout();
        paint(*page.content, image);
        typed = !typed;
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

// Resident memory once the allocator has handed its free pages back, so that what is counted is held.
long residentKiB()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Memory after 3,600 samples against after 300, the table updated each time, painted now and then, and
// the events of each sample delivered as the program's loop does (left queued, they pile up by about
// 0.4 KiB a sample). Argument 1 records flight frames as the program does: the recorder keeps the last
// 1,800 frames of a host in memory (about 1.4 KiB each here), so over the first 1,800 samples its ring
// grows by some 2.4 MiB and then stays. `rss_growth_kib` counts from sample 2,100 to 5,400, once the
// ring is full; `rss_growth_filling_ring_kib` from 300 to 3,600 of the same run, ring filling included.
// Argument 0 records nothing (window hidden, background recording off): the page and the store alone,
// from 300 to 3,600. The figure after the middle reading shows whether what grows has stopped.
void BM_ResidentGrowth(benchmark::State& state)
{
    const bool recording = state.range(0) != 0;
    for (auto _ : state) {
        Table page;
        page.table.store->setRecordFlightInBackground(recording);
        page.table.store->setIsMainWindowVisible(recording);
        QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
        // Without recording nothing fills after the start, so the readings need no ring to fill first.
        const int ringFill = recording ? FlightRecorderStore::defaultRingCapacity : 0;
        const int first = ringFill + 300;
        const int middle = ringFill + 1800;
        const int last = ringFill + 3600;
        std::map<int, long> resident;
        for (int sample = 1; sample <= last; ++sample) {
            page.nextSample();
            page.content->view()->doItemsLayout();
            if (sample % 30 == 0)
                paint(*page.content, image);
            QCoreApplication::processEvents();
            if (sample == 300 || sample == 3600 || sample == first || sample == middle || sample == last)
                resident[sample] = residentKiB();
        }
        state.counters["rss_growth_kib"] = static_cast<double>(resident[last] - resident[first]);
        state.counters["rss_growth_second_half_kib"] = static_cast<double>(resident[last] - resident[middle]);
        if (recording)
            state.counters["rss_growth_filling_ring_kib"] = static_cast<double>(resident[3600] - resident[300]);
    }
}
BENCHMARK(BM_ResidentGrowth)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}
