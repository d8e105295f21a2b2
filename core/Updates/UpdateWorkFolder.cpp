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

bool isPrivateUsableFolder(const std::filesystem::path& folder)
{
    struct stat status {
    };
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 0077) == 0;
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

std::filesystem::path privateUpdatesRoot()
{
    std::filesystem::path root;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()
        && isPrivateUsableFolder(runtime)) {
        root = std::filesystem::path(runtime) / "OrvantisUpdates";
    } else {
        std::error_code ignored;
        auto temporary = std::filesystem::temp_directory_path(ignored);
        if (temporary.empty()) {
            temporary = "/tmp";
        }
        root = temporary / fmt::format("OrvantisUpdates-{}", ::geteuid());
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
