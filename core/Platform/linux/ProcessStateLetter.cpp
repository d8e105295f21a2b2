#include "core/Platform/ProcessStateLetter.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

namespace orvantis {

std::optional<char> readProcessStateLetter(std::int32_t pid, const std::filesystem::path& root)
{
    if (pid < 1) {
        return std::nullopt;
    }
    std::ifstream file(root / "proc" / fmt::format("{}", pid) / "stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name may hold spaces and parentheses; the state follows the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        return std::nullopt;
    }
    return text[close + 2];
}

}
