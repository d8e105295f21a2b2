/*
 * Turns the latest telemetry samples into ready-made texts, colours, series and menu rows, so the
 * dashboard's widgets only have to display them. The functions keep no state: each result follows
 * from the arguments or from what the store returns at that moment. Missing samples become zeros
 * or a fallback text instead of errors. The store overload of strip gathers the sources and hands
 * them to the overload that does the work, and the host menu and port rows are built the same way
 * from plain lists.
 */
#include "app/Views/MenuBar/MenuBarDashboardModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Formatting/Formatters.hpp"
#include "core/Formatting/LocalizedText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvantis::MenuBarDashboardModel {

namespace {

// Byte counts are divided by 2^30, so 17179869184 bytes come out as 16.0 in the texts labelled GB.
constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QString tr(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

// Copies one field, chosen by a member pointer, from the newest sparklinePoints entries, oldest
// first. With 100 points and a limit of 30 it copies indexes 70 to 99; a shorter history is copied
// whole.
template <typename Field>
std::vector<double> lastPoints(const std::vector<TelemetryHistoryPoint>& history, Field field)
{
    // The size is compared before subtracting because the unsigned difference would wrap around
    // for a short history.
    const std::size_t from = history.size() > sparklinePoints ? history.size() - sparklinePoints : 0;
    std::vector<double> values;
    values.reserve(history.size() - from);
    for (std::size_t i = from; i < history.size(); ++i)
        values.push_back(history[i].*field);
    return values;
}

}

Strip strip(const StripSources& sources, ResolvedLanguage language)
{
    Strip result;
    // A missing sample or a non-finite total becomes 0, so both the text and the heat colour get a
    // usable number.
    const double cpu = sources.cpu && std::isfinite(sources.cpu->totalPercent) ? sources.cpu->totalPercent : 0;
    result.cpuValue = text(Formatters::percent(cpu, 1, language));
    result.cpuColor = Theme::heatColor(cpu);
    const double usedGB = sources.memory ? static_cast<double>(sources.memory->usedBytes) / gibibyte : 0;
    result.memoryValue = text(Formatters::decimal(usedGB, 1, language)) + QStringLiteral(" GB");
    // The floor of 1 keeps the sparkline's scale above zero while the hardware's memory size is
    // still 0.
    result.memoryTotalGB = std::max(static_cast<double>(sources.hardwareTotalMemoryBytes) / gibibyte, 1.0);
    double memoryPercent = 0;
    // The check prevents a division by zero. 12 GB used of 16 GB gives 75, and a used figure above
    // the total is held at 100.
    if (sources.memory && sources.memory->totalBytes > 0)
        memoryPercent = std::clamp(static_cast<double>(sources.memory->usedBytes) /
                                       static_cast<double>(sources.memory->totalBytes) * 100,
            0.0, 100.0);
    result.cpuSeries = lastPoints(sources.history, &TelemetryHistoryPoint::cpuTotal);
    result.memorySeries = lastPoints(sources.history, &TelemetryHistoryPoint::memoryUsedGB);
    const double rx = sources.network ? sources.network->rxBytesPerSec : 0;
    const double tx = sources.network ? sources.network->txBytesPerSec : 0;
    result.networkText = QStringLiteral("↓ ") + text(Formatters::bytesPerSecond(rx, language)) + QStringLiteral(" · ↑ ") +
                         text(Formatters::bytesPerSecond(tx, language));
    // Empty both when there is no thermal sample and when the sample has no CPU average.
    const std::optional<double> temperature = sources.thermal ? sources.thermal->cpuAverageCelsius : std::nullopt;
    // A reading of 0 or below counts as no reading. The colour then stays empty, which is how the
    // view knows that the text is the RAM share.
    if (temperature && *temperature > 0) {
        result.rightText = text(Formatters::temperature(*temperature, 0, language));
        result.temperatureColor = Theme::thermalColor(*temperature);
    } else {
        result.rightText = text(fmt::format("{:.0f}% RAM", memoryPercent));
    }
    return result;
}

Strip strip(const TelemetryStore& store)
{
    // StripSources holds references, so it is built and used up within this one expression; the
    // returned Strip owns its values.
    return strip(StripSources { store.currentCPU(), store.currentMemory(), store.currentNetwork(),
                     store.currentThermal(), store.history(), store.hardware().totalMemoryBytes },
        store.lang());
}

QString localHostTitle(ResolvedLanguage language)
{
    return tr(language, "Ten komputer (Lokalnie)", "This Computer (Local)");
}

QString hostName(const TelemetryStore& store)
{
    if (const auto host = store.activeRemoteHost())
        return OutsideText::plain(std::string_view(host->displayName));
    return localHostTitle(store.lang());
}

// Builds the entries in display order. Two saved hosts give six items: local, separator, both
// hosts, separator, manage. With none saved, the first separator is left out and three items
// remain.
std::vector<HostMenuItem> hostMenu(const std::vector<RemoteHostConfig>& savedHosts, ResolvedLanguage language)
{
    using Kind = HostMenuItem::Kind;
    std::vector<HostMenuItem> items;
    items.push_back({ Kind::local, OutsideText::title(localHostTitle(language)), std::nullopt });
    if (!savedHosts.empty()) {
        items.push_back({ Kind::separator, {}, std::nullopt });
        // Each host item carries its own copy of the configuration, so connecting does not need
        // the saved list again.
        for (const RemoteHostConfig& host : savedHosts)
            items.push_back({ Kind::host, OutsideText::title(std::string_view(host.displayName)), host });
    }
    items.push_back({ Kind::separator, {}, std::nullopt });
    items.push_back({ Kind::manage, tr(language, "Zarządzaj hostami SSH…", "Manage SSH Hosts…"), std::nullopt });
    return items;
}

// "  :8080 " becomes "8080", and a lone ":" becomes empty, which portRows treats as no search.
QString searchText(const QString& portQuery)
{
    QString trimmed = portQuery.trimmed();
    if (trimmed.startsWith(QLatin1Char(':')))
        trimmed.remove(0, 1);
    return trimmed;
}

std::vector<ListeningPortEntry> portRows(const QString& portQuery, const std::vector<ListeningPortEntry>& ports)
{
    const QString search = searchText(portQuery);
    std::vector<ListeningPortEntry> rows;
    if (search.isEmpty()) {
        // The minimum keeps the end iterator inside the list when fewer than three ports are
        // listening.
        rows.assign(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, ports.size())));
        return rows;
    }
    const std::string needle = search.toStdString();
    for (const ListeningPortEntry& entry : ports) {
        if (rows.size() == 4)
            break;
        // The port is compared as text, so "80" finds 80, 8080 and 1800 alike.
        if (std::to_string(entry.port).find(needle) != std::string::npos ||
            localized_text::containsCaseInsensitive(entry.processName, needle))
            rows.push_back(entry);
    }
    return rows;
}

StateButton stateButton(const ProcessEntry& entry, const std::set<std::int32_t>& frozenByOrvantis, bool isProtected)
{
    // This test comes before the protection test, so a protected process that is already stopped
    // can still be resumed.
    if (entry.status == ProcessStatus::stopped || frozenByOrvantis.contains(entry.pid))
        return StateButton::resume;
    return isProtected ? StateButton::none : StateButton::freeze;
}

double rowCPU(const ProcessEntry& entry, bool normalizedScale)
{
    return normalizedScale ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
}

}
