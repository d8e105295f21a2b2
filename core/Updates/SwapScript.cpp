#include "core/Updates/SwapScript.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvantis
{

namespace
{

constexpr std::string_view scriptText = R"SCRIPT(#!/bin/sh
PID="$1"
STAGED="$2"
TARGET="$3"
BACKUP="$4"
STAGING_ROOT="$5"
SELF="$6"
SUFFIX="${BACKUP#"$TARGET"}"
INCOMING="$TARGET.incoming${SUFFIX#.backup}"

count=0
while kill -0 "$PID" 2>/dev/null && [ "$count" -lt 40 ]; do
    sleep 0.25
    count=$((count + 1))
done

# The slow part first: the staged bundle may lie on another file system, so it is copied beside the
# install while the old bundle still stands where it was.
rm -rf -- "$INCOMING"
if ! mv -- "$STAGED" "$INCOMING"; then
    rm -rf -- "$INCOMING"
    exit 1
fi

# Then two renames on one file system, made back to back by a single mv: the old bundle aside, the
# new one in. A killed swap leaves whole folders only, sorted out at the next start.
if [ -e "$TARGET" ]; then
    mv -T --backup=simple --suffix="$SUFFIX" -- "$INCOMING" "$TARGET" 2>/dev/null \
        || { [ -e "$INCOMING" ] && mv -- "$TARGET" "$BACKUP" && mv -- "$INCOMING" "$TARGET"; }
else
    mv -- "$INCOMING" "$TARGET"
fi
if [ ! -e "$TARGET" ] || [ -e "$INCOMING" ]; then
    if [ -e "$BACKUP" ] && [ ! -e "$TARGET" ]; then
        mv -- "$BACKUP" "$TARGET" >/dev/null 2>&1
    fi
    rm -rf -- "$INCOMING"
    exit 1
fi

rm -rf -- "$BACKUP" "$STAGING_ROOT" "$SELF"

"$TARGET/bin/Orvantis" </dev/null >/dev/null 2>&1 &
exit 0
)SCRIPT";

[[noreturn]] void throwErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

void writeScript(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        throwErrno(errno, "cannot create " + path.string());
    }
    std::size_t done = 0;
    while (done < scriptText.size()) {
        const auto wrote = ::write(fd, scriptText.data() + done, scriptText.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            const int error = errno;
            ::close(fd);
            throwErrno(error, "cannot write " + path.string());
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The umask may have taken bits away; the owner needs all three.
    if (::fsync(fd) != 0 || ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        throwErrno(error, "cannot finish " + path.string());
    }
    if (::close(fd) != 0) {
        throwErrno(errno, "cannot close " + path.string());
    }
}

}

std::string_view swapScriptText()
{
    return scriptText;
}

pid_t startSwapScript(const std::filesystem::path& scriptPath, pid_t pid, const std::filesystem::path& staged,
    const std::filesystem::path& target, const std::filesystem::path& backup,
    const std::filesystem::path& stagingRoot)
{
    writeScript(scriptPath);
    std::vector<std::string> arguments { "/bin/sh", scriptPath.string(), std::to_string(pid), staged.string(),
        target.string(), backup.string(), stagingRoot.string(), scriptPath.string() };
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : { SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM, SIGQUIT }) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int error = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throwErrno(error, "cannot start /bin/sh for the update swap");
    }
    return child;
}

}
