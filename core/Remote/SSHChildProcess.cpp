#include "core/Remote/SSHChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvantis
{

struct SSHChildProcess::State {
    std::mutex lock;
    std::condition_variable ended;
    bool reaped = false;
    int status = 0;
};

namespace
{

class FileActions
{
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

void closeAll(std::initializer_list<int> fds)
{
    for (const int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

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

int exitStatus(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    return -1;
}

}

std::expected<std::pair<std::shared_ptr<SSHChildProcess>, SSHChildProcess::Pipes>, std::error_code>
SSHChildProcess::start(const Spec& spec)
{
    // Every pipe end is close-on-exec: a copy leaked into another child would keep a pipe open after
    // ssh exits, and the end of the stream would come only at the time-out.
    int streams[3][2] = { { -1, -1 }, { -1, -1 }, { -1, -1 } };
    const Stream kinds[3] = { spec.input, spec.output, spec.error };
    for (int i = 0; i < 3; ++i) {
        if (kinds[i] == Stream::pipe && ::pipe2(streams[i], O_CLOEXEC) != 0) {
            const std::error_code error(errno, std::generic_category());
            for (auto& pair : streams) {
                closeAll({ pair[0], pair[1] });
            }
            return std::unexpected(error);
        }
    }
    FileActions actions;
    for (int i = 0; i < 3; ++i) {
        if (kinds[i] == Stream::pipe) {
            // The child's end: read end for its input, write end for its outputs.
            ::posix_spawn_file_actions_adddup2(actions.get(), i == 0 ? streams[i][0] : streams[i][1], i);
        } else {
            ::posix_spawn_file_actions_addopen(
                actions.get(), i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    // Descriptors opened elsewhere in the program without close-on-exec stay out of the child too.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    std::vector<std::string> argv { spec.program };
    argv.insert(argv.end(), spec.arguments.begin(), spec.arguments.end());
    auto argvPointers = pointers(argv);
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    if (spec.environment) {
        environment = *spec.environment;
        environmentPointers = pointers(environment);
    }
    // SIGPIPE is ignored in this process; ssh gets the default back.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, spec.program.c_str(), actions.get(), &attributes,
        argvPointers.data(), spec.environment ? environmentPointers.data() : environ);
    ::posix_spawnattr_destroy(&attributes);
    closeAll({ streams[0][0], streams[1][1], streams[2][1] });
    if (spawnError != 0) {
        closeAll({ streams[0][1], streams[1][0], streams[2][0] });
        return std::unexpected(std::error_code(spawnError, std::generic_category()));
    }
    std::shared_ptr<SSHChildProcess> child(new SSHChildProcess(pid));
    return std::pair { child, Pipes { streams[0][1], streams[1][0], streams[2][0] } };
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
        std::lock_guard guard(state->lock);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        state->status = exitStatus(status);
        state->reaped = true;
        state->ended.notify_all();
    }).detach();
}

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
        const std::string prefix = name + "=";
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        entries.push_back(prefix + value);
    }
    return entries;
}

}
