/*
 * Turns network snapshots, history points, listening ports and containers into the texts, rows and
 * menu items that the network page shows. The functions keep no state and touch no widgets: data
 * and language go in, finished values come out. Names and addresses from the system pass through
 * OutsideText::plain, or alertProcessName for the kill alert, before display. Port search runs in
 * two steps: portQuery() prepares the typed text once, then matchesSearch() tests it against each
 * entry. Some results are pointers into the caller's data and live only as long as that data.
 */
#include "app/Views/Network/NetworkPageModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "core/Collectors/ProcessDeveloperContextCollector.hpp"
#include "core/Formatting/Formatters.hpp"
#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <QStringList>

#include <cmath>
#include <string>

namespace orvantis::NetworkPageModel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Both texts must be UTF-8. Languages other than Polish get the English one.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

RateTile tile(QString label, double rate, std::uint64_t total, ResolvedLanguage language)
{
    return {std::move(label), q(Formatters::bytesPerSecond(rate, language)),
            QStringLiteral("Σ ") + q(Formatters::bytes(total, language))};
}

}

QString title(ResolvedLanguage language) { return pick(language, "Sieć i otwarte porty", "Network & Listening Ports"); }

// Takes the first interface that is up and has an address. If none qualifies it falls back to the
// first in the list, which may be down or have no address, so callers must check what they use.
// Null means no snapshot or no interfaces. The pointer leads into the snapshot passed in and is
// valid only while that stays unchanged.
const NetworkInterfaceSnapshot* primaryInterface(const std::optional<NetworkSnapshot>& network)
{
    if (!network || network->interfaces.empty())
        return nullptr;
    for (const NetworkInterfaceSnapshot& interface : network->interfaces) {
        if (interface.isUp && !interface.addresses.empty())
            return &interface;
    }
    return &network->interfaces.front();
}

QString subtitle(const std::optional<NetworkSnapshot>& network, ResolvedLanguage language)
{
    const NetworkInterfaceSnapshot* primary = primaryInterface(network);
    // The fallback interface may have no address, and front() on an empty list is undefined, hence
    // the second check.
    if (primary != nullptr && !primary->addresses.empty())
        return pick(language, "Główny adres IP: ", "Primary IP: ") + OutsideText::plain(primary->addresses.front());
    return pick(language, "Monitorowanie interfejsów i gniazd TCP/UDP", "Live network interfaces & socket monitor");
}

RateTile downloadTile(const std::optional<NetworkSnapshot>& network, ResolvedLanguage language)
{
    // Before the first snapshot the rate and total are formatted as 0, so the tile keeps its
    // shape.
    return tile(downloadLegend(language), network ? network->rxBytesPerSec : 0, network ? network->sessionRxBytes : 0,
                language);
}

RateTile uploadTile(const std::optional<NetworkSnapshot>& network, ResolvedLanguage language)
{
    return tile(uploadLegend(language), network ? network->txBytesPerSec : 0, network ? network->sessionTxBytes : 0,
                language);
}

QString chartTitle(ResolvedLanguage language) { return pick(language, "Ruch sieciowy na żywo", "Live Network Throughput"); }

QString chartSubtitle(ResolvedLanguage language)
{
    return pick(language, "Prędkość pobierania i wysyłania (MB/s)", "Download and upload throughput (MB/s)");
}

QString downloadLegend(ResolvedLanguage language) { return pick(language, "Pobieranie", "Download"); }
QString uploadLegend(ResolvedLanguage language) { return pick(language, "Wysyłanie", "Upload"); }

QString yLabel(double megabytesPerSecond, ResolvedLanguage language)
{
    // Below 1 MB/s the label switches to whole KB/s at 1024 to the MB: 0.5 becomes 512 KB/s. The
    // choice is made before rounding, so 0.9996 reads 1024 KB/s.
    if (megabytesPerSecond < 1)
        return QString::number(static_cast<long long>(std::round(megabytesPerSecond * 1024))) + QStringLiteral(" KB/s");
    return q(Formatters::decimal(megabytesPerSecond, 1, language)) + QStringLiteral(" MB/s");
}

QString readout(const TelemetryHistoryPoint& point, ResolvedLanguage language)
{
    return QStringLiteral("↓ ") + q(Formatters::decimal(point.netRxMBps, 2, language)) + QStringLiteral(" MB/s · ↑ ") +
           q(Formatters::decimal(point.netTxMBps, 2, language)) + QStringLiteral(" MB/s");
}

QString interfacesTitle(std::size_t count, ResolvedLanguage language)
{
    return pick(language, "Interfejsy sieciowe (", "Network Interfaces (") + QString::number(count) + QLatin1Char(')');
}

QString interfacesSubtitle(ResolvedLanguage language)
{
    return pick(language, "Adresy IP oraz bieżący ruch na każdym interfejsie", "IP addresses and live traffic per interface");
}

