/*
 * Terminates, stops, resumes and reprioritises processes, and turns each failure into a
 * ProcessActionError. The direct actions check the target, make the system call and map errno. The
 * administrator variants run a command through AdministratorPrompt instead, and
 * mapAdministratorOutcome reads its exit status and error text. A direct action that lacks the
 * right to act reports this and opens no prompt itself, so the choice to go on with the
 * administrator variant lies with the caller.
 */
#include "core/Collectors/ProcessCollector.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/AdministratorPrompt.hpp"
#include "core/Platform/linux/LinuxProcessTableReader.hpp"
#include "core/Platform/linux/ThreadPriorityScript.hpp"
#include "core/Services/ProcessProtectionPolicy.hpp"

#include <unicode/unistr.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

using ActionResult = ProcessCollector::ActionResult;

std::unexpected<ProcessActionError> failure(ProcessActionError error)
{
    return std::unexpected(std::move(error));
}

ProcessActionError systemErrorFor(int error)
{
    // strerrordesc_np returns null for a number it does not know, hence the substitute text.
    const char* description = ::strerrordesc_np(error);
    return ProcessActionError::systemError(error, description ? description : "Unknown error");
}

// SIGSTOP and SIGCONT share one error mapping, in which EACCES also means no right to act.
ActionResult sendFreezeSignal(std::int32_t pid, int signal)
{
    if (::kill(pid, signal) == 0) {
        return {};
    }
    // Copied at once, since later library calls may overwrite errno.
    const int error = errno;
    if (error == EPERM || error == EACCES) {
        return failure(ProcessActionError::permissionDenied(pid));
    }
    if (error == ESRCH) {
        return failure(ProcessActionError::processNotFound(pid));
    }
    return failure(systemErrorFor(error));
}

// kill() takes 0 and negative numbers as process groups and 1 is the init process, so anything
// below 2 is refused along with this program itself.
bool isRefusedTarget(std::int32_t pid)
{
    return pid < 2 || pid == static_cast<std::int32_t>(::getpid());
}

// Reads the state letter from /proc/<pid>/stat: 'T' is stopped by a signal, 't' stopped by a
// tracer. A process that is gone or cannot be read counts as not stopped.
bool isStopped(std::int32_t pid)
{
    RawProcessRecord record;
    char path[32];
    *std::to_chars(path, path + 20, pid).ptr = '\0';
    const auto file = std::string("/proc/") + path + "/stat";
    // The "e" sets close-on-exec, so a child started by another thread does not inherit the
    // descriptor.
    std::FILE* stream = std::fopen(file.c_str(), "re");
    if (stream == nullptr) {
        return false;
    }
    char buffer[4096];
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, stream);
    std::fclose(stream);
    return LinuxProcessTableReader::parseStat(std::string_view(buffer, count), record)
        && (record.state == 'T' || record.state == 't');
}

// Thread ids of the process; nice is per thread on Linux. The pid itself leads.
std::vector<std::int32_t> threadIds(std::int32_t pid)
{
    // With the pid already in the list, a task folder that cannot be opened still leaves one id to
    // try, and the system call on it tells the caller what is wrong.
    std::vector<std::int32_t> ids { pid };
    char digits[16];
    *std::to_chars(digits, digits + 15, pid).ptr = '\0';
    DIR* folder = ::opendir((std::string("/proc/") + digits + "/task").c_str());
    if (folder == nullptr) {
        return ids;
    }
    while (const dirent* entry = ::readdir(folder)) {
        std::int32_t id = 0;
        const std::string_view name(entry->d_name);
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
        // Takes entries that are a number from start to end, which drops "." and "..", and skips
        // the pid because it is in the list already.
        if (error == std::errc() && end == name.data() + name.size() && id != pid) {
            ids.push_back(id);
        }
    }
    ::closedir(folder);
    return ids;
}

icu::UnicodeString folded(std::string_view text)
{
    auto unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.foldCase();
    return unicode;
}

// Both sides are case-folded, so "NO SUCH PROCESS" matches "No such process".
bool containsIgnoringCase(std::string_view text, std::string_view needle)
{
    return folded(text).indexOf(folded(needle)) >= 0;
}

// The error output as UTF-8 (invalid bytes replaced), white space and line breaks trimmed at both ends.
std::string decodedTrimmed(std::string_view bytes)
{
    return std::string(plain_text::trimmed(plain_text::repairedUTF8(bytes)));
}

}

ActionResult ProcessCollector::terminate(std::int32_t pid, bool force)
{
    if (isRefusedTarget(pid)) {
        return failure(ProcessActionError::cannotTerminateSelf());
    }
    // Looked up before the signal goes out, while the process is sure not to have reacted to it.
    // SIGKILL needs no such check, because it ends a stopped process too.
    const bool wasStopped = !force && isStopped(pid);
    if (::kill(pid, force ? SIGKILL : SIGTERM) != 0) {
        const int error = errno;
        if (error == EPERM) {
            return failure(ProcessActionError::permissionDenied(pid));
        }
        if (error == ESRCH) {
            return failure(ProcessActionError::processNotFound(pid));
        }
        return failure(systemErrorFor(error));
    }
    // A stopped process keeps SIGTERM pending until it runs again.
    if (wasStopped) {
        ::kill(pid, SIGCONT);
    }
    return {};
}

