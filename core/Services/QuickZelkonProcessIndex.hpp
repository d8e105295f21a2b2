#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis
{

// One process sample prepared for the palette's matching: ordered by raw CPU, highest first (ties keep
// the sample's order), names and paths case-folded once here rather than at every keystroke.
class QuickZelkonProcessIndex
{
public:
    QuickZelkonProcessIndex() = default;
    explicit QuickZelkonProcessIndex(std::vector<ProcessEntry> processes);

    const std::vector<ProcessEntry>& processes() const { return processes_; }

    // Indices into processes(), busiest first: all of them for an empty query, else those whose name or
    // executable path contains the query ignoring case, or whose decimal pid contains it.
    std::vector<std::size_t> matching(std::string_view query) const;

private:
    std::vector<ProcessEntry> processes_;
    std::vector<std::size_t> byCPU_;
    std::vector<std::string> foldedNames_;
    std::vector<std::string> foldedPaths_;
    std::vector<std::string> pidTexts_;
};

}
