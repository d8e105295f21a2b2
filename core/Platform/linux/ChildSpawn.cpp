/*
 * Starts child processes by fork and exec. spawnChild makes the pipes and everything that needs
 * memory or a lock, forks with all signals blocked, and runChild then arranges streams, limits and
 * descriptors in the child before exec. A close-on-exec report pipe tells the parent how that
 * went: end of file means exec succeeded, an errno value means it failed. raiseDescriptorLimit
 * shares the remembered original limit with spawnChild, so children get the old soft limit back.
 */
#include "core/Platform/linux/ChildSpawn.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvantis
{

namespace
{

std::mutex limitLock;
std::optional<rlimit> limitBeforeRaise;

// The RLIMIT_NOFILE a child gets: the soft limit from before the raise under today's hard limit.
std::optional<rlimit> childDescriptorLimit()
{
    std::lock_guard guard(limitLock);
    rlimit current {};
    if (!limitBeforeRaise || ::getrlimit(RLIMIT_NOFILE, &current) != 0) {
        return std::nullopt;
    }
    rlimit restored = current;
    restored.rlim_cur = std::min(limitBeforeRaise->rlim_cur, current.rlim_max);
    return restored;
}

// Builds the null-terminated array that execve expects: two texts give three entries. The entries
// point into texts, which must stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

void closeAll(std::initializer_list<int> fds)
{
    for (const int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Closes first to last, both included; an empty range does nothing. If close_range fails,
// descriptors are closed one by one, and limit keeps that loop from running up to ~0U.
void closeFrom(unsigned first, unsigned last, rlim_t limit)
{
    if (first > last) {
        return;
    }
    if (::close_range(first, last, 0) != 0) {
        for (rlim_t fd = first; fd <= last && fd < limit; ++fd) {
            ::close(static_cast<int>(fd));
        }
    }
}

// Everything the child does between fork and exec, prepared before the fork: after it, only
// async-signal-safe calls are allowed.
struct ChildPlan {
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
    int streams[3] = { -1, -1, -1 }; // the child's ends; -1 for /dev/null
    int report = -1;
    bool newSession = false;
    std::optional<rlimit> descriptorLimit;
};

// The child's errno goes to the parent, which gives it as the start's error.
[[noreturn]] void reportAndExit(int report)
{
    // Saved first, because a failing write would overwrite errno.
    const int error = errno;
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) { }
    ::_exit(127);
}

[[noreturn]] void runChild(const ChildPlan& plan)
{
    struct sigaction defaults {
    };
    defaults.sa_handler = SIG_DFL;
    // Exec resets handlers by itself but keeps ignored signals ignored, so each one is set to
    // default here. SIGKILL and SIGSTOP refuse the change, which does no harm.
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &defaults, nullptr);
    }
    // Unblocked only after the reset above: a pending signal delivered earlier could still run one
    // of the parent's handlers.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    for (int target = 0; target < 3; ++target) {
        int source = plan.streams[target];
        const bool opened = source < 0;
        if (opened) {
            source = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
        }
        // dup2 clears close-on-exec on the copy, but does nothing when both numbers are equal. In
        // that case the flag is cleared by hand, or exec would close the stream.
        const bool placed
            = source == target ? ::fcntl(target, F_SETFD, 0) == 0 : ::dup2(source, target) == target;
        if (!placed) {
            reportAndExit(plan.report);
        }
        if (opened && source != target) {
            ::close(source);
        }
    }
    if (plan.newSession) {
        ::setsid();
    }
    rlimit current {};
    ::getrlimit(RLIMIT_NOFILE, &current);
    // Read before the limit is lowered. With a soft limit raised to 524288 and put back to 1024,
    // descriptor 5000 may be open, and a loop bounded by 1024 would miss it.
    const rlim_t highest = current.rlim_cur;
    if (plan.descriptorLimit) {
        ::setrlimit(RLIMIT_NOFILE, &*plan.descriptorLimit);
    }
    // The report pipe stays open until exec closes it; every other inherited descriptor goes now.
    const auto report = static_cast<unsigned>(plan.report);
    // With the report pipe at 9, the two calls close 3 to 8 and everything from 10 up.
    closeFrom(3, report - 1, highest);
    closeFrom(report + 1, ~0U, highest);

    ::execve(plan.arguments[0], plan.arguments, plan.environment);
    // Reached only when execve has failed, since it does not return on success.
    reportAndExit(plan.report);
}

}

