/*
 * Parses the command line, then takes one of four paths: remote probing, a recording of several
 * samples, a single sample, or the plain hardware and profile report. Remote mode leaves before
 * the options are parsed; the other three share one hardware detection, and recording wins over a
 * single sample if both are asked for. Results go to stdout and complaints to stderr, so piped
 * JSON is not mixed with messages; bad usage exits with 2.
 */
#include "ProbeReport.hpp"
#include "RemoteProbe.hpp"
#include "SampleReport.hpp"

#include "core/Remote/LocalMacTelemetryBackend.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

// Prints what Orvantis detects on this machine: readable in both languages, or --json for scripts.
int main(int argc, char** argv)
{
    using namespace orvantis;
    // Recognised only as the first argument; after another option, the loop below rejects it as
    // unknown.
    if (argc > 1 && std::string_view(argv[1]) == "--remote") {
        return probe::runRemote(argc, argv);
    }
    constexpr const char* usage = "usage: orvantis-probe [--sample] [--record N] [--json]\n";
    bool asJson = false;
    bool oneSample = false;
    int recordCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            asJson = true;
        } else if (argument == "--sample") {
            oneSample = true;
        } else if (argument == "--record" && i + 1 < argc) {
            // Advancing i consumes the count, so the loop does not read it as an option. A
            // trailing --record with no value fails the bounds test and ends up as an unknown
            // argument.
            const std::string_view count = argv[++i];
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), recordCount);
            // The end check rejects trailing characters: "10x" parses as 10 but stops at the x.
            if (error != std::errc {} || end != count.data() + count.size() || recordCount < 1 || recordCount > 3600) {
                std::fprintf(stderr, "orvantis-probe: --record needs a count from 1 to 3600\n%s", usage);
                return 2;
            }
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "orvantis-probe: unknown argument \"%s\"\n%s", argv[i], usage);
            return 2;
        }
    }
    const auto hardware = HardwareInfo::detect();
    // Zero means --record was not given, since parsing accepts nothing below 1. Checking --json
    // here rather than in the loop lets the two options come in either order.
    if (recordCount > 0) {
        if (!asJson) {
            std::fprintf(stderr, "orvantis-probe: --record writes JSON only; add --json\n%s", usage);
            return 2;
        }
        // The machine's description and N full samples one second apart, for replaying in tests.
        LocalMacTelemetryBackend backend(hardware);
        const auto [connected, profile] = backend.connect({});
        auto report = probe::reportJson(connected, profile, std::chrono::system_clock::now());
        nlohmann::json samples = nlohmann::json::array();
        for (int i = 0; i < recordCount; ++i) {
            // The wait also precedes the first sample, so a count of 3 takes at least three
            // seconds.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            samples.push_back(probe::sampleJson(backend.nextSample(true, true, true, {})));
        }
        backend.disconnect();
        const nlohmann::json out
            = { { "hardware", report["hardware"] }, { "profile", report["profile"] }, { "samples", samples } };
        // Indent -1 puts the whole recording on one line; the replace handler keeps invalid UTF-8
        // from making dump throw.
        const auto text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs((text + "\n").c_str(), stdout);
        return 0;
    }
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
    // Taken once so that both language versions describe the same moment.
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
