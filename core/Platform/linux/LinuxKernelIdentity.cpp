#include "core/Platform/linux/LinuxKernelIdentity.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <sys/utsname.h>

namespace orvantis
{

namespace
{

std::optional<std::string> nonEmpty(std::string_view text)
{
    text = linux_text::trim(text);
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::optional<std::string> fileValue(const std::filesystem::path& root, std::string_view path)
{
    const auto text = linux_text::readFile(linux_text::underRoot(root, path));
    return text ? nonEmpty(*text) : std::nullopt;
}

}

KernelIdentity readKernelIdentity(const std::filesystem::path& root)
{
    if (root == "/") {
        utsname names {};
        if (uname(&names) == 0) {
            return { nonEmpty(names.sysname), nonEmpty(names.release), nonEmpty(names.machine),
                nonEmpty(names.nodename) };
        }
    }
    return { fileValue(root, "/proc/sys/kernel/ostype"), fileValue(root, "/proc/sys/kernel/osrelease"),
        fileValue(root, "/proc/sys/kernel/arch"), fileValue(root, "/proc/sys/kernel/hostname") };
}

}