rlimit raiseDescriptorLimit()
{
    std::lock_guard guard(limitLock);
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return limit;
    }
    // Recorded once: a later call would otherwise store the already raised value as the original.
    if (!limitBeforeRaise) {
        limitBeforeRaise = limit;
    }
    // An unlimited hard limit is replaced by 1048576 as the target. A soft limit of 1024 under a
    // hard one of 524288 becomes 524288.
    const rlim_t ceiling = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < ceiling) {
        rlimit raised = limit;
        raised.rlim_cur = ceiling;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit;
}

std::expected<SpawnedChild, std::error_code> spawnChild(const ChildSpawnRequest& request)
{
    if (request.arguments.empty()) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    int pipes[3][2] = { { -1, -1 }, { -1, -1 }, { -1, -1 } };
    int report[2] = { -1, -1 };
    // Works at any stage of the setup, because ends that are not open, or are already handed on,
    // hold -1 and are skipped.
    auto closeEverything = [&] {
        for (auto& pair : pipes) {
            closeAll({ pair[0], pair[1] });
        }
        closeAll({ report[0], report[1] });
    };
    const ChildSpawnRequest::Stream kinds[3] = { request.input, request.output, request.error };
    for (int i = 0; i < 3; ++i) {
        if (kinds[i] == ChildSpawnRequest::Stream::pipe && ::pipe2(pipes[i], O_CLOEXEC) != 0) {
            // Taken before the cleanup, whose close calls may change errno.
            const std::error_code error(errno, std::generic_category());
            closeEverything();
            return std::unexpected(error);
        }
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const std::error_code error(errno, std::generic_category());
        closeEverything();
        return std::unexpected(error);
    }

    // Copied because execve takes pointers to non-const characters, and done before the fork
    // because allocating is not async-signal-safe.
    std::vector<std::string> arguments = request.arguments;
    const auto argumentPointers = pointers(arguments);
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    if (request.environment) {
        environment = *request.environment;
        environmentPointers = pointers(environment);
    }
    ChildPlan plan;
    plan.arguments = argumentPointers.data();
    plan.environment = request.environment ? environmentPointers.data() : environ;
    // The child's end: the read end for its input, the write end for its outputs.
    plan.streams[0] = pipes[0][0];
    plan.streams[1] = pipes[1][1];
    plan.streams[2] = pipes[2][1];
    plan.report = report[1];
    plan.newSession = request.newSession;
    // Takes limitLock, so it must run before the fork: another thread's lock would stay locked for
    // good in the child.
    plan.descriptorLimit = childDescriptorLimit();

    // No handler of ours may run in the child before its dispositions are reset.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        runChild(plan);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The parent must drop its copy of the report pipe's write end, or the read below would never
    // see end of file. The -1 values keep closeEverything from closing these numbers again.
    closeAll({ pipes[0][0], pipes[1][1], pipes[2][1], report[1] });
    pipes[0][0] = pipes[1][1] = pipes[2][1] = report[1] = -1;
    if (pid < 0) {
        closeEverything();
        return std::unexpected(std::error_code(forkError, std::generic_category()));
    }

    int childError = 0;
    ssize_t count = 0;
    // Blocks until the child has reached exec or given up, so a start failure is known before this
    // function returns.
    while ((count = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) { }
    if (count == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        // The child that failed to start is reaped here, since the caller never learns its pid.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        closeEverything();
        return std::unexpected(std::error_code(childError, std::generic_category()));
    }
    ::close(report[0]);
    return SpawnedChild { pid, pipes[0][1], pipes[1][0], pipes[2][0] };
}

}
