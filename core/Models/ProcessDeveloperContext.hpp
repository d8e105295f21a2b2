#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis {

// One environment variable; a sensitive one stays masked until the user reveals it.
struct ProcessEnvVar {
    std::string id;
    std::string key;
    std::string value;
    bool isSensitive = false;

    bool operator==(const ProcessEnvVar&) const = default;
};

// Where a process runs and how it was started.
struct ProcessDeveloperContext {
    std::int32_t pid = 0;
    std::string workingDirectory;
    std::optional<std::string> projectBadge;
    std::vector<std::string> arguments;
    std::string commandLine;
    std::vector<ProcessEnvVar> environment;

    bool operator==(const ProcessDeveloperContext&) const = default;
};

}
