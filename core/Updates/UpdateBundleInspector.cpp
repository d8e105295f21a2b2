/*
 * Locates an application bundle in a folder, reads its JSON identity file and decides whether the
 * bundle may stand for an offered version. The check runs from the outside in: the folder itself,
 * its whole tree, the executable's ELF header, then the version, and the first failure is returned
 * as text. The tree check comes before the others because they open files by path and follow
 * links. Nothing is cached or changed, so an answer describes the disk only at the time of the
 * call.
 */
#include "core/Updates/UpdateBundleInspector.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

// An upper bound on what is read into memory; a file of exactly this size is still accepted.
constexpr std::size_t maximumInfoBytes = 65536;

#if defined(__x86_64__)
constexpr std::uint16_t thisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t thisMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t thisMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t thisMachine = EM_ARM;
#elif defined(__riscv)
// One machine number covers 32-bit and 64-bit RISC-V; thisClass tells them apart.
constexpr std::uint16_t thisMachine = EM_RISCV;
#elif defined(__powerpc64__)
// Both byte orders share this number, so thisByteOrder has to match as well.
constexpr std::uint16_t thisMachine = EM_PPC64;
#else
#error "unknown machine for the bundle check"
#endif
constexpr unsigned char thisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char thisByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Absent covers a missing, oversized or malformed file and JSON that is not an object. Callers can
// therefore use find on the result without a type check, but must still check each value's type.
std::optional<nlohmann::json> readBundleInfo(const std::filesystem::path& bundle)
{
    std::ifstream in(bundle / bundleInfoFileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // One byte beyond the limit is requested so that an oversized file shows itself: 65537 bytes
    // read means too long. A shorter file sets the stream's fail bit, which is expected, so gcount
    // is consulted instead.
    std::string text(maximumInfoBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (static_cast<std::size_t>(in.gcount()) > maximumInfoBytes) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    // The last argument turns exceptions off; a syntax error yields a discarded value instead.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return document;
}

// Compares component by component, so "/x/A.app2" is not inside "/x/A.app", while the root counts
// as inside itself. Both paths must already be resolved, since a ".." would be compared as an
// ordinary name.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root)
{
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::optional<std::string> treeFailure(const std::filesystem::path& bundle)
{
    std::error_code error;
    // Link targets are compared in canonical form, so a root reached through a link would make
    // every inner target look foreign.
    const auto root = std::filesystem::canonical(bundle, error);
    if (error) {
        return "the bundle cannot be resolved";
    }
    std::filesystem::recursive_directory_iterator walker(root, error);
    for (; !error && walker != std::filesystem::recursive_directory_iterator(); walker.increment(error)) {
        const auto& path = walker->path();
        const auto shown = path.lexically_relative(root).string();
        struct stat status {
        };
        // lstat examines the link itself; stat would report on its target and the link test below
        // would never hold.
        if (::lstat(path.c_str(), &status) != 0) {
            return fmt::format("{} cannot be examined", shown);
        }
        if (S_ISLNK(status.st_mode)) {
            std::error_code resolveError;
            const auto target = std::filesystem::weakly_canonical(path, resolveError);
            if (resolveError || !isInside(target, root)) {
                return fmt::format("symbolic link {} points outside the bundle", shown);
            }
            // Links skip the mode tests: on Linux a link's own mode reads 0777, which would be
            // reported as world-writable.
            continue;
        }
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            return fmt::format("{} is a special file", shown);
        }
        if ((status.st_mode & (S_ISUID | S_ISGID)) != 0) {
            return fmt::format("{} is setuid or setgid", shown);
        }
        if ((status.st_mode & S_IWOTH) != 0) {
            return fmt::format("{} is world-writable", shown);
        }
    }
    // Tells a finished walk from one cut short by an error, as both leave the loop.
    if (error) {
        return fmt::format("the bundle cannot be listed: {}", error.message());
    }
    return std::nullopt;
}

// Opens the file once and takes both its mode and its first bytes from that descriptor, so they
// describe the same file even if the path is replaced meanwhile. The open follows links and could
// block on a FIFO, so treeFailure has to run first.
bool isExecutableForThisMachine(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {
    };
    // 16 identification bytes plus two for e_type and two for e_machine; a file shorter than these
    // 20 bytes fails the read.
    std::array<unsigned char, EI_NIDENT + 4> header {};
    const bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) != 0
        && ::read(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size());
    ::close(fd);
    // Class and byte order are settled before the two numbers are copied out, since a plain memcpy
    // gives their values only in this machine's order.
    if (!read || header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 || header[EI_MAG2] != ELFMAG2
        || header[EI_MAG3] != ELFMAG3 || header[EI_CLASS] != thisClass || header[EI_DATA] != thisByteOrder) {
        return false;
    }
    // e_type and e_machine follow the identification bytes, in the file's (our) byte order.
    std::uint16_t type = 0;
    std::uint16_t machine = 0;
    std::memcpy(&type, header.data() + EI_NIDENT, 2);
    std::memcpy(&machine, header.data() + EI_NIDENT + 2, 2);
    // Position-independent executables carry ET_DYN, so accepting ET_EXEC alone would refuse them.
    return (type == ET_EXEC || type == ET_DYN) && machine == thisMachine;
}

std::optional<std::string> versionFailure(const std::filesystem::path& bundle, const AppVersion& expected)
{
    const auto info = readBundleInfo(bundle);
    if (!info) {
        return fmt::format("{} cannot be read", bundleInfoFileName);
    }
    const auto shortVersion = info->find("CFBundleShortVersionString");
    const auto build = info->find("CFBundleVersion");
    if (shortVersion == info->end() || !shortVersion->is_string() || build == info->end()
        || !build->is_string()) {
        return fmt::format("{} lacks CFBundleShortVersionString or CFBundleVersion", bundleInfoFileName);
    }
    const auto buildText = build->get<std::string>();
    std::int64_t buildNumber = 0;
    const auto [end, parseError]
        = std::from_chars(buildText.data(), buildText.data() + buildText.size(), buildNumber);
    // from_chars stops at the first non-digit, so "12a" yields 12 without an error; requiring the
    // end of the text rejects it.
    const bool buildRead = parseError == std::errc() && end == buildText.data() + buildText.size();
    const auto found = AppVersion::parse(shortVersion->get<std::string>(), buildRead ? buildNumber : 0);
    // An expected build below 1 means none was given, and the short version alone decides. With 7
    // expected, a bundle of build 12 fails; with 0 expected it passes, though its build must still
    // be a readable number.
    const bool matches = found && buildRead && found->shortString() == expected.shortString()
        && (expected.buildNumber < 1 || found->buildNumber == expected.buildNumber);
    if (!matches) {
        return fmt::format("bundle version {} ({}) differs from the offered {}",
            shortVersion->get<std::string>(), build->get<std::string>(), expected.description());
    }
    return std::nullopt;
}

}

