/*
 * Turns the store's GPU, profile, thermal and hardware values into the texts, numbers and colours
 * of the GPU page. The functions keep no state and work only from a Facts value or plain
 * arguments, so they can be called in any order. The host kind chooses between the wordings for
 * unified memory and VRAM and sets the header's suffix. Missing data is settled here too: without
 * a GPU reading the load figures become 0, and names, badges and tiles use fallbacks, empty text
 * or a dash.
 */
#include "app/Views/GPU/GPUPageModel.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/Theme.hpp"
#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace orvantis::GPUPageModel {

namespace {

// Any language other than Polish gets the English text. The literals are decoded as UTF-8, which
// the Polish letters need.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

QString s(const std::string& text) { return QString::fromStdString(text); }

bool isApple(const Facts& facts) { return facts.host == HostKind::apple; }

}

double clampedFraction(double value)
{
    // Finiteness has to be tested first: NaN fails every comparison, so it would pass the test for
    // negatives and come out of std::min unchanged. Of ordinary values, -0.2 gives 0 and 1.3 gives
    // 1.
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, 1.0);
}

QString title(ResolvedLanguage language) { return pick(language, "Procesor graficzny (GPU)", "Graphics (GPU)"); }

// The live reading wins over the stored profile, and the profile over the fixed texts. A live
// reading is used even if its model name is empty.
QString gpuName(const Facts& facts)
{
    if (facts.gpu)
        return s(facts.gpu->modelName);
    if (facts.profile.gpu)
        return s(facts.profile.gpu->name);
    if (isApple(facts))
        return QStringLiteral("Apple GPU");
    return pick(facts.language, "Brak wykrytego GPU", "No GPU detected");
}

std::optional<std::int64_t> coreCount(const Facts& facts)
{
    // Unlike the name, a live reading that lacks the count does not end the search; the profile is
    // still asked.
    if (facts.gpu && facts.gpu->coreCount)
        return *facts.gpu->coreCount;
    if (facts.profile.gpu && facts.profile.gpu->coreCount)
        return *facts.profile.gpu->coreCount;
    return std::nullopt;
}

std::optional<double> temperature(const Facts& facts)
{
    if (!facts.thermal)
        return std::nullopt;
    return facts.thermal->gpuAverageCelsius;
}

QString coreBadge(const Facts& facts)
{
    const std::optional<std::int64_t> cores = coreCount(facts);
    if (!cores)
        return {};
    // One plural form serves every count, in both languages.
    return QString::number(*cores) + pick(facts.language, " rdzeni GPU", " GPU cores");
}

QString temperatureBadge(const Facts& facts)
{
    const std::optional<double> celsius = temperature(facts);
    return celsius ? s(Formatters::temperature(*celsius, 0, facts.language)) : QString();
}

QString headerLine(const Facts& facts)
{
    const QString name = gpuName(facts);
    // Only thisMachine leaves the switch; the other two kinds return inside it. An Apple host gets
    // the same suffix with or without a reading.
    switch (facts.host) {
    case HostKind::apple:
        return name + QStringLiteral(" · Metal");
    case HostKind::remote:
        if (facts.gpu)
            return name + QStringLiteral(" · GPU (SSH)");
        return name + pick(facts.language, " · Brak telemetrii GPU na zdalnym hoście", " · No GPU telemetry on remote host");
    case HostKind::thisMachine:
        break;
    }
    // This machine is read directly: no transport to name, and nothing "remote" about it.
    if (facts.gpu)
        return name;
    return name + pick(facts.language, " · Brak telemetrii GPU", " · No GPU telemetry");
}

// Percent, not a share of 1. Without a GPU it is 0, so the header figure and the first engine bar
// show no load rather than a blank.
double utilization(const Facts& facts) { return facts.gpu ? facts.gpu->deviceUtilizationPercent : 0; }

QString utilizationText(const Facts& facts) { return s(Formatters::percent(utilization(facts), 1, facts.language)); }

QString engineLine(const Facts& facts)
{
    const double renderer = facts.gpu ? facts.gpu->rendererUtilizationPercent : 0;
    const double tiler = facts.gpu ? facts.gpu->tilerUtilizationPercent : 0;
    return QStringLiteral("Renderer ") + s(Formatters::percent(renderer, 0, facts.language)) +
           QStringLiteral(" · Tiler ") + s(Formatters::percent(tiler, 0, facts.language));
}

QString chartTitle(ResolvedLanguage language)
{
    return pick(language, "Wykorzystanie GPU (0–100%)", "GPU Utilization (0–100%)");
}

