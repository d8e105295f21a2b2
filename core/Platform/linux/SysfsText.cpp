/*
 * Reads small text files, mainly the kernel's, and cuts them into lines, words and numbers.
 * readFile opens, checks and reads a file once; KeptFile holds a procfs or sysfs descriptor
 * between reads and falls back to readFile for other file systems. The parsers accept a number
 * only when the whole trimmed text is one. The splitting functions return views into the caller's
 * text, which must outlive them.
 */
#include "core/Platform/linux/SysfsText.hpp"

#include "core/Formatting/PlainText.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace orvantis::linux_text
{

// Kernel files report no size, so they are read in chunks until the end.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // The checks use the open descriptor, so they apply to the very file that is read. Kernel
    // files often report size 0 and pass here, which is why the loop below tests the limit again.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > limit) {
        close(fd);
        return std::nullopt;
    }
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // The limit is tested before appending, so contents never grows past it; a file of exactly
        // the limit is accepted.
        if (count < 0 || contents.size() + static_cast<std::size_t>(count) > limit) {
            close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return contents;
}

KeptFile::KeptFile(std::filesystem::path path, std::size_t limit)
    : path_(std::move(path))
    , limit_(limit)
{
}

KeptFile::~KeptFile() { close(); }

void KeptFile::close()
{
    // The leading :: picks the system call; a plain close here would be this method. Setting fd_
    // to -1 afterwards makes a second call harmless.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> KeptFile::read()
{
    // Once set, this flag stays for the life of the object, so an ordinary file is opened by path
    // on each read.
    if (notKernelFile_)
        return readFile(path_, limit_);
    if (fd_ >= 0) {
        if (auto text = readKept())
            return text;
        // The file went away under the descriptor (a device removed): look it up again.
        close();
    }
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    struct statfs filesystem {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fstatfs(fd, &filesystem) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // The file system's type decides whether the descriptor may be kept. It is checked whenever a
    // new descriptor is opened, not on reads through a kept one.
    if (filesystem.f_type != PROC_SUPER_MAGIC && filesystem.f_type != SYSFS_MAGIC) {
        ::close(fd);
        notKernelFile_ = true;
        return readFile(path_, limit_);
    }
    fd_ = fd;
    auto text = readKept();
    // A descriptor that failed its first read is dropped, so the next call starts with a fresh
    // open.
    if (!text)
        close();
    return text;
}

std::optional<std::string> KeptFile::readKept()
{
    // A kernel file can hand out less than asked before its end (a page of records at a time): read on
    // until a read returns nothing.
    std::string contents;
    constexpr std::size_t chunk = 16 * 1024;
    for (;;) {
        // The length so far is also the file offset. Since pread takes it explicitly, every call
        // starts at 0 without a seek. For a file of 300 bytes, the text grows to 16384, shrinks to
        // 300, and the next read at offset 300 returns 0 and ends the loop.
        const std::size_t start = contents.size();
        contents.resize(start + chunk);
        const ssize_t count = ::pread(fd_, contents.data() + start, chunk, static_cast<off_t>(start));
        if (count < 0 && errno == EINTR) {
            // Undoes the growth; otherwise the retry would start 16384 bytes further on and leave
            // a block of zeros in the text.
            contents.resize(start);
            continue;
        }
        if (count < 0 || start + static_cast<std::size_t>(count) > limit_)
            return std::nullopt;
        contents.resize(start + static_cast<std::size_t>(count));
        if (count == 0)
            return contents;
    }
}

std::optional<std::string> word(std::string_view text)
{
    text = plain_text::trimmed(text);
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::optional<std::string> readWord(const std::filesystem::path& path)
{
    const auto text = readFile(path);
    return text ? word(*text) : std::nullopt;
}

namespace
{

// The whole text, blanks around it aside, must be the number.
template <typename Number> std::optional<Number> parseNumber(std::string_view text)
{
    text = plain_text::trimmed(text);
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12 kB" leaves characters over and is refused, as are a number too large for the type and
    // "-1" read as unsigned.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}

std::optional<std::uint64_t> parseUnsigned(std::string_view text)
{
    return parseNumber<std::uint64_t>(text);
}

std::optional<std::int64_t> parseSigned(std::string_view text)
{
    return parseNumber<std::int64_t>(text);
}

std::optional<double> parseDouble(std::string_view text)
{
    return parseNumber<double>(text);
}

std::optional<std::int64_t> readSigned(const std::filesystem::path& path)
{
    const auto text = readFile(path);
    return text ? parseSigned(*text) : std::nullopt;
}

std::optional<std::uint64_t> readUnsigned(const std::filesystem::path& path)
{
    const auto text = readFile(path);
    return text ? parseUnsigned(*text) : std::nullopt;
}

std::vector<std::string_view> splitWhitespace(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto start = text.find_first_not_of(" \t\r\n\v\f", position);
        if (start == std::string_view::npos) {
            break;
        }
        auto end = text.find_first_of(" \t\r\n\v\f", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        pieces.push_back(text.substr(start, end - start));
        position = end;
    }
    return pieces;
}

// Blank lines are kept, but a final line break adds no empty line: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::filesystem::path underRoot(const std::filesystem::path& root, std::string_view absolute)
{
    // Joining a path with an absolute one discards the left side, so with its slash "/proc/stat"
    // would be read from the real system instead of from below root.
    while (!absolute.empty() && absolute.front() == '/') {
        absolute.remove_prefix(1);
    }
    return root / absolute;
}

}
