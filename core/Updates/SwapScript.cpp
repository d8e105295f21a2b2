/*
 * Installs a staged bundle from outside the application, which cannot replace itself while it
 * runs. The C++ side writes a fixed shell text to a new file and starts it with all paths as
 * arguments. The script waits for the application to go, moves the new bundle beside the target,
 * exchanges the two, cleans up and launches the result.
 */
#include "core/Updates/SwapScript.hpp"

#include "core/Platform/linux/ChildSpawn.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvantis
{

namespace
{

// With target "/opt/O.app" and backup "/opt/O.app.backup-7", SUFFIX is ".backup-7" and INCOMING is
// "/opt/O.app.incoming-7". The wait lasts about 10 seconds at most (40 times 0.25), then the swap
// goes ahead even if the pid still exists. If the single mv fails, two separate ones do the same
// work. An INCOMING still present, or no TARGET, means failure: the backup goes back if the target
// is gone, and nothing is launched.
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
    // O_EXCL makes an existing file of that name an error, so its content is never run or
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        throwErrno(errno, "cannot create " + path.string());
    }
    // write may take only part of the text, so the loop goes on from the bytes already written.
    std::size_t done = 0;
    while (done < scriptText.size()) {
        const auto wrote = ::write(fd, scriptText.data() + done, scriptText.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            // Saved first because close may overwrite errno.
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
    // Some file systems report a failed write only at close, and a cut script must not be started.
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
    ChildSpawnRequest request;
    // The script path appears twice: first as the file the shell runs, and last as $6, so that the
    // script can delete itself. The pid is $1.
    request.arguments = { "/bin/sh", scriptPath.string(), std::to_string(pid), staged.string(),
        target.string(), backup.string(), stagingRoot.string(), scriptPath.string() };
    // In a session of its own the script is not tied to the one of the application whose exit it
    // waits for.
    request.newSession = true;
    const auto started = spawnChild(request);
    if (!started) {
        throwErrno(started.error().value(), "cannot start /bin/sh for the update swap");
    }
    return started->pid;
}

}
