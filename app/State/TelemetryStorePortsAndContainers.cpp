/*
 * Controls containers, links listening ports to containers, processes and web addresses, refreshes
 * disk and port readings, and shows files in the file manager. Blocking work runs in the
 * background with copies of what it needs, and its result is posted to the store. Container
 * results are dropped when the session generation has changed, while disk results are checked
 * against the host shown on arrival. The disk and port collectors run for this machine only; for a
 * remote host, a port refresh just raises a flag.
 */
#include "app/State/BackgroundThreads.hpp"
#include "app/State/PortLinks.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Collectors/DiskMetricsCollector.hpp"
#include "core/Collectors/ListeningPortsCollector.hpp"
#include "core/Collectors/ThermalSensorsCollector.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

#include <fmt/format.h>

#include <pwd.h>
#include <unistd.h>

namespace orvantis {

namespace {

std::string loginName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked. The
    // name points into the local buffer and is copied into the returned string before the buffer
    // goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return {};
}

}

void TelemetryStore::controlContainer(const ContainerInfo& container, const std::string& action)
{
    if (!activeBackend_) {
        return;
    }
    // Everything except "stop" is sent as "restart", so the backend and the banner below deal with
    // just these two words.
    const std::string normalized = action == "stop" ? "stop" : "restart";
    const std::int64_t generation = sessionGeneration_;
    runInBackground([backend = activeBackend_, link = link_, container, normalized, generation](std::stop_token) {
        ProcessActionResult result = backend->controlContainer(container.id, container.socketPath, normalized);
        link->post([container, normalized, generation, result = std::move(result)](TelemetryStore& store) {
            // After a host switch or a stop, neither the error nor the success is shown, because
            // it belongs to a session the user has left.
            if (store.sessionGeneration_ != generation) {
                return;
            }
            if (!result) {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
                return;
            }
            const bool pl = store.lang() == ResolvedLanguage::pl;
            store.showTerminationBanner(normalized == "stop"
                    ? fmt::format("{} {}.", pl ? "Zatrzymano kontener" : "Stopped container", container.name)
                    : fmt::format("{} {}.", pl ? "Zrestartowano kontener" : "Restarted container", container.name),
                true, std::nullopt);
            // Stopping or restarting a container changes its state and its published ports, so
            // both lists are read again.
            store.refreshContainers();
            store.refreshListeningPorts();
        });
    });
}

