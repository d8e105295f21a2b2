/*
 * Puts something awkward at a path where a reader expects an ordinary file: a FIFO, a link to an
 * endless device, a folder or a file just over a size cap. The cases share one success flag, and a
 * failure ends in an exception so that no test runs without its obstacle.
 */
#include "tests/support/HostileFiles.hpp"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantis::test {

std::string_view name(HostileFile kind)
{
    switch (kind) {
    case HostileFile::fifo:
        return "FIFO";
    case HostileFile::devZeroLink:
        return "link to /dev/zero";
    case HostileFile::folder:
        return "folder";
    case HostileFile::overCap:
        return "over-cap file";
    }
    return "?";
}

void placeHostileFile(HostileFile kind, const std::filesystem::path& path, std::size_t capBytes)
{
    std::filesystem::create_directories(path.parent_path());
    bool made = false;
    switch (kind) {
    case HostileFile::fifo:
        made = ::mkfifo(path.c_str(), 0600) == 0;
        break;
    case HostileFile::devZeroLink:
        made = ::symlink("/dev/zero", path.c_str()) == 0;
        break;
    case HostileFile::folder:
        // An existing folder gives false here, so a path already taken counts as a failure, as it
        // does for mkfifo(), symlink() and O_EXCL.
        made = std::filesystem::create_directory(path);
        break;
    case HostileFile::overCap: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // ftruncate() sets the length without writing data: a cap of 4096 gives a file of 4097
        // bytes.
        made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(capBytes + 1)) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        break;
    }
    }
    if (!made) {
        throw std::runtime_error("cannot place a hostile file at " + path.string());
    }
}

}
