#include "ProbeReport.hpp"
#include "RemoteProbe.hpp"
#include "SampleReport.hpp"

#include "core/Remote/LocalMacTelemetryBackend.hpp"

#include <chrono>
#include <cstdio>
#include <string_view>

// Prints what Orvantis detects on this machine: readable in both languages, or --json for scripts.
int main(int argc, char** argv)
{
    using namespace orvantis;
    if (argc > 1 && std::string_view(argv[1]) == "--remote") {
        return probe::runRemote(argc, argv);
    }
    bool asJson = false;
    bool oneSample = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            asJson = true;
        } else if (argument == "--sample") {
            oneSample = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs("usage: orvantis-probe [--sample] [--json]\n", stdout);
            return 0;
        } else {
            std::fprintf(
                stderr, "orvantis-probe: unknown argument \"%s\"\nusage: orvantis-probe [--sample] [--json]\n", argv[i]);
            return 2;
        }
    }
    const auto hardware = HardwareInfo::detect();
    if (oneSample) {
        // One full tick bundle (processes, ports and slow metrics), always as JSON; process names
        // that are not UTF-8 are written with replacement characters.
        LocalMacTelemetryBackend backend(hardware);
        backend.connect({});
        const auto bundle = backend.nextSample(true, true, true, {});
        const auto text = probe::sampleJson(bundle).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs((text + "\n").c_str(), stdout);
        return 0;
    }
    const auto profile = SystemProfile::collect();
    const auto now = std::chrono::system_clock::now();
    if (asJson) {
        std::fputs((probe::reportJson(hardware, profile, now).dump(2) + "\n").c_str(), stdout);
        return 0;
    }
    std::fputs(probe::reportText(hardware, profile, now, ResolvedLanguage::pl).c_str(), stdout);
    std::fputs("\n", stdout);
    std::fputs(probe::reportText(hardware, profile, now, ResolvedLanguage::en).c_str(), stdout);
    return 0;
}
