#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ContainerInfo.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis {

// The network page's texts, filters and rows as pure functions of the store's published values.
namespace NetworkPageModel {

// Header and chart.
QString title(ResolvedLanguage language);
// The first interface that is up with an address, else the first one; none without a snapshot.
const NetworkInterfaceSnapshot* primaryInterface(const std::optional<NetworkSnapshot>& network);
QString subtitle(const std::optional<NetworkSnapshot>& network, ResolvedLanguage language);
struct RateTile {
    QString label;
    QString value;
    QString total;
};
RateTile downloadTile(const std::optional<NetworkSnapshot>& network, ResolvedLanguage language);
RateTile uploadTile(const std::optional<NetworkSnapshot>& network, ResolvedLanguage language);
QString chartTitle(ResolvedLanguage language);
QString chartSubtitle(ResolvedLanguage language);
QString downloadLegend(ResolvedLanguage language);
QString uploadLegend(ResolvedLanguage language);
// Below 1 MB/s whole KB/s in any language, else one decimal and " MB/s".
QString yLabel(double megabytesPerSecond, ResolvedLanguage language);
QString readout(const TelemetryHistoryPoint& point, ResolvedLanguage language);

// Interfaces card.
QString interfacesTitle(std::size_t count, ResolvedLanguage language);
QString interfacesSubtitle(ResolvedLanguage language);
struct InterfaceTile {
    QString name;
    bool isUp = false;
    QString rates;
    QString addresses;
    QString totals;
};
InterfaceTile interfaceTile(const NetworkInterfaceSnapshot& interface, ResolvedLanguage language);

// Containers card.
QString containersTitle(std::size_t count, ResolvedLanguage language);
QString containersSubtitle(ResolvedLanguage language);
bool isRunning(std::string_view state);
// The first four published ports, ":p" joined by spaces; empty without any.
QString publishedPorts(const ContainerInfo& container);
QString refreshLabel(ResolvedLanguage language);

// Listening ports card.
enum class PortProtocolFilter { all, tcp, udp };
inline constexpr std::array<PortProtocolFilter, 3> allPortProtocolFilters{PortProtocolFilter::all, PortProtocolFilter::tcp,
                                                                          PortProtocolFilter::udp};
std::string_view rawValue(PortProtocolFilter filter);
std::optional<PortProtocolFilter> portProtocolFilter(std::string_view rawValue);
QString segmentTitle(PortProtocolFilter filter, ResolvedLanguage language);

// A search text made ready for many rows: trimmed, its port form (one leading ":" dropped) and its
// case-folded form.
struct PortQuery {
    std::string query;
    std::string portQuery;
    std::string foldedQuery;
};
PortQuery portQuery(std::string_view searchText);
bool passesProtocol(const ListeningPortEntry& entry, PortProtocolFilter filter);
// foldedName and foldedBind are the entry's case-folded process name and bind address.
bool matchesSearch(const PortQuery& query, const ListeningPortEntry& entry, std::string_view foldedName,
                   std::string_view foldedBind);
// The entries that pass, in the store's order.
std::vector<const ListeningPortEntry*> filteredPorts(const std::vector<ListeningPortEntry>& ports,
                                                     PortProtocolFilter filter, std::string_view searchText);

QString portsTitle(std::size_t shown, ResolvedLanguage language);
QString portsSubtitle(ResolvedLanguage language);
QString searchPlaceholder(ResolvedLanguage language);
QString noPorts(ResolvedLanguage language);
enum class PortColumn { port, protocol, bindAddress, process, pid, actions };
QString columnTitle(PortColumn column, ResolvedLanguage language);

struct PortRow {
    QString port;
    QString protocol;
    QString bindAddress;
    QString processName;
    QString pid;
    std::optional<QString> containerName;
    bool likelyHttp = false;
};
PortRow portRow(const ListeningPortEntry& entry, const std::optional<ContainerInfo>& container);
QString browserToolTip(std::uint16_t port, ResolvedLanguage language);
QString browserAccessibleName(std::uint16_t port, ResolvedLanguage language);
QString curlToolTip(std::uint16_t port, ResolvedLanguage language);
QString curlAccessibleName(std::uint16_t port, ResolvedLanguage language);
QString openInProcesses(ResolvedLanguage language);
QString endLabel(ResolvedLanguage language);
QString forceQuitToolTip(ResolvedLanguage language);

// The row's context menu, top to bottom; a separator where `separator` is set.
enum class PortAction { openInBrowser, copyCurl, openInProcesses, endTask, forceQuit };
struct MenuItem {
    PortAction action = PortAction::openInProcesses;
    QString title;
    QString systemImage;
    bool destructive = false;
    bool separatorBefore = false;
};
std::vector<MenuItem> contextMenu(const ListeningPortEntry& entry, ResolvedLanguage language);

// The kill confirmation.
QString alertTitle(bool force, ResolvedLanguage language);
// A process name for the alert: repaired UTF-8, with control and bidi formatting characters shown as
// U+FFFD, so a name can neither break the line nor move the "(PID n)" after it.
QString alertProcessName(std::string_view name);
// `processName` is the already made safe name.
QString alertMessage(const ListeningPortEntry& entry, const QString& processName, ResolvedLanguage language);
QString alertConfirm(bool force, ResolvedLanguage language);
QString alertCancel(ResolvedLanguage language);

}

}
