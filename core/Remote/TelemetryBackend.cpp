#include "core/Remote/TelemetryBackend.hpp"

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

}