InterfaceTile interfaceTile(const NetworkInterfaceSnapshot& interface, ResolvedLanguage language)
{
    InterfaceTile tile;
    tile.name = OutsideText::plain(interface.displayName);
    tile.isUp = interface.isUp;
    tile.rates = QStringLiteral("↓ ") + q(Formatters::bytesPerSecond(interface.rxBytesPerSec, language)) +
                 QStringLiteral(" · ↑ ") + q(Formatters::bytesPerSecond(interface.txBytesPerSec, language));
    // An explicit text stands in for an empty list, so the address line is not left blank.
    if (interface.addresses.empty()) {
        tile.addresses = pick(language, "Brak przypisanego adresu IP", "No IP address assigned");
    } else {
        QStringList addresses;
        for (const std::string& address : interface.addresses)
            addresses << OutsideText::plain(address);
        tile.addresses = addresses.join(QStringLiteral(" · "));
    }
    tile.totals = pick(language, "Łącznie: ↓ ", "Total: ↓ ") + q(Formatters::bytes(interface.totalRxBytes, language)) +
                  QStringLiteral(" · ↑ ") + q(Formatters::bytes(interface.totalTxBytes, language));
    return tile;
}

QString containersTitle(std::size_t count, ResolvedLanguage language)
{
    return pick(language, "Kontenery Docker / OrbStack / Podman (", "Docker / OrbStack / Podman Containers (") +
           QString::number(count) + QLatin1Char(')');
}

QString containersSubtitle(ResolvedLanguage language)
{
    return pick(language, "Zarządzaj uruchomionymi kontenerami i mapowaniami portów bezpośrednio z gniazda runtime",
                "Manage running containers and port bindings directly via runtime socket");
}

// Compares the whole word without regard to ASCII case: \"Running\" counts, \"running (healthy)\"
// does not.
bool isRunning(std::string_view state) { return plain_text::lowercasedAscii(state) == "running"; }

QString publishedPorts(const ContainerInfo& container)
{
    QStringList ports;
    for (const ContainerPortMapping& mapping : container.ports) {
        // Ports without a public side are skipped and do not use up one of the four places.
        if (!mapping.publicPort)
            continue;
        ports << QLatin1Char(':') + QString::number(*mapping.publicPort);
        // Checked after adding, so the list stops at exactly four: with five published ports the
        // last is left out without a mark.
        if (ports.size() == 4)
            break;
    }
    return ports.join(QLatin1Char(' '));
}

QString refreshLabel(ResolvedLanguage language) { return pick(language, "Odśwież", "Refresh"); }

// Fixed identifiers, not display text: the value for all stays \"Wszystkie\" in English too, and
// segmentTitle() translates it. portProtocolFilter() reads a filter back by comparing with these
// spellings, so changing one makes the former string unreadable. The views point to literals and
// do not expire.
std::string_view rawValue(PortProtocolFilter filter)
{
    switch (filter) {
    case PortProtocolFilter::tcp:
        return "TCP";
    case PortProtocolFilter::udp:
        return "UDP";
    case PortProtocolFilter::all:
        break;
    }
    return "Wszystkie";
}

