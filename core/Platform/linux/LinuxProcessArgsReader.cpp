/*
 * Packs a process's command line and environment into one byte buffer: a four-byte argument count,
 * the executable path with a NUL, the arguments with theirs, then the environment. An empty buffer
 * means that there was no command line to report.
 */
#include "core/Platform/linux/LinuxProcessArgsReader.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <string>

namespace orvantis {

namespace {

// The error-code overload keeps a vanished process from throwing; a failure gives an empty string.
std::string readLink(const std::filesystem::path& path)
{
    std::error_code error;
    const auto target = std::filesystem::read_symlink(path, error);
    return error ? std::string() : target.string();
}

}

LinuxProcessArgsReader::LinuxProcessArgsReader(std::filesystem::path root)
    : root_(std::move(root))
{
}

std::filesystem::path LinuxProcessArgsReader::processFolder(std::int32_t pid) const
{
    return root_ / "proc" / std::to_string(pid);
}

std::string LinuxProcessArgsReader::workingDirectory(std::int32_t pid)
{
    return readLink(processFolder(pid) / "cwd");
}

std::vector<std::uint8_t> LinuxProcessArgsReader::argumentsAndEnvironment(std::int32_t pid)
{
    const auto folder = processFolder(pid);
    const auto commandLine = linux_text::readFile(folder / "cmdline");
    if (!commandLine || commandLine->empty()) {
        return {};
    }
    std::string arguments = *commandLine;
    // The closing NUL lets the loop below count arguments by their ends: "ls\0-l" gains one and
    // gives argc 2.
    if (arguments.back() != '\0') {
        arguments.push_back('\0');
    }
    std::uint32_t argc = 0;
    for (char c : arguments) {
        argc += c == '\0' ? 1 : 0;
    }
    std::string executable = readLink(folder / "exe");
    if (executable.empty()) {
        executable = arguments.substr(0, arguments.find('\0'));
    }
    // An empty first argument would otherwise leave the path field empty.
    if (executable.empty()) {
        executable = "?";
    }
    const std::string environment = linux_text::readFile(folder / "environ").value_or(std::string());

    std::vector<std::uint8_t> buffer;
    buffer.reserve(4 + executable.size() + 1 + arguments.size() + environment.size());
    // Lowest byte first on any host: argc 2 becomes 02 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        buffer.push_back(static_cast<std::uint8_t>(argc >> shift));
    }
    buffer.insert(buffer.end(), executable.begin(), executable.end());
    buffer.push_back(0);
    buffer.insert(buffer.end(), arguments.begin(), arguments.end());
    buffer.insert(buffer.end(), environment.begin(), environment.end());
    return buffer;
}

}
