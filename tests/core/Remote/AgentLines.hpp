#pragma once

#include "core/Remote/SSHStreamParser.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis::test
{

// The lines of a text cut at line feeds, as the session hands them over (no final empty line).
inline std::vector<std::string> agentLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Views of owned lines, for the section readers.
struct LineViews {
    explicit LineViews(std::string_view text)
        : owned(agentLines(text))
        , views(owned.begin(), owned.end())
    {
    }
    operator SSHStreamParser::Lines() const { return views; }

    std::vector<std::string> owned;
    std::vector<std::string_view> views;
};

// A recorded agent session: the INIT lines between the markers and each TICK block whole.
struct RecordedSession {
    std::vector<std::string> init;
    std::vector<std::vector<std::string>> ticks;
};

inline RecordedSession loadSession(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RecordedSession session;
    std::vector<std::string>* tick = nullptr;
    bool inInit = false;
    for (std::string& line : agentLines(text)) {
        if (line == "===ZELKON:INIT===") {
            inInit = true;
        } else if (line == "===ZELKON:INIT_END===") {
            inInit = false;
        } else if (line.starts_with("===ZELKON:TICK:")) {
            tick = &session.ticks.emplace_back();
            tick->push_back(line);
        } else if (tick != nullptr) {
            tick->push_back(line);
            if (line == "===ZELKON:END===") {
                tick = nullptr;
            }
        } else if (inInit) {
            session.init.push_back(std::move(line));
        }
    }
    return session;
}

// Sample times a given number of seconds after a fixed start, on both clocks.
inline SSHStreamParser::SampleTime secondsIn(double seconds)
{
    const auto offset
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    const Instant wallStart = std::chrono::sys_days { std::chrono::year { 2026 } / 3 / 1 };
    return { wallStart + offset, MonotonicInstant {} + std::chrono::hours(1) + offset };
}

}
