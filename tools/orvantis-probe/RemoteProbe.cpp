#include "RemoteProbe.hpp"

#include "ProbeReport.hpp"

#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace orvantis::probe
{

namespace
{

using nlohmann::json;

constexpr const char* usage
    = "usage: orvantis-probe --remote [USER@]HOST [--port N] [--identity FILE] --json\n"
      "       ORVANTIS_SSH_PROGRAM overrides the ssh client (default /usr/bin/ssh)\n";

std::int64_t millis(Instant instant)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
}

template <typename T> json optionalJson(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

json tickJson(const TelemetryTickBundle& tick)
{
    json out = json::object();
    out["latencyMs"] = optionalJson(tick.latencyMs);
    out["totalThreads"] = optionalJson(tick.totalThreads);
    out["guiAppCount"] = optionalJson(tick.guiAppCount);
    out["cpu"] = nullptr;
    if (const auto& cpu = tick.cpu) {
        json cores = json::array();
        for (const auto& core : cpu->cores) {
            cores.push_back({ { "id", core.id }, { "userPercent", core.userPercent },
                { "systemPercent", core.systemPercent }, { "idlePercent", core.idlePercent } });
        }
        out["cpu"] = { { "timestamp", millis(cpu->timestamp) }, { "totalPercent", cpu->totalPercent },
            { "userPercent", cpu->userPercent }, { "systemPercent", cpu->systemPercent },
            { "idlePercent", cpu->idlePercent }, { "cores", cores },
            { "loadAverageOne", cpu->loadAverageOne }, { "loadAverageFive", cpu->loadAverageFive },
            { "loadAverageFifteen", cpu->loadAverageFifteen } };
    }
    out["memory"] = nullptr;
    if (const auto& m = tick.memory) {
        out["memory"] = { { "timestamp", millis(m->timestamp) }, { "totalBytes", m->totalBytes },
            { "usedBytes", m->usedBytes }, { "availableBytes", m->availableBytes },
            { "appMemoryBytes", m->appMemoryBytes }, { "wiredBytes", m->wiredBytes },
            { "compressedBytes", m->compressedBytes }, { "cachedFilesBytes", m->cachedFilesBytes },
            { "freeBytes", m->freeBytes }, { "activeBytes", m->activeBytes },
            { "inactiveBytes", m->inactiveBytes }, { "swapUsedBytes", m->swapUsedBytes },
            { "swapTotalBytes", m->swapTotalBytes }, { "pageinsDelta", m->pageinsDelta },
            { "pageoutsDelta", m->pageoutsDelta }, { "pressure", rawValue(m->pressure) } };
    }
    out["gpu"] = nullptr;
    if (const auto& g = tick.gpu) {
        out["gpu"] = { { "timestamp", millis(g->timestamp) }, { "modelName", g->modelName },
            { "coreCount", optionalJson(g->coreCount) },
            { "deviceUtilizationPercent", g->deviceUtilizationPercent },
            { "rendererUtilizationPercent", g->rendererUtilizationPercent },
            { "tilerUtilizationPercent", g->tilerUtilizationPercent } };
    }
    out["disk"] = nullptr;
    if (const auto& d = tick.disk) {
        out["disk"] = { { "timestamp", millis(d->timestamp) }, { "readBytesPerSec", d->readBytesPerSec },
            { "writeBytesPerSec", d->writeBytesPerSec }, { "readIOPS", d->readIOPS },
            { "writeIOPS", d->writeIOPS } };
    }
    out["volumes"] = nullptr;
    if (const auto& volumes = tick.volumes) {
        out["volumes"] = json::array();
        for (const auto& v : *volumes) {
            out["volumes"].push_back({ { "id", v.id }, { "name", v.name }, { "mountPath", v.mountPath },
                { "totalBytes", v.totalBytes }, { "availableBytes", v.availableBytes },
                { "purgeableCapacityBytes", v.purgeableCapacityBytes }, { "isInternal", v.isInternal } });
        }
    }
    out["network"] = nullptr;
    if (const auto& n = tick.network) {
        json interfaces = json::array();
        for (const auto& i : n->interfaces) {
            interfaces.push_back({ { "id", i.id }, { "displayName", i.displayName },
                { "addresses", i.addresses }, { "isUp", i.isUp }, { "rxBytesPerSec", i.rxBytesPerSec },
                { "txBytesPerSec", i.txBytesPerSec } });
        }
        out["network"] = { { "timestamp", millis(n->timestamp) }, { "rxBytesPerSec", n->rxBytesPerSec },
            { "txBytesPerSec", n->txBytesPerSec }, { "interfaces", interfaces } };
    }
    out["ports"] = nullptr;
    if (const auto& ports = tick.ports) {
        out["ports"] = json::array();
        for (const auto& p : *ports) {
            out["ports"].push_back({ { "id", p.id }, { "pid", p.pid }, { "port", p.port },
                { "isTCP", p.isTCP }, { "isIPv6", p.isIPv6 }, { "bindAddress", p.bindAddress },
                { "processName", p.processName }, { "executablePath", p.executablePath } });
        }
    }
    out["thermal"] = nullptr;
    if (const auto& t = tick.thermal) {
        json sensors = json::array();
        for (const auto& s : t->sensors) {
            sensors.push_back({ { "id", s.id }, { "label", s.label }, { "category", rawValue(s.category) },
                { "celsius", s.celsius } });
        }
        out["thermal"]
            = { { "timestamp", millis(t->timestamp) }, { "thermalState", static_cast<int>(t->thermalState) },
                  { "cpuMaxCelsius", optionalJson(t->cpuMaxCelsius) },
                  { "cpuAverageCelsius", optionalJson(t->cpuAverageCelsius) }, { "sensors", sensors } };
    }
    out["processes"] = nullptr;
    if (const auto& processes = tick.processes) {
        out["processes"] = json::array();
        for (const auto& p : *processes) {
            out["processes"].push_back({ { "pid", p.pid }, { "ppid", p.ppid }, { "uid", p.uid },
                { "name", p.name }, { "executablePath", p.executablePath }, { "userName", p.userName },
                { "status", rawValue(p.status) }, { "cpuPercentRaw", p.cpuPercentRaw },
                { "cpuPercentNormalized", p.cpuPercentNormalized }, { "memoryBytes", p.memoryBytes },
                { "virtualMemoryBytes", p.virtualMemoryBytes }, { "threadCount", p.threadCount } });
        }
    }
    return out;
}

}

int runRemote(int argc, char** argv)
{
    RemoteHostConfig config;
    config.id = UUID::random();
    bool asJson = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--json") {
            asJson = true;
        } else if (argument == "--port" && hasValue) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), config.port);
            if (error != std::errc {} || end != text.data() + text.size()) {
                std::fprintf(stderr, "orvantis-probe: --port needs a number\n%s", usage);
                return 2;
            }
        } else if (argument == "--identity" && hasValue) {
            config.identityFilePath = argv[++i];
        } else if (config.host.empty() && !argument.starts_with("--")) {
            const auto at = argument.rfind('@');
            config.user = at == std::string_view::npos ? "" : std::string(argument.substr(0, at));
            config.host = std::string(at == std::string_view::npos ? argument : argument.substr(at + 1));
        } else {
            std::fprintf(stderr, "orvantis-probe: unexpected argument \"%s\"\n%s", argv[i], usage);
            return 2;
        }
    }
    if (config.host.empty() || !asJson) {
        std::fputs(usage, stderr);
        return 2;
    }
    config.displayName = config.host;
    SSHBackendOptions options;
    if (const char* program = std::getenv("ORVANTIS_SSH_PROGRAM"); program && *program) {
        options.sshProgram = program;
    }
    SSHRemoteTelemetryBackend backend(config, std::nullopt, options);
    try {
        const auto [hardware, profile] = backend.connect({});
        const auto tick = backend.nextSample(true, true, true, {});
        backend.disconnect();
        auto report = reportJson(hardware, profile, std::chrono::system_clock::now());
        const json out = { { "hardware", report["hardware"] }, { "profile", report["profile"] },
            { "tick", tickJson(tick) } };
        std::fputs((out.dump(2) + "\n").c_str(), stdout);
        return 0;
    } catch (const std::exception& error) {
        backend.disconnect();
        std::fprintf(stderr, "orvantis-probe: %s\n", error.what());
        return 1;
    }
}

}