std::optional<ContainerInfo> TelemetryStore::container(const ListeningPortEntry& port) const
{
    for (const ContainerInfo& candidate : containers_) {
        for (const ContainerPortMapping& mapping : candidate.ports) {
            // Compares the port published on the host, not the one inside the container: a mapping
            // of 8080 to 80 matches a listening port 8080. Mappings without a public port are
            // passed over, and the first match wins.
            if (mapping.publicPort && *mapping.publicPort == port.port) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

ProcessEntry TelemetryStore::processEntry(const ListeningPortEntry& port) const
{
    // The sampled entry is preferred. Without one, an entry is put together from what the port
    // knows, with the user of this program as owner, parent 1 and one thread filled in, so callers
    // get an entry in either case.
    if (const auto found = processByPID_.find(port.pid); found != processByPID_.end()) {
        return found->second;
    }
    ProcessEntry entry;
    entry.pid = port.pid;
    entry.ppid = 1;
    entry.uid = currentUID_;
    entry.name = port.processName;
    entry.executablePath = port.executablePath;
    entry.isGUIApp = port.isGUIApp;
    entry.userName = loginName();
    entry.status = ProcessStatus::running;
    entry.threadCount = 1;
    return entry;
}

void TelemetryStore::openPortInBrowser(const ListeningPortEntry& port)
{
    // A browser needs a TCP connection, so other ports are ignored without a message.
    if (!port.isTCP) {
        return;
    }
    const std::optional<RemoteHostConfig> remote = activeRemoteHost();
    const std::string text
        = fmt::format("http://{}:{}", browserHost(port, remote ? std::optional(remote->host) : std::nullopt), port.port);
    // Strict parsing leaves a malformed address invalid, where the tolerant mode would try to
    // repair it into something else.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // Only a well-formed http address reaches the browser; a host name that breaks it is dropped.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        return;
    }
    // The openURL callback, when set, takes the place of the desktop's own handler.
    if (openURL) {
        openURL(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void TelemetryStore::copyCurlCommand(const ListeningPortEntry& port)
{
    const std::optional<RemoteHostConfig> remote = activeRemoteHost();
    const std::string command = curlCommand(port.port, remote ? std::optional(remote->host) : std::nullopt);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromStdString(command));
    }
    showTerminationBanner(
        fmt::format("{}{}", lang() == ResolvedLanguage::pl ? "Skopiowano polecenie: " : "Copied command: ", command),
        true, std::nullopt);
}

void TelemetryStore::refreshDiskAndSMART()
{
    if (activeRemoteHostID_) {
        return;
    }
    runInBackground([link = link_](std::stop_token) {
        std::vector<VolumeInfo> volumes = DiskMetricsCollector::collectVolumes();
        std::optional<NVMeSMARTInfo> smart = DiskMetricsCollector::collectNVMeSMART();
        // The SMART data is read first because its drive temperature goes into the thermal sample.
        // Without it the sensors are sampled with no such value.
        ThermalSnapshot thermal
            = ThermalSensorsCollector::sample(smart ? std::optional(smart->temperatureCelsius) : std::nullopt);
        link->post([volumes = std::move(volumes), smart = std::move(smart), thermal = std::move(thermal)](
                       TelemetryStore& store) {
            // Set before the host check, because the local thermal state is about this machine
            // whichever host is shown.
            store.setLocalThermal(thermal);
            // Another host shown by now: its own readings stay.
            if (!store.activeRemoteHostID_) {
                store.setVolumes(volumes);
                store.setNvmeSMART(smart);
                store.setCurrentThermal(thermal);
            }
        });
    });
}

void TelemetryStore::refreshListeningPorts()
{
    refreshContainers();
    // The collector below reads the machine it runs on. For a remote host the flag asks for fresh
    // ports instead, and the old list stays until they come.
    if (activeRemoteHostID_) {
        needsImmediatePortsRefresh_ = true;
        return;
    }
    // The process table is captured as a copy, so the thread can match owners while the main
    // thread goes on changing the original.
    runInBackground([link = link_, byPID = processByPID_](std::stop_token) {
        std::unordered_map<std::int32_t, ProcessEntry> owners(byPID.begin(), byPID.end());
        std::vector<ListeningPortEntry> ports = ListeningPortsCollector::collect(owners);
        link->post([ports = std::move(ports)](TelemetryStore& store) { store.setListeningPorts(ports); });
    });
}

void TelemetryStore::revealInFinder(const ProcessEntry& entry)
{
    if (entry.executablePath.empty()) {
        return;
    }
    revealInFileManager(entry.executablePath);
}

void TelemetryStore::revealInFileManager(const std::filesystem::path& path)
{
    if (path.empty()) {
        return;
    }
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    // ShowItems opens the containing folder with the file selected. It takes a list of file URIs
    // and a startup ID, so both arguments are sent to match its signature.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { file.toString() } << QString();
    // Never waited for: starting a file manager on demand can take seconds. Only an error answer (no file
    // manager at all) opens the folder that holds the file instead, so the user never gets both.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The fallback folder is worked out now and captured: for /usr/bin/env it is /usr/bin.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* finished) {
        // Deleted later rather than at once, because the watcher is still emitting the signal that
        // called this lambda.
        finished->deleteLater();
        if (!finished->isError()) {
            return;
        }
        if (openURL) {
            openURL(folder);
        } else {
            QDesktopServices::openUrl(folder);
        }
    });
}

}
