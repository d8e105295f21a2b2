#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/SystemProfile.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis {

// The GPU page's figures and texts as pure functions of the store's published values.
namespace GPUPageModel {

// Which host is shown: this machine, a remote host whose profile says macOS, or another remote host.
enum class HostKind { thisMachine, apple, remote };

struct Facts {
    ResolvedLanguage language = ResolvedLanguage::en;
    const std::optional<GPUSnapshot>& gpu;
    const SystemProfile& profile;
    HostKind host = HostKind::thisMachine;
    const std::optional<ThermalSnapshot>& thermal;
    const HardwareInfo& hardware;
};

struct Memory {
    std::uint64_t used = 0;
    std::uint64_t allocated = 0;
    std::uint64_t limit = 0;
    double fraction = 0;
};

struct EngineBar {
    QString title;
    double percent = 0;
    QColor color;
};

struct StatTile {
    QString title;
    QString value;
};

// A drawn bar's share: NaN, infinite and negative count as 0, at most 1.
double clampedFraction(double value);

QString title(ResolvedLanguage language);
QString gpuName(const Facts& facts);
std::optional<std::int64_t> coreCount(const Facts& facts);
std::optional<double> temperature(const Facts& facts);
// "N rdzeni GPU" / "N GPU cores"; empty without a count.
QString coreBadge(const Facts& facts);
// The temperature with no decimals; empty without one.
QString temperatureBadge(const Facts& facts);
// The name and the host's suffix.
QString headerLine(const Facts& facts);
double utilization(const Facts& facts);
QString utilizationText(const Facts& facts);
QString engineLine(const Facts& facts);

QString chartTitle(ResolvedLanguage language);
QString chartSubtitle(std::size_t points, ResolvedLanguage language);
QString loadReadout(double percent, ResolvedLanguage language);
QString legend(ResolvedLanguage language);

QString enginesTitle(ResolvedLanguage language);
QString enginesSubtitle(ResolvedLanguage language);
std::array<EngineBar, 3> engineBars(const Facts& facts);
QString engineValue(double percent, ResolvedLanguage language);

QString memoryTitle(const Facts& facts);
QString memorySubtitle(const Facts& facts);
Memory memory(const Facts& facts);
std::array<StatTile, 4> memoryTiles(const Facts& facts);

}

}
