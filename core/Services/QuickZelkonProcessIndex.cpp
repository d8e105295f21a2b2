/*
 * Prepares a process sample once so that each query is just a substring scan. The folded names,
 * folded paths and pid texts run parallel to processes_, and byCPU_ holds positions into all of
 * them, so these vectors must stay the same length and order.
 */
#include "core/Services/QuickZelkonProcessIndex.hpp"

#include "core/Formatting/LocalizedText.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvantis
{

namespace
{

// NaN compares false both ways, which breaks the strict weak ordering a sort relies on.
double sortableCPU(const ProcessEntry& entry)
{
    // Counting NaN as 0 gives raw loads of 3, NaN and 7 the order 2, 0, 1.
    return std::isnan(entry.cpuPercentRaw) ? 0.0 : entry.cpuPercentRaw;
}

}

QuickZelkonProcessIndex::QuickZelkonProcessIndex(std::vector<ProcessEntry> processes)
    : processes_(std::move(processes))
{
    byCPU_.resize(processes_.size());
    std::iota(byCPU_.begin(), byCPU_.end(), std::size_t { 0 });
    std::ranges::stable_sort(byCPU_, [this](std::size_t a, std::size_t b) {
        return sortableCPU(processes_[a]) > sortableCPU(processes_[b]);
    });
    foldedNames_.reserve(processes_.size());
    foldedPaths_.reserve(processes_.size());
    pidTexts_.reserve(processes_.size());
    for (const ProcessEntry& entry : processes_) {
        foldedNames_.push_back(localized_text::caseFolded(entry.name));
        foldedPaths_.push_back(localized_text::caseFolded(entry.executablePath));
        pidTexts_.push_back(std::to_string(entry.pid));
    }
}

std::vector<std::size_t> QuickZelkonProcessIndex::matching(std::string_view query) const
{
    if (query.empty()) {
        return byCPU_;
    }
    // The query is folded the same way as the stored names and paths; pids are digits, so they are
    // searched with the query as typed.
    const std::string folded = localized_text::caseFolded(query);
    std::vector<std::size_t> found;
    // Walking byCPU_ rather than processes_ gives the result its busiest-first order without
    // another sort.
    for (std::size_t index : byCPU_) {
        if (foldedNames_[index].find(folded) != std::string::npos
            || pidTexts_[index].find(query) != std::string::npos
            || foldedPaths_[index].find(folded) != std::string::npos) {
            found.push_back(index);
        }
    }
    return found;
}

}
