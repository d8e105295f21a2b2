/*
 * Gathers what a developer looks for in one process: its working directory, arguments,
 * environment, a one-line command and a project badge. For a local pid, collect() tries the cache,
 * then asks the reader, parses the raw buffer, works out the badge and stores the result. Output
 * from a remote host goes through parseLinuxProcOutput() instead, which shares the environment,
 * joining and badge helpers but not the cache. The cache is the changing state here, and lock_
 * covers its lookup and its update, not the read between them. The HTTP port guess stands apart
 * and uses none of that state.
 */
#include "core/Collectors/ProcessDeveloperContextCollector.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"
#include "core/Platform/HomeDirectory.hpp"
#include "core/Platform/linux/LinuxProcessArgsReader.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace orvantis {

namespace {

// Searched for anywhere in the upper-cased key, so entries must be upper case. Longer words match
// too: KEYBOARD_LAYOUT counts as sensitive through KEY.
constexpr std::array<std::string_view, 12> sensitiveEnvTokens { "KEY", "SECRET", "TOKEN", "PASS", "PWD", "CONN",
    "AUTH", "BEARER", "PRIVATE", "CERT", "SIGNATURE", "API_" };

constexpr std::array<std::string_view, 22> devRuntimeNames { "node", "bun", "deno", "python", "python3", "dotnet",
    "java", "go", "cargo", "ruby", "php", "uvicorn", "gunicorn", "vite", "next", "tsx", "ts-node", "rails", "swift",
    "npm", "pnpm", "yarn" };

// These ports are refused before the container and process name can speak for them.
constexpr std::array<std::uint16_t, 9> nonHttpPorts { 22, 53, 1433, 3306, 5037, 5432, 5672, 6379, 27017 };

// Both ends belong to the range.
struct PortRange {
    std::uint16_t first;
    std::uint16_t last;
};
constexpr std::array<PortRange, 17> commonWebPorts { { { 80, 80 }, { 443, 443 }, { 3000, 3010 }, { 4000, 4010 },
    { 4200, 4200 }, { 4321, 4321 }, { 5000, 5010 }, { 5173, 5180 }, { 5500, 5500 }, { 6006, 6006 }, { 8000, 8010 },
    { 8080, 8099 }, { 8443, 8443 }, { 8888, 8888 }, { 9000, 9000 }, { 9090, 9090 }, { 9200, 9200 } } };

constexpr std::array<std::string_view, 22> nonHttpProcessKeywords { "controlcenter", "centrum sterowania",
    "rapportd", "adb", "spotify", "discord", "logipluginservice", "logi options", "google drive", "sharingd",
    "identityservicesd", "bluetoothd", "airplay", "jetbrains.vscode.backend", "antigravity", "agy", "postgres",
    "mysqld", "mariadbd", "redis-server", "mongod", "sshd" };

// Substrings of the lower-cased name, consulted last. Keep the array size equal to the list: a
// spare slot would be an empty word, which containsAny finds in every text.
constexpr std::array<std::string_view, 23> webProcessKeywords { "nginx", "caddy", "httpd", "apache", "traefik",
    "envoy", "node", "bun", "deno", "python", "uvicorn", "gunicorn", "dotnet", "java", "go", "ruby", "php", "vite",
    "next", "rails", "hugo", "docker", "orbstack" };

// The result is a view into the caller's text. "/srv/app/" becomes "/srv/app", and "/" becomes
// empty.
std::string_view withoutOneTrailingSlash(std::string_view path)
{
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    return path;
}

bool containsAny(std::string_view text, std::span<const std::string_view> words)
{
    return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// Adds one key=value string unless it has no "=", an empty key, or a key seen before.
void addEnvironmentString(std::string_view text, std::vector<ProcessEnvVar>& environment,
    std::unordered_set<std::string>& seenKeys)
{
    // The first "=" splits the text, so a value may hold more of them: "OPTS=a=b" gives the key
    // OPTS and the value "a=b".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return;
    }
    // Duplicates are judged on the repaired key, the same text that is stored; the first one wins.
    std::string key = plain_text::repairedUTF8(text.substr(0, equals));
    if (!seenKeys.insert(key).second) {
        return;
    }
    const bool sensitive = ProcessDeveloperContextCollector::isSensitiveEnvKey(key);
    environment.push_back(
        ProcessEnvVar { key, key, plain_text::repairedUTF8(text.substr(equals + 1)), sensitive });
}

void sortEnvironment(std::vector<ProcessEnvVar>& environment)
{
    // A stable sort leaves keys that differ only in case, such as Path and PATH, in the order they
    // were read.
    std::ranges::stable_sort(environment, [](const ProcessEnvVar& a, const ProcessEnvVar& b) {
        return localized_text::compareCaseInsensitive(a.key, b.key) < 0;
    });
}

// Arguments are joined without quoting, so "a b" and "c" give "a b c" and the line cannot be split
// back into its arguments.
std::string joinedArguments(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& argument : arguments) {
        // Compares addresses, not text: a later argument equal to the first one still gets its
        // space.
        if (&argument != &arguments.front()) {
            line += ' ';
        }
        line += argument;
    }
    return line;
}

