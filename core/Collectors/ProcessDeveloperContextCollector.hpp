#pragma once

#include "core/Models/Instant.hpp"
#include "core/Models/ProcessDeveloperContext.hpp"
#include "core/Platform/ProcessArgsReader.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvantis {

// Reads a process's working directory, arguments and environment, with a small cache keyed by
// pid and start time.
class ProcessDeveloperContextCollector {
public:
    static constexpr std::size_t maxCacheEntries = 64;
    static constexpr double cacheTTLSeconds = 15.0;

    using Clock = std::function<Instant()>;

    // The collector the program uses, reading this machine.
    static ProcessDeveloperContextCollector& shared();

    ProcessDeveloperContextCollector(std::unique_ptr<ProcessArgsReader> reader, std::string homeDirectory,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    // Absent for a pid below 1; otherwise a context whose fields may be empty.
    std::optional<ProcessDeveloperContext> collect(std::int32_t pid, std::string_view processName,
        std::optional<Instant> startTime);

    struct ArgumentsAndEnvironment {
        std::vector<std::string> arguments;
        std::vector<ProcessEnvVar> environment;
    };
    static ArgumentsAndEnvironment parseProcArgs2Buffer(std::span<const std::uint8_t> buffer);
    static bool isSensitiveEnvKey(std::string_view key);
    static std::optional<std::string> extractProjectBadge(std::string_view processName,
        std::string_view workingDirectory, std::string_view homeDirectory);
    // The "@CWD:", "@ARG:" and "@ENV:" lines a remote host prints for one process.
    static ProcessDeveloperContext parseLinuxProcOutput(const std::vector<std::string>& lines, std::int32_t pid,
        std::string_view processName);
    static bool isLikelyHttpPort(std::uint16_t port, bool isTCP, std::string_view processName,
        bool hasMatchedContainer);

private:
    struct CacheEntry {
        ProcessDeveloperContext context;
        std::optional<std::int64_t> startTimeEpoch;
        Instant fetchedAt;
    };

    std::unique_ptr<ProcessArgsReader> reader_;
    std::string homeDirectory_;
    Clock clock_;
    std::mutex lock_;
    std::unordered_map<std::int32_t, CacheEntry> cache_;
};

}
