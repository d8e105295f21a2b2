#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"
#include "core/Remote/RemoteHostModels.hpp"

#include <QColor>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace orvantis {

class TelemetryStore;

// The menu-bar dashboard's figures, rows and menus as pure functions of the store's values.
namespace MenuBarDashboardModel {

inline constexpr std::size_t sparklinePoints = 30;
inline constexpr std::size_t topRowCount = 5;

struct StripSources {
    const std::optional<CPUSnapshot>& cpu;
    const std::optional<MemorySnapshot>& memory;
    const std::optional<NetworkSnapshot>& network;
    const std::optional<ThermalSnapshot>& thermal;
    const std::vector<TelemetryHistoryPoint>& history;
    std::uint64_t hardwareTotalMemoryBytes = 0;
};

struct Strip {
    QString cpuValue;
    QColor cpuColor;
    QString memoryValue;
    std::vector<double> cpuSeries;
    std::vector<double> memorySeries;
    // The memory sparkline's top: the host's memory in GB, at least 1.
    double memoryTotalGB = 1;
    // "↓ rx · ↑ tx".
    QString networkText;
    // The temperature, or in its place "63% RAM" (then with no colour of its own).
    QString rightText;
    std::optional<QColor> temperatureColor;
};

Strip strip(const StripSources& sources, ResolvedLanguage language);
Strip strip(const TelemetryStore& store);

// The shown host's name: the saved host's display name, else this computer's.
QString hostName(const TelemetryStore& store);
QString localHostTitle(ResolvedLanguage language);

struct HostMenuItem {
    enum class Kind { local, host, separator, manage };
    Kind kind = Kind::separator;
    // Plain, with "&" doubled for the menu.
    QString title;
    std::optional<RemoteHostConfig> host;
};
std::vector<HostMenuItem> hostMenu(const std::vector<RemoteHostConfig>& savedHosts, ResolvedLanguage language);

// The port query trimmed at both ends, then without one leading ":".
QString searchText(const QString& portQuery);
// The first 3 listeners for an empty search, else the first 4 whose port contains it or whose process
// name contains it ignoring case.
std::vector<ListeningPortEntry> portRows(const QString& portQuery, const std::vector<ListeningPortEntry>& ports);

enum class StateButton { resume, freeze, none };
// Resume for a stopped process or one this program froze; freeze unless the process is protected.
StateButton stateButton(const ProcessEntry& entry, const std::set<std::int32_t>& frozenByOrvantis, bool isProtected);
double rowCPU(const ProcessEntry& entry, bool normalizedScale);

}

}
