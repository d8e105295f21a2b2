// Parsing one recorded TICK block of a Linux server with about 300 processes, ports and volumes.
#include "core/Remote/SSHStreamParser.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using orvantis::SSHStreamParser;

// Built from __FILE__, so the recording is looked up in the source tree the benchmark was compiled
// from, not beside the binary.
const std::filesystem::path recordedSession = std::filesystem::path(__FILE__).parent_path().parent_path()
    / "tests/fixtures/agent-output-linux-nvidia-server/session.txt";

// Lines between the INIT markers go to init, and each TICK header opens a block that takes what
// follows until the next TICK header. Header lines themselves are not stored.
std::vector<std::vector<std::string>> readBlocks(std::vector<std::string>& init)
{
    std::ifstream in(recordedSession);
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string>* block = nullptr;
    bool inInit = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "===ZELKON:INIT===" || line == "===ZELKON:INIT_END===") {
            inInit = line == "===ZELKON:INIT===";
        } else if (line.starts_with("===ZELKON:TICK:")) {
            // emplace_back may move the earlier blocks, so the pointer is taken afresh from the
            // new last element.
            block = &blocks.emplace_back();
        } else if (block != nullptr) {
            // Tested before inInit, so once a tick has begun no later line can reach init, even
            // between INIT markers.
            block->push_back(line);
        } else if (inInit) {
            init.push_back(line);
        }
    }
    return blocks;
}

void parseTickBlockWithProcesses(benchmark::State& state)
{
    std::vector<std::string> init;
    const auto blocks = readBlocks(init);
    // A file that cannot be opened yields no lines and therefore no blocks, so this test also
    // covers a missing recording.
    if (blocks.size() < 2) {
        state.SkipWithError("recorded session not found");
        return;
    }
    SSHStreamParser parser;
    parser.parseInitFacts(init);
    auto time = SSHStreamParser::SampleTime::current();
    std::size_t processes = 0;
    std::size_t index = 0;
    for (auto _ : state) {
        // A second apart, as the session samples, so every rate and process CPU figure is computed.
        time.now += std::chrono::seconds(1);
        time.monotonic += std::chrono::seconds(1);
        // The index wraps round the recorded blocks while the time keeps advancing, so the run can
        // last longer than the recording.
        const auto bundle = parser.parseTickBlock(blocks[index++ % blocks.size()], 12, time);
        processes = bundle.processes ? bundle.processes->size() : 0;
        benchmark::DoNotOptimize(bundle);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["lines"] = static_cast<double>(blocks.front().size());
}
BENCHMARK(parseTickBlockWithProcesses)->Unit(benchmark::kMicrosecond);

}
