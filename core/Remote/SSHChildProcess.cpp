/*
 * Starts a child process and follows it until it ends. start() spawns it, hands the pipe ends to
 * the caller and creates the object, whose constructor starts a detached thread that waits for the
 * exit. That thread alone reaps the child and records the status in State; isRunning(),
 * terminate() and waitForExit() read State under its lock.
 */
#include "core/Remote/SSHChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvantis
{

// Held by shared pointers in the object and the waiting thread, so it stays valid if the object is
// destroyed first.
struct SSHChildProcess::State {
    std::mutex lock;
    std::condition_variable ended;
    bool reaped = false;
    int status = 0;
};

namespace
{

int exitStatus(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child ended by SIGTERM gives 15, the bare signal number, not the 143 a shell reports.
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    return -1;
}

}

std::expected<std::pair<std::shared_ptr<SSHChildProcess>, SSHChildProcess::Pipes>, std::error_code>
SSHChildProcess::start(const Spec& spec)
{
    ChildSpawnRequest request;
    request.arguments = { spec.program };
    request.arguments.insert(request.arguments.end(), spec.arguments.begin(), spec.arguments.end());
    request.environment = spec.environment;
    request.input = spec.input;
    request.output = spec.output;
    request.error = spec.error;
    const auto spawned = spawnChild(request);
    if (!spawned) {
        return std::unexpected(spawned.error());
    }
    std::shared_ptr<SSHChildProcess> child(new SSHChildProcess(spawned->pid));
    return std::pair { child, Pipes { spawned->input, spawned->output, spawned->error } };
}

SSHChildProcess::SSHChildProcess(pid_t pid)
    : pid_(pid)
    , state_(std::make_shared<State>())
{
    std::thread([pid, state = state_] {
        siginfo_t info {};
        // Wait without reaping first, so that terminate() can still signal the pid safely until the
        // flag below is set under the lock.
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) { }
        // Reaping frees the pid for reuse, so the reap and the flag change under one lock;
        // terminate() then sees either an unreaped pid or the flag.
        std::lock_guard guard(state->lock);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        state->status = exitStatus(status);
        state->reaped = true;
        state->ended.notify_all();
    }).detach();
}

// Neither signals nor waits for the child; the detached thread goes on and reaps it later.
SSHChildProcess::~SSHChildProcess() = default;

bool SSHChildProcess::isRunning() const
{
    std::lock_guard guard(state_->lock);
    return !state_->reaped;
}

void SSHChildProcess::terminate()
{
    std::lock_guard guard(state_->lock);
    if (!state_->reaped) {
        ::kill(pid_, SIGTERM);
    }
}

std::optional<int> SSHChildProcess::waitForExit(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock guard(state_->lock);
    if (!state_->ended.wait_until(guard, deadline, [&] { return state_->reaped; })) {
        return std::nullopt;
    }
    return state_->status;
}

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : overrides) {
        // The "=" keeps an override of PATH from removing PATH_EXTRA. If a name is given twice,
        // the last value stays.
        const std::string prefix = name + "=";
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        entries.push_back(prefix + value);
    }
    return entries;
}

}
