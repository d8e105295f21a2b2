#include "core/Platform/ProcessStateLetter.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <string>

#include <fmt/format.h>

namespace orvantis {

std::optional<char> readProcessStateLetter(std::int32_t pid, const std::filesystem::path& root)
{
    if (pid < 1) {
        return std::nullopt;
    }
    // A process that exits between open and read fails the read with ESRCH: treat it as gone.
    const std::string text = linux_text::readFile(root / "proc" / fmt::format("{}", pid) / "stat").value_or("");
    // The name may hold spaces and parentheses; the state follows the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        return std::nullopt;
    }
    return text[close + 2];
}

}
