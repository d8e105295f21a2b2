#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis::linux_text
{

// Kernel files are bounded by the kernel; this only stops a runaway read.
inline constexpr std::size_t kernelFileLimit = 64 * 1024 * 1024;
// Files a person or another program keeps in the home and data folders (the frozen-process journal,
// the ssh config): anything real is far smaller.
inline constexpr std::size_t smallFileLimit = 4 * 1024 * 1024;

// Whole contents of a regular file of at most `limit` bytes; absent when it cannot be opened or read,
// is not a regular file (a FIFO, a device, a folder) or is larger. Never blocks on the opening.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit = kernelFileLimit);

// A kernel file read every sample (/proc/stat, /proc/meminfo): kept open and read again from its start,
// which spares the path walk, the open and the close of each read. A procfs or sysfs file is kept;
// any other file (a test's recorded tree) is opened afresh each time, so a file replaced is seen.
// Reads as readFile does. Not synchronised: one caller at a time.
class KeptFile
{
public:
    explicit KeptFile(std::filesystem::path path, std::size_t limit = kernelFileLimit);
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile();

    std::optional<std::string> read();
    const std::filesystem::path& path() const { return path_; }

private:
    std::optional<std::string> readKept();
    void close();

    std::filesystem::path path_;
    std::size_t limit_;
    int fd_ = -1;
    bool notKernelFile_ = false;
};

// Kernel numbers are plain ASCII: these never consult the process locale.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);
std::optional<std::int64_t> parseSigned(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// A file holding one number, such as a sysfs attribute; absent when unreadable or not a number.
std::optional<std::int64_t> readSigned(const std::filesystem::path& path);
std::optional<std::uint64_t> readUnsigned(const std::filesystem::path& path);

// The text with blanks around it removed; absent when nothing is left.
std::optional<std::string> word(std::string_view text);
// A file holding one word, such as a sysfs attribute; absent when unreadable or blank.
std::optional<std::string> readWord(const std::filesystem::path& path);
// Pieces separated by runs of blanks, tabs or line breaks.
std::vector<std::string_view> splitWhitespace(std::string_view text);
std::vector<std::string_view> splitLines(std::string_view text);

// A path below root for an absolute system path ("/proc/stat" under "/tmp/tree").
std::filesystem::path underRoot(const std::filesystem::path& root, std::string_view absolute);

}