// Whole seconds make the cache check tolerant: starts at 12.2 s and 12.9 s both give 12 and count
// as the same process.
std::optional<std::int64_t> epochSeconds(std::optional<Instant> instant)
{
    if (!instant) {
        return std::nullopt;
    }
    // duration_cast truncates toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(instant->time_since_epoch()).count();
}

}

ProcessDeveloperContextCollector& ProcessDeveloperContextCollector::shared()
{
    // Built once, at the first call, even when several threads arrive together. The home directory
    // is read at that moment and kept.
    static ProcessDeveloperContextCollector collector(
        std::make_unique<LinuxProcessArgsReader>(), currentHomeDirectory());
    return collector;
}

ProcessDeveloperContextCollector::ProcessDeveloperContextCollector(
    std::unique_ptr<ProcessArgsReader> reader, std::string homeDirectory, Clock clock)
    : reader_(std::move(reader))
    , homeDirectory_(std::move(homeDirectory))
    , clock_(std::move(clock))
{
}

// A hit needs the same pid, the same start second and an age under 15 seconds. The name is not
// part of that check, so a hit returns the badge worked out from the earlier call's name.
std::optional<ProcessDeveloperContext> ProcessDeveloperContextCollector::collect(
    std::int32_t pid, std::string_view processName, std::optional<Instant> startTime)
{
    if (pid < 1) {
        return std::nullopt;
    }
    const auto keyStart = epochSeconds(startTime);
    // Taken before the read, so the time spent reading counts towards the entry's age.
    const Instant now = clock_();
    {
        // The lock ends with this block, so a slow read does not hold up other callers. Two
        // threads that miss on the same pid both read it, and the later one to store wins.
        std::lock_guard guard(lock_);
        if (const auto cached = cache_.find(pid); cached != cache_.end()) {
            const std::chrono::duration<double> age = now - cached->second.fetchedAt;
            // Two unknown start times compare equal, so an entry stored without one serves only
            // calls without one.
            if (cached->second.startTimeEpoch == keyStart && age.count() < cacheTTLSeconds) {
                return cached->second.context;
            }
        }
    }

    ProcessDeveloperContext context;
    context.pid = pid;
    context.workingDirectory = plain_text::repairedUTF8(reader_->workingDirectory(pid));
    const auto buffer = reader_->argumentsAndEnvironment(pid);
    auto parsed = parseProcArgs2Buffer(buffer);
    context.arguments = std::move(parsed.arguments);
    context.environment = std::move(parsed.environment);
    context.commandLine = joinedArguments(context.arguments);
    context.projectBadge = extractProjectBadge(processName, context.workingDirectory, homeDirectory_);

    std::lock_guard guard(lock_);
    // Making room first keeps the map at 64 entries or fewer after the store. The map cannot be
    // empty here, so min_element gives an entry that can be erased.
    if (cache_.size() >= maxCacheEntries) {
        const auto oldest = std::ranges::min_element(
            cache_, [](const auto& a, const auto& b) { return a.second.fetchedAt < b.second.fetchedAt; });
        cache_.erase(oldest);
    }
    cache_[pid] = CacheEntry { context, keyStart, now };
    return context;
}

