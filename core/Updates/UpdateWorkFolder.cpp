#include "core/Updates/UpdateWorkFolder.hpp"

#include "core/Models/UUID.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvantis
{

namespace
{

[[noreturn]] void throwErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Makes (or takes) a folder only this user can enter, refusing one that is a link or someone else's.
void ensurePrivateFolder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwErrno(errno, "cannot create " + folder.string());
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throwErrno(errno, folder.string() + " is not a folder of its own");
    }
    struct stat status {
    };
    const bool statted = ::fstat(fd, &status) == 0;
    const int statError = errno;
    if (statted && status.st_uid == ::geteuid() && (status.st_mode & 0077) != 0) {
        ::fchmod(fd, 0700);
    }
    ::close(fd);
    if (!statted) {
        throwErrno(statError, "cannot examine " + folder.string());
    }
    if (status.st_uid != ::geteuid()) {
        throwErrno(EPERM, folder.string() + " belongs to another user");
    }
}

}

std::filesystem::path updatesRootLocation()
{
    // Archives and staged bundles are large: they go to the cache folder on disk, never to a RAM-backed
    // runtime folder.
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cacheHome != nullptr && std::filesystem::path(cacheHome).is_absolute()) {
        return std::filesystem::path(cacheHome) / "Orvantis" / "Updates";
    }
    if (home != nullptr && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / ".cache" / "Orvantis" / "Updates";
    }
    std::error_code ignored;
    auto temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty()) {
        temporary = "/tmp";
    }
    return temporary / fmt::format("OrvantisUpdates-{}", ::geteuid());
}

std::filesystem::path privateUpdatesRoot()
{
    const auto root = updatesRootLocation();
    // Below the cache folder, which may not exist yet; the program's own folder there is private too.
    if (root.parent_path().filename() == "Orvantis") {
        const auto cache = root.parent_path().parent_path();
        std::error_code error;
        std::filesystem::create_directories(cache, error);
        if (error) {
            throwErrno(error.value(), "cannot create " + cache.string());
        }
        ensurePrivateFolder(root.parent_path());
    }
    ensurePrivateFolder(root);
    return root;
}

std::filesystem::path makeUpdateWorkFolder()
{
    const auto folder = privateUpdatesRoot() / UUID::random().text();
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throwErrno(errno, "cannot create " + folder.string());
    }
    return folder;
}

}
