/*
 * Supplies the default answers for sources without developer context or containers, plus two
 * helpers for connecting and for showing errors. The connection test turns exceptions from
 * connect() into a returned value, which describeError can later turn into text.
 */
#include "core/Remote/TelemetryBackend.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace orvantis {

std::optional<ProcessDeveloperContext> TelemetryBackend::fetchDeveloperContext(
    std::int32_t, const std::string&, std::optional<Instant>)
{
    return std::nullopt;
}

std::vector<ContainerInfo> TelemetryBackend::fetchContainers()
{
    return {};
}

ProcessActionResult TelemetryBackend::controlContainer(const std::string&, const std::string&, const std::string&)
{
    return std::unexpected(ProcessActionError::systemError(-1, "Not supported"));
}

ConnectionTestResult testBackendConnection(TelemetryBackend& backend, std::stop_token stop)
{
    const auto started = std::chrono::steady_clock::now();
    try {
        const auto [hardware, profile] = backend.connect(stop);
        // Taken before disconnect(), so the time to close the session is not counted.
        const auto elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        backend.disconnect();
        return ConnectionTestSummary {
            fmt::format(
                "{} \u00b7 {} \u00b7 {}C", profile.computerName, profile.osVersion, hardware.logicalCores),
            std::max<std::int64_t>(1, elapsed.count()),
        };
    } catch (...) {
        // Disconnects after a failed connect as well; the exception is still being handled here,
        // so current_exception() returns connect()'s error.
        backend.disconnect();
        return std::unexpected(std::current_exception());
    }
}

std::string describeError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

}
