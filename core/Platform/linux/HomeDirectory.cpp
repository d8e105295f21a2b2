/*
 * Finds a user's home folder. For the current user a non-empty HOME wins and the passwd database
 * is the fallback; for a named user only the database is asked. Both lookups share one helper, and
 * no entry gives an empty string.
 */
#include "core/Platform/HomeDirectory.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace orvantis
{

namespace
{

// The passwd entry's home folder; the buffer grows until the entry fits.
template <typename Lookup> std::string homeFromPasswd(Lookup lookup)
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // Without a size hint the buffer starts at 16384 bytes; each ERANGE doubles it, first to
    // 32768.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    while (lookup(entry, buffer, found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // pw_dir points into the local buffer, so the text is copied before returning.
    return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

}

std::string currentHomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    return homeFromPasswd([](passwd& entry, std::vector<char>& buffer, passwd*& found) {
        return ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    });
}

std::string homeDirectoryOf(const std::string& userName)
{
    return homeFromPasswd([&userName](passwd& entry, std::vector<char>& buffer, passwd*& found) {
        return ::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found);
    });
}

}
