/*
 * Reads the command line, opens one ssh session through the backend, takes a single sample and
 * prints everything as one JSON object. The backend must connect before it can sample, and it is
 * disconnected on both the success and the failure path. Results go to stdout and messages to
 * stderr, so the output can be piped to a parser. Exit code 2 means a bad command line and 1 a
 * failed session.
 */
#include "RemoteProbe.hpp"

#include "ProbeReport.hpp"
#include "SampleReport.hpp"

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

}

int runRemote(int argc, char** argv)
{
    RemoteHostConfig config;
    config.id = UUID::random();
    bool asJson = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option at the very end has no value, so it falls through to the "unexpected argument"
        // branch.
        const bool hasValue = i + 1 < argc;
        if (argument == "--json") {
            asJson = true;
        } else if (argument == "--port" && hasValue) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), config.port);
            // Checking the end position rejects "22x", which from_chars would otherwise read as
            // 22; a number too large for the port's type sets the error.
            if (error != std::errc {} || end != text.data() + text.size()) {
                std::fprintf(stderr, "orvantis-probe: --port needs a number\n%s", usage);
                return 2;
            }
        } else if (argument == "--identity" && hasValue) {
            config.identityFilePath = argv[++i];
        } else if (config.host.empty() && !argument.starts_with("--")) {
            // Splitting at the last @ lets the user part contain one: "a@b@host" gives user "a@b"
            // and host "host". With no @ the user stays empty.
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
    // A variable that is set but empty counts as unset, which keeps the default program.
    if (const char* program = std::getenv("ORVANTIS_SSH_PROGRAM"); program && *program) {
        options.sshProgram = program;
    }
    SSHRemoteTelemetryBackend backend(config, std::nullopt, options);
    try {
        const auto [hardware, profile] = backend.connect({});
        const auto tick = backend.nextSample(true, true, true, {});
        backend.disconnect();
        // reportJson also returns formatter samples; only its hardware and profile parts are
        // copied to the output.
        auto report = reportJson(hardware, profile, std::chrono::system_clock::now());
        const json out = { { "hardware", report["hardware"] }, { "profile", report["profile"] },
            { "tick", sampleJson(tick) } };
        std::fputs((out.dump(2) + "\n").c_str(), stdout);
        return 0;
    } catch (const std::exception& error) {
        // This may be a second disconnect, since building or dumping the JSON can throw after the
        // first, for example on text that is not valid UTF-8.
        backend.disconnect();
        std::fprintf(stderr, "orvantis-probe: %s\n", error.what());
        return 1;
    }
}

}
