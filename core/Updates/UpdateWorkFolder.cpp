#include "core/Updates/UpdateWorkFolder.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <stdexcept>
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

std::string makeUUIDString()
{
    std::array<unsigned char, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("no random bytes for a UUID");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text += fmt::format("{:02X}", bytes[i]);
    }
    return text;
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
    const auto folder = privateUpdatesRoot() / makeUUIDString();
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throwErrno(errno, "cannot create " + folder.string());
    }
    return folder;
}

}