ActionResult ProcessCollector::suspend(
    std::int32_t pid, const std::string& name, const std::unordered_set<std::int32_t>& extraProtectedPIDs)
{
    // SIGSTOP cannot be caught or ignored by its target, so a protected process has to be turned
    // away before the signal is sent.
    if (ProcessProtectionPolicy::isProtectedFromFreeze(pid, name, extraProtectedPIDs)) {
        return failure(ProcessActionError::protectedProcess(pid, name));
    }
    return sendFreezeSignal(pid, SIGSTOP);
}

ActionResult ProcessCollector::resume(std::int32_t pid)
{
    if (isRefusedTarget(pid)) {
        return failure(ProcessActionError::cannotTerminateSelf());
    }
    return sendFreezeSignal(pid, SIGCONT);
}

ActionResult ProcessCollector::setPriority(std::int32_t pid, ProcessPriorityTier tier)
{
    // Unlike the signal actions, this one accepts the program's own pid.
    if (pid < 2) {
        return failure(ProcessActionError::cannotTerminateSelf());
    }
    // A thread started meanwhile by one not changed yet keeps the old value: walk the threads again
    // until one pass finds every thread at the new value.
    const int value = niceValue(tier);
    // Success takes a pass without any change, so a process that needed changing goes through at
    // least two. The limit keeps a process that starts threads without pause from holding the
    // caller here.
    for (int round = 0; round < 50; ++round) {
        bool changed = false;
        for (const std::int32_t id : threadIds(pid)) {
            // -1 is a valid nice value as well as the error return of getpriority, so only errno,
            // cleared beforehand, tells the two apart.
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(id));
            if (errno == 0 && current == value) {
                continue;
            }
            // Set before the attempt, so a thread that ended or could not be read also leads to
            // another pass. After a failed read, the setpriority call below supplies the error
            // that counts.
            changed = true;
            if (::setpriority(PRIO_PROCESS, static_cast<id_t>(id), value) == 0) {
                continue;
            }
            const int error = errno;
            if (error == ESRCH && id != pid) {
                continue; // a thread that ended meanwhile
            }
            // Linux gives EPERM for a process of another user and EACCES for a nice value lowered
            // without the privilege. The tier goes into the error so the same request can be
            // repeated with administrator rights.
            if (error == EPERM || error == EACCES) {
                return failure(ProcessActionError::requiresAdminForPriority(pid, tier));
            }
            // Reached for the pid itself; other threads that ended were skipped above.
            if (error == ESRCH) {
                return failure(ProcessActionError::processNotFound(pid));
            }
            return failure(systemErrorFor(error));
        }
        if (!changed) {
            return {};
        }
    }
    // Fifty passes each found something to change, so the result is reported as a temporary
    // failure.
    return failure(systemErrorFor(EAGAIN));
}

// Order matters: success and dismissal are decided by exit status before the error text is
// searched, and the general error comes last with the exit status in place of an errno.
ActionResult ProcessCollector::mapAdministratorOutcome(
    AdminAction action, std::int32_t pid, int exitStatus, std::string_view standardError)
{
    if (exitStatus == 0) {
        return {};
    }
    // pkexec exits with 126 when the user dismissed the authentication dialog.
    if (exitStatus == 126) {
        return failure(ProcessActionError::userCanceled());
    }
    const auto text = decodedTrimmed(standardError);
    if (text.find("-128") != std::string::npos || containsIgnoringCase(text, "User canceled")) {
        return failure(ProcessActionError::userCanceled());
    }
    if (containsIgnoringCase(text, "No such process")) {
        // A process that is already gone is what a terminate request wanted, so it counts as
        // success. For a priority change it is an error.
        if (action == AdminAction::terminate) {
            return {};
        }
        return failure(ProcessActionError::processNotFound(pid));
    }
    if (containsIgnoringCase(text, "Operation not permitted")) {
        return failure(ProcessActionError::sipProtected(pid));
    }
    return failure(ProcessActionError::systemError(exitStatus, text.empty() ? "osascript error" : text));
}

ActionResult ProcessCollector::terminateWithAdminPrivileges(std::int32_t pid, bool force, std::stop_token stop)
{
    if (isRefusedTarget(pid)) {
        return failure(ProcessActionError::cannotTerminateSelf());
    }
    const auto outcome
        = AdministratorPrompt::run({ "/bin/kill", "-s", force ? "KILL" : "TERM", std::to_string(pid) }, stop);
    // No outcome means there is no exit status to map; -1 stands in its place beside the message
    // from the prompt.
    if (!outcome) {
        return failure(ProcessActionError::systemError(-1, outcome.error()));
    }
    return mapAdministratorOutcome(AdminAction::terminate, pid, outcome->exitStatus, outcome->standardError);
}

// In the argument list for /bin/sh -c, "sh" becomes $0 of the script, the pid $1 and the nice
// value $2. They are passed as arguments and not pasted into the script text.
ActionResult ProcessCollector::setPriorityWithAdminPrivileges(std::int32_t pid, ProcessPriorityTier tier)
{
    if (pid < 2) {
        return failure(ProcessActionError::cannotTerminateSelf());
    }
    // The threads are those present when the privileged step runs, not when the prompt opened.
    const auto outcome = AdministratorPrompt::run({ "/bin/sh", "-c", threadPriorityScript("/usr/bin/renice"),
        "sh", std::to_string(pid), std::to_string(niceValue(tier)) });
    if (!outcome) {
        return failure(ProcessActionError::systemError(-1, outcome.error()));
    }
    return mapAdministratorOutcome(AdminAction::priority, pid, outcome->exitStatus, outcome->standardError);
}

}