// The inverse of rawValue(). The match is exact, so \"TCP\" is found while \"tcp\" gives no value,
// as does other unknown text.
std::optional<PortProtocolFilter> portProtocolFilter(std::string_view raw)
{
    for (const PortProtocolFilter filter : allPortProtocolFilters) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QString segmentTitle(PortProtocolFilter filter, ResolvedLanguage language)
{
    if (filter == PortProtocolFilter::all)
        return pick(language, "Wszystkie", "All");
    return QString::fromUtf8(rawValue(filter).data(), static_cast<qsizetype>(rawValue(filter).size()));
}

// Prepares three forms of the typed text. For \" :3000 \" query is \":3000\", portQuery is
// \"3000\" and foldedQuery keeps the colon. Only one leading colon is dropped, and only for the
// number tests, so \"::1\" can still be found in a bind address.
PortQuery portQuery(std::string_view searchText)
{
    PortQuery made;
    made.query = std::string(plain_text::trimmed(searchText));
    made.portQuery = made.query.starts_with(':') ? made.query.substr(1) : made.query;
    made.foldedQuery = localized_text::caseFolded(made.query);
    return made;
}

bool passesProtocol(const ListeningPortEntry& entry, PortProtocolFilter filter)
{
    switch (filter) {
    case PortProtocolFilter::tcp:
        return entry.isTCP;
    case PortProtocolFilter::udp:
        // Whatever is not TCP counts as UDP, so each entry belongs to exactly one of the two
        // filters.
        return !entry.isTCP;
    case PortProtocolFilter::all:
        break;
    }
    return true;
}

// True if one of port, process name, PID or bind address contains the query. The name and address
// must already be case-folded by the caller, in the same way as foldedQuery, or letters that
// differ in case will not match.
bool matchesSearch(const PortQuery& query, const ListeningPortEntry& entry, std::string_view foldedName,
                   std::string_view foldedBind)
{
    if (query.query.empty())
        return true;
    const auto digitsContain = [&](long long value) {
        // A substring test on the decimal digits: \"300\" finds port 3000 as well as 8300. The PID
        // test uses the same colon-free text, so \":3000\" also finds PID 13000. A lone colon
        // leaves portQuery empty, which is found in each number, so it filters nothing out.
        return std::to_string(value).find(query.portQuery) != std::string::npos;
    };
    return digitsContain(entry.port) || foldedName.find(query.foldedQuery) != std::string_view::npos ||
           digitsContain(entry.pid) || foldedBind.find(query.foldedQuery) != std::string_view::npos;
}

// Keeps the order of ports and returns pointers into it, so the vector must outlive the result and
// must not be changed or resized meanwhile.
std::vector<const ListeningPortEntry*> filteredPorts(const std::vector<ListeningPortEntry>& ports,
                                                     PortProtocolFilter filter, std::string_view searchText)
{
    const PortQuery query = portQuery(searchText);
    std::vector<const ListeningPortEntry*> shown;
    for (const ListeningPortEntry& entry : ports) {
        // The protocol test and the empty-query test come first because folding two strings per
        // entry is the costly part. The folded strings are temporaries that last until the whole
        // condition is evaluated, long enough for the views taken by matchesSearch().
        if (passesProtocol(entry, filter) &&
            (query.query.empty() || matchesSearch(query, entry, localized_text::caseFolded(entry.processName),
                                                  localized_text::caseFolded(entry.bindAddress))))
            shown.push_back(&entry);
    }
    return shown;
}

QString portsTitle(std::size_t shown, ResolvedLanguage language)
{
    // The opening bracket is part of each text and the closing one is shared: 12 gives \"Otwarte
    // porty (Listening Ports · 12)\" or \"Open Listening Ports (12)\".
    return pick(language, "Otwarte porty (Listening Ports · ", "Open Listening Ports (") + QString::number(shown) +
           QLatin1Char(')');
}

QString portsSubtitle(ResolvedLanguage language)
{
    return pick(language, "Znajdź proces blokujący port (np. :3000, :5432, :8080) i zwolnij go jednym kliknięciem",
                "Find which process holds a port (e.g. :3000, :5432, :8080) and terminate it in one click");
}

QString searchPlaceholder(ResolvedLanguage language)
{
    return pick(language, "Szukaj portu (:3000), procesu (node, postgres) lub PID…",
                "Filter by port (:3000), process (node, postgres), or PID…");
}

QString noPorts(ResolvedLanguage language)
{
    return pick(language, "Brak pasujących otwartych portów.", "No matching listening ports found.");
}

QString columnTitle(PortColumn column, ResolvedLanguage language)
{
    switch (column) {
    case PortColumn::port:
        return QStringLiteral("Port");
    case PortColumn::protocol:
        return pick(language, "Protokół", "Proto");
    case PortColumn::bindAddress:
        return pick(language, "Adres bind", "Bind Address");
    case PortColumn::process:
        return pick(language, "Proces", "Process");
    case PortColumn::pid:
        return QStringLiteral("PID");
    case PortColumn::actions:
        break;
    }
    return pick(language, "Akcje", "Actions");
}

// Builds the row's display texts. Without a container containerName is not set here.
PortRow portRow(const ListeningPortEntry& entry, const std::optional<ContainerInfo>& container)
{
    PortRow row;
    row.port = QLatin1Char(':') + QString::number(entry.port);
    row.protocol = entry.isTCP ? QStringLiteral("TCP") : QStringLiteral("UDP");
    row.bindAddress = OutsideText::plain(entry.bindAddress);
    row.processName = OutsideText::plain(entry.processName);
    row.pid = QString::number(entry.pid);
    if (container)
        row.containerName = OutsideText::plain(container->name);
    // The check gets the entry's own process name, not the display text, so cleaning for display
    // cannot alter the outcome.
    row.likelyHttp = ProcessDeveloperContextCollector::isLikelyHttpPort(entry.port, entry.isTCP, entry.processName,
                                                                        container.has_value());
    return row;
}

QString browserToolTip(std::uint16_t port, ResolvedLanguage language)
{
    return pick(language, "Otwórz http://localhost:", "Open http://localhost:") + QString::number(port) +
           pick(language, " w przeglądarce", " in browser");
}

QString browserAccessibleName(std::uint16_t port, ResolvedLanguage language)
{
    return pick(language, "Otwórz port ", "Open port ") + QString::number(port) + pick(language, " w przeglądarce", " in browser");
}

QString curlToolTip(std::uint16_t port, ResolvedLanguage language)
{
    return pick(language, "Kopiuj curl -i http://localhost:", "Copy curl -i http://localhost:") + QString::number(port);
}

QString curlAccessibleName(std::uint16_t port, ResolvedLanguage language)
{
    return pick(language, "Kopiuj polecenie curl dla portu ", "Copy curl command for port ") + QString::number(port);
}

QString openInProcesses(ResolvedLanguage language) { return pick(language, "Otwórz w widoku Procesy", "Open in Processes"); }
QString endLabel(ResolvedLanguage language) { return pick(language, "Zakończ", "End"); }
QString forceQuitToolTip(ResolvedLanguage language)
{
    return pick(language, "Wymuś zakończenie (SIGKILL)", "Force Quit (SIGKILL)");
}

// The order here is the order of the items. A TCP entry gets five; a UDP entry gets three, since
// the browser and curl actions speak HTTP over TCP.
std::vector<MenuItem> contextMenu(const ListeningPortEntry& entry, ResolvedLanguage language)
{
    std::vector<MenuItem> items;
    if (entry.isTCP) {
        items.push_back({PortAction::openInBrowser, pick(language, "Otwórz w przeglądarce", "Open in Browser"),
                         QStringLiteral("safari")});
        items.push_back({PortAction::copyCurl, pick(language, "Kopiuj curl -i", "Copy curl -i"), QStringLiteral("terminal")});
    }
    // The last flag is true only when the two TCP items stand above this one.
    items.push_back({PortAction::openInProcesses, pick(language, "Otwórz w Procesach", "Open in Processes"),
                     QStringLiteral("info.circle"), false, entry.isTCP});
    items.push_back({PortAction::endTask, pick(language, "Zakończ zadanie", "End Task"), QStringLiteral("xmark.circle")});
    items.push_back({PortAction::forceQuit, pick(language, "Wymuś zakończenie", "Force Quit"),
                     QStringLiteral("exclamationmark.octagon"), true});
    return items;
}

QString alertTitle(bool force, ResolvedLanguage language)
{
    if (force)
        return pick(language, "Wymusić zakończenie procesu na porcie?", "Force quit process holding port?");
    return pick(language, "Zakończyć proces nasłuchujący na porcie?", "Terminate process listening on port?");
}

// Makes a process name fit to stand inside the alert's sentence, where a line break or a direction
// control could rearrange the text around it. Each such character becomes U+FFFD rather than
// vanishing, so the name shows that something was there.
QString alertProcessName(std::string_view name)
{
    // Invalid UTF-8 is repaired first, so the loop works on properly decoded text.
    QString text = QString::fromStdString(plain_text::repairedUTF8(name));
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Direction marks, embeddings, overrides and isolates are format characters in Unicode,
        // not controls, so the category test below does not catch them and they are listed by
        // code. U+202E, for example, makes the text after it run right to left.
        const bool bidi = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                          (u >= 0x2066 && u <= 0x2069);
        // Other_Control covers newline and tab. The line and paragraph separators U+2028 and
        // U+2029 have categories of their own and need naming. A name of \"a\", newline, \"b\"
        // keeps its three characters, the middle one replaced.
        if (bidi || c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029)
            c = QChar(0xFFFD);
    }
    return text;
}