// Expects a four-byte argument count, one string that is skipped, zero padding, the arguments,
// then the environment. A count of 2 followed by "/bin/sh", "sh", "-c" and "A=1" gives the
// arguments "sh" and "-c" and the variable A.
ProcessDeveloperContextCollector::ArgumentsAndEnvironment ProcessDeveloperContextCollector::parseProcArgs2Buffer(
    std::span<const std::uint8_t> buffer)
{
    ArgumentsAndEnvironment result;
    if (buffer.size() < 4) {
        return result;
    }
    // Built byte by byte, lowest first, so neither alignment nor the machine's byte order matters:
    // 2, 1, 0, 0 gives 258.
    const auto argc = static_cast<std::int32_t>(static_cast<std::uint32_t>(buffer[0])
        | static_cast<std::uint32_t>(buffer[1]) << 8 | static_cast<std::uint32_t>(buffer[2]) << 16
        | static_cast<std::uint32_t>(buffer[3]) << 24);
    if (argc < 0) {
        return result;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    std::size_t i = 4;
    while (i < bytes.size() && bytes[i] != '\0') {
        ++i;
    }
    // Padding left in place would be read as empty arguments and use up the count.
    while (i < bytes.size() && bytes[i] == '\0') {
        ++i;
    }
    // Call this only while i is inside the buffer, because substr throws for a start past the end.
    // A last string without a terminator runs to the buffer's end, and i then lands beyond it,
    // which stops both loops.
    auto nextString = [&]() {
        const auto end = std::min(bytes.find('\0', i), bytes.size());
        const auto piece = bytes.substr(i, end - i);
        i = end + 1;
        return piece;
    };
    // Empty arguments count and keep their place. A count larger than the strings present stops at
    // the end of the buffer.
    for (std::int32_t n = 0; n < argc && i < bytes.size(); ++n) {
        result.arguments.push_back(plain_text::repairedUTF8(nextString()));
    }
    std::unordered_set<std::string> seenKeys;
    while (i < bytes.size()) {
        const auto piece = nextString();
        if (!piece.empty()) {
            addEnvironmentString(piece, result.environment, seenKeys);
        }
    }
    sortEnvironment(result.environment);
    return result;
}

bool ProcessDeveloperContextCollector::isSensitiveEnvKey(std::string_view key)
{
    const std::string upper = localized_text::upperCased(key);
    // Both names contain the token PWD but hold directories. The exemption needs the full name, so
    // DB_PWD stays sensitive.
    if (upper == "PWD" || upper == "OLDPWD") {
        return false;
    }
    return containsAny(upper, sensitiveEnvTokens);
}

// Names the project after the last part of the working directory, for known runtimes only: "node"
// in "/home/u/shop/" gives "shop", while the home directory itself gives nothing.
std::optional<std::string> ProcessDeveloperContextCollector::extractProjectBadge(
    std::string_view processName, std::string_view workingDirectory, std::string_view homeDirectory)
{
    std::string_view directory = plain_text::trimmed(workingDirectory);
    if (directory.empty() || directory == "/" || directory == "/tmp" || directory == "/var") {
        return std::nullopt;
    }
    directory = withoutOneTrailingSlash(directory);
    if (directory == withoutOneTrailingSlash(homeDirectory)) {
        return std::nullopt;
    }
    const std::string name = localized_text::lowerCased(plain_text::trimmed(processName));
    // This is a view into name, which must stay alive as long as it is used.
    const std::string_view runtime = plain_text::lastPathComponent(name);
    // Accepts a known name alone or followed by "." or "3.": "python3.11" and "node.exe" match,
    // "gofmt" does not.
    const bool isRuntime = std::ranges::any_of(devRuntimeNames, [&](std::string_view known) {
        return runtime == known
            || (runtime.starts_with(known)
                && (runtime.substr(known.size()).starts_with(".") || runtime.substr(known.size()).starts_with("3.")));
    });
    if (!isRuntime) {
        return std::nullopt;
    }
    const std::string_view badge = plain_text::lastPathComponent(directory);
    if (badge.empty() || badge == "/") {
        return std::nullopt;
    }
    return std::string(badge);
}

// Each tag is five characters long, hence the cuts at 5. Lines with no known tag are skipped, and
// a later "@CWD:" line replaces an earlier one.
ProcessDeveloperContext ProcessDeveloperContextCollector::parseLinuxProcOutput(
    const std::vector<std::string>& lines, std::int32_t pid, std::string_view processName)
{
    ProcessDeveloperContext context;
    context.pid = pid;
    std::unordered_set<std::string> seenKeys;
    for (const std::string_view line : lines) {
        if (line.starts_with("@CWD:")) {
            context.workingDirectory = std::string(plain_text::trimmed(line.substr(5)));
        } else if (line.starts_with("@ARG:")) {
            // A bare "@ARG:" line adds nothing, whereas parseProcArgs2Buffer keeps empty
            // arguments.
            if (line.size() > 5) {
                context.arguments.emplace_back(line.substr(5));
            }
        } else if (line.starts_with("@ENV:")) {
            addEnvironmentString(line.substr(5), context.environment, seenKeys);
        }
    }
    sortEnvironment(context.environment);
    context.commandLine = joinedArguments(context.arguments);
    context.projectBadge = extractProjectBadge(processName, context.workingDirectory, currentHomeDirectory());
    return context;
}

// The checks run in order and the first that decides wins: refusals come first, then a container,
// a usual web port and last the process name. "node" on port 7777 passes by name alone.
bool ProcessDeveloperContextCollector::isLikelyHttpPort(
    std::uint16_t port, bool isTCP, std::string_view processName, bool hasMatchedContainer)
{
    // Ports from 49152 up are the dynamic range, handed out for short-lived use.
    if (!isTCP || port == 0 || port > 49151) {
        return false;
    }
    if (std::ranges::find(nonHttpPorts, port) != nonHttpPorts.end()) {
        return false;
    }
    const std::string name = localized_text::lowerCased(plain_text::trimmed(processName));
    // Has to precede the web keywords, since "mongod" contains "go" and would otherwise pass as a
    // web process.
    if (containsAny(name, nonHttpProcessKeywords)) {
        return false;
    }
    if (hasMatchedContainer) {
        return true;
    }
    if (std::ranges::any_of(commonWebPorts, [port](PortRange range) { return port >= range.first && port <= range.last; })) {
        return true;
    }
    return containsAny(name, webProcessKeywords);
}

}