std::optional<std::filesystem::path> findAppBundle(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto named = folder / "Orvantis.app";
    // symlink_status does not follow links, so even a dangling link of this name is returned;
    // bundleCheckFailure later refuses a bundle that is itself a link.
    if (std::filesystem::exists(std::filesystem::symlink_status(named, error))) {
        return named;
    }
    // Entries are gathered first so that a ".app" anywhere in the folder wins over a nested one.
    // Their order is the directory's own, so which of several ".app" entries comes first is not
    // fixed.
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->path().filename().string().starts_with('.')) {
            entries.push_back(it->path());
        }
    }
    if (error) {
        return std::nullopt;
    }
    for (const auto& entry : entries) {
        if (entry.extension() == ".app") {
            return entry;
        }
    }
    for (const auto& entry : entries) {
        const auto inner = entry / "Orvantis.app";
        if (std::filesystem::exists(std::filesystem::symlink_status(inner, error))) {
            return inner;
        }
    }
    return std::nullopt;
}

std::optional<std::string> readBundleIdentifier(const std::filesystem::path& bundle)
{
    const auto info = readBundleInfo(bundle);
    if (!info) {
        return std::nullopt;
    }
    const auto identifier = info->find("CFBundleIdentifier");
    if (identifier == info->end() || !identifier->is_string()) {
        return std::nullopt;
    }
    return identifier->get<std::string>();
}

std::optional<std::string> bundleCheckFailure(
    const std::filesystem::path& bundle, const AppVersion& expectedVersion)
{
    struct stat status {
    };
    // Using lstat refuses a link to a folder, which treeFailure would otherwise resolve and accept
    // as its root.
    if (::lstat(bundle.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return "the bundle is not a folder";
    }
    if (auto failure = treeFailure(bundle)) {
        return failure;
    }
    if (!isExecutableForThisMachine(bundle / bundleExecutablePath)) {
        return fmt::format("{} is not an executable ELF file for this machine", bundleExecutablePath);
    }
    return versionFailure(bundle, expectedVersion);
}

}