// processName is inserted as given, so it has to be prepared for display before the call. Joining
// pieces instead of filling placeholders keeps a \"%1\" within a name as plain text.
QString alertMessage(const ListeningPortEntry& entry, const QString& processName, ResolvedLanguage language)
{
    const QString pid = QString::number(entry.pid);
    const QString protocol = entry.isTCP ? QStringLiteral("TCP") : QStringLiteral("UDP");
    const QString port = QString::number(entry.port);
    // Each language has its own full sentence because the word order differs: \"na porcie TCP
    // :3000\" against \"on TCP port :3000\".
    if (language == ResolvedLanguage::pl)
        return QStringLiteral("Proces ") + processName + QStringLiteral(" (PID ") + pid +
               QStringLiteral(") nasłuchuje na porcie ") + protocol + QStringLiteral(" :") + port + QLatin1Char('.');
    return QStringLiteral("Process ") + processName + QStringLiteral(" (PID ") + pid + QStringLiteral(") is listening on ") +
           protocol + QStringLiteral(" port :") + port + QLatin1Char('.');
}

QString alertConfirm(bool force, ResolvedLanguage language)
{
    if (force)
        return pick(language, "Wymuś zakończenie (SIGKILL)", "Force Quit (SIGKILL)");
    return pick(language, "Zakończ zadanie", "End Task");
}

QString alertCancel(ResolvedLanguage language) { return pick(language, "Anuluj", "Cancel"); }

}