// The window is given as a number of samples, not a time span: 60 points read "Last 60 real-time
// samples".
QString chartSubtitle(std::size_t points, ResolvedLanguage language)
{
    return pick(language, "Okno ", "Last ") + QString::number(points) +
           pick(language, " próbek w czasie rzeczywistym", " real-time samples");
}

QString loadReadout(double percent, ResolvedLanguage language)
{
    return pick(language, "Obciążenie: ", "Load: ") + s(Formatters::percent(percent, 1, language));
}

QString legend(ResolvedLanguage language) { return pick(language, "Urządzenie GPU", "GPU Device"); }

QString enginesTitle(ResolvedLanguage language)
{
    return pick(language, "Jednostki obliczeniowe GPU", "GPU Pipeline Engines");
}

QString enginesSubtitle(ResolvedLanguage language)
{
    return pick(language, "Bieżące obciążenie etapów potoku graficznego", "Real-time graphics & compute pipeline load");
}

// The order matters: GPUMetricsRow matches these entries to its bar widgets by index, so the first
// one is the top bar on the page.
std::array<EngineBar, 3> engineBars(const Facts& facts)
{
    const double renderer = facts.gpu ? facts.gpu->rendererUtilizationPercent : 0;
    const double tiler = facts.gpu ? facts.gpu->tilerUtilizationPercent : 0;
    return {{{pick(facts.language, "Urządzenie (Ogółem)", "Device Overall"), utilization(facts), Theme::gpuAccent()},
             {QStringLiteral("Renderer (Compute / Shaders)"), renderer, Theme::cpuUser()},
             {QStringLiteral("Tiler (Geometry)"), tiler, Theme::ramApp()}}};
}

QString engineValue(double percent, ResolvedLanguage language) { return s(Formatters::percent(percent, 1, language)); }

QString memoryTitle(const Facts& facts)
{
    return isApple(facts) ? pick(facts.language, "Pamięć GPU (Zunifikowana Metal)", "GPU Memory (Unified Metal)")
                          : pick(facts.language, "Pamięć GPU (VRAM)", "GPU Memory (VRAM)");
}

QString memorySubtitle(const Facts& facts)
{
    return isApple(facts) ? pick(facts.language, "Alokacje buforów i tekstur w pamięci wspólnej",
                                 "Shared unified memory buffer & texture usage")
                          : pick(facts.language, "Alokacja pamięci karty graficznej", "Graphics memory allocation");
}

Memory memory(const Facts& facts)
{
    Memory result;
    if (facts.gpu) {
        result.used = facts.gpu->inUseMemoryBytes;
        result.allocated = facts.gpu->allocatedMemoryBytes;
        result.limit = facts.gpu->recommendedMaxMemoryBytes;
    } else if (isApple(facts)) {
        // With no reading from an Apple host, its whole memory stands as the limit, because the
        // GPU shares it; used and allocated stay 0. On other hosts all the figures stay 0.
        result.limit = facts.hardware.totalMemoryBytes;
    }
    // A limit of 0 means it is not known, and the fraction then stays 0 instead of dividing by
    // zero. Both values become doubles first, as whole-number division would give 0 for anything
    // below the limit: 6 GB of 8 GB gives 0.75. Use above the limit is held at 1.
    if (result.limit > 0)
        result.fraction = clampedFraction(static_cast<double>(result.used) / static_cast<double>(result.limit));
    return result;
}

// The tiles fill a grid of two columns row by row: used and allocated on top, limit and
// temperature below. An unknown limit or temperature shows a dash, while used and allocated show a
// zero amount when there is no reading. The temperature has one decimal here and none in the
// header badge.
std::array<StatTile, 4> memoryTiles(const Facts& facts)
{
    const ResolvedLanguage language = facts.language;
    const Memory figures = memory(facts);
    const std::optional<double> celsius = temperature(facts);
    const QString dash = QStringLiteral("—");
    return {{{pick(language, "Aktualnie w użyciu", "In Use Memory"), s(Formatters::bytes(figures.used, language))},
             {pick(language, "Zaalokowana (Sterownik)", "Allocated (Driver)"),
              s(Formatters::bytes(figures.allocated, language))},
             {isApple(facts) ? pick(language, "Limit roboczy Metal", "Metal Max Working Set")
                             : pick(language, "Całkowita pamięć VRAM", "Total VRAM"),
              figures.limit > 0 ? s(Formatters::bytes(figures.limit, language)) : dash},
             {pick(language, "Temperatura GPU", "GPU Temperature"),
              celsius ? s(Formatters::temperature(*celsius, 1, language)) : dash}}};
}

}
