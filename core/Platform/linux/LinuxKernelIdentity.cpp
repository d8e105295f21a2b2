/*
 * Collects four kernel facts, from one system call for the live root and from one file per fact
 * otherwise.
 */
#include "core/Platform/linux/LinuxKernelIdentity.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <sys/utsname.h>

namespace orvantis
{

namespace
{

using linux_text::word;

std::optional<std::string> fileValue(const std::filesystem::path& root, std::string_view path)
{
    return linux_text::readWord(linux_text::underRoot(root, path));
}

}

KernelIdentity readKernelIdentity(const std::filesystem::path& root)
{
    if (root == "/") {
        utsname names {};
        if (uname(&names) == 0) {
            // Both returns fill the result by position, so their order must match each other and
            // the fields of KernelIdentity.
            return { word(names.sysname), word(names.release), word(names.machine), word(names.nodename) };
        }
    }
    // Also reached for the live root when uname fails.
    return { fileValue(root, "/proc/sys/kernel/ostype"), fileValue(root, "/proc/sys/kernel/osrelease"),
        fileValue(root, "/proc/sys/kernel/arch"), fileValue(root, "/proc/sys/kernel/hostname") };
}

}
