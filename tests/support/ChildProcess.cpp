/*
 * Starts children for tests, by forking a function or spawning a program, and holds the pid in a
 * movable object that kills and reaps the child on destruction. The pid doubles as the ownership
 * flag: above zero there is a child to end, while a successful wait(), release() and move
 * construction set it to -1. The free functions below read /proc for a process's state and thread
 * nice values, and sleeper() polls the latter to learn when its child is ready. outputOfChild()
 * brings text back from a forked child through a pipe.
 */
#include "tests/support/ChildProcess.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include "tests/support/ProgramOutput.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvantis::test
{

namespace
{

// The pointers borrow the strings' own storage, so `arguments` must outlive the result and stay
// unchanged. The null entry at the end marks where the list stops.
std::vector<char*> argumentVector(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

}

ChildProcess ChildProcess::fork(const std::function<int()>& body)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A test that crashes must not leave its children behind holding its output pipe.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl() took effect, and then no signal would come. A
        // changed parent pid reveals that, and the child leaves with 98.
        if (::getppid() != parent) {
            ::_exit(98);
        }
        int status = 0;
        try {
            status = body();
        } catch (...) {
            // An exception must not unwind into the child's copy of the test's own stack, so it
            // becomes status 99. _exit() then skips the exit handlers and stdio buffers inherited
            // from the parent.
            status = 99;
        }
        ::_exit(status);
    }
    return ChildProcess(pid);
}

ChildProcess ChildProcess::spawn(const std::vector<std::string>& arguments)
{
    auto argv = argumentVector(arguments);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawnp() searches PATH and reports an error through its return value, so zero means
    // success.
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // A pid of -1 handed to kill() would signal every process on the machine.
    if (failed != 0 || pid <= 1) {
        throw std::runtime_error("could not start " + arguments.front());
    }
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_)
{
    // Without this both objects would kill and reap the same pid.
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // A child this object already held moves to `other` and is ended by that object's destructor,
    // not here.
    std::swap(pid_, other.pid_);
    return *this;
}

ChildProcess::~ChildProcess()
{
    // SIGKILL cannot be caught or ignored, so the blocking waitpid() after it does not depend on
    // the child's cooperation; it also clears the zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int ChildProcess::wait(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (pid_ > 0) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, which leads to the sleep
        // below and another try.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A reaped pid can be given to a new process, so it is forgotten before the destructor
            // could signal a stranger.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // On a timeout the pid is kept, so the destructor still ends the child and a later wait()
        // can try again.
        if (done < 0 || std::chrono::steady_clock::now() > end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

pid_t ChildProcess::release()
{
    const pid_t pid = pid_;
    pid_ = -1;
    return pid;
}

char processState(pid_t pid)
{
    const std::string text = linux_text::readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // The command name may contain ')' itself, so the last one counts: in "42 (a) b) S 1" the
    // state S stands two characters after it.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        return '?';
    }
    return text[close + 2];
}

bool waitForState(pid_t pid, std::string_view states, std::chrono::milliseconds deadline)
{
    // A process that is gone reads as '?', so passing '?' among `states` waits for it to vanish. A
    // deadline of zero gives false without a look.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (states.find(processState(pid)) != std::string_view::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string runForOutput(const std::vector<std::string>& arguments)
{
    return runProgram(arguments).output;
}

ChildProcess sleeper(int extraThreads, bool ownSession)
{
    auto child = ChildProcess::fork([extraThreads, ownSession] {
        if (ownSession) {
            ::setsid();
        }
        std::vector<std::thread> threads;
        for (int index = 0; index < extraThreads; ++index) {
            threads.emplace_back([] {
                for (;;) {
                    ::pause();
                }
            });
        }
        for (;;) {
            ::pause();
        }
        // Never reached, but it gives the lambda the int result that fork() asks for.
        return 0;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The main thread counts too, so two extra threads mean waiting for three values. A requested
    // session is ready once its id equals the child's pid. After five seconds the child is
    // returned as it stands.
    while (std::chrono::steady_clock::now() < deadline
        && (threadNiceValues(child.pid()).size() < static_cast<std::size_t>(extraThreads) + 1
            || (ownSession && ::getsid(child.pid()) != child.pid()))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child;
}

std::vector<int> threadNiceValues(pid_t pid)
{
    std::vector<int> values;
    std::error_code error;
    for (const auto& task :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string text = linux_text::readFile(task.path() / "stat").value_or("");
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // The text after the name starts at field 3 and each read overwrites the last, so `field`
        // ends up holding field 19, the nice value.
        for (int number = 3; number <= 19; ++number) {
            fields >> field;
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

std::string outputOfChild(const std::function<bool()>& prepare, const std::function<std::string()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "pipe failed";
    }
    auto child = ChildProcess::fork([&] {
        ::close(pipeEnds[0]);
        // A failed `prepare` sends back errno as text in place of the body's result, so the test
        // sees why.
        const std::string text = prepare() ? body() : "could not prepare the child: " + std::to_string(errno);
        return ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    });
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t count;
    // Reading ends when no write end is left open, hence the parent's close above. It comes before
    // wait() because a child with more text than the pipe holds blocks until someone reads.
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    child.wait(std::chrono::seconds(30));
    return output;
}

std::function<bool()> becomeUser(uid_t uid, gid_t gid)
{
    return [uid, gid] {
        // Changing groups needs privileges that the user switch gives up, so setresuid() comes
        // last. The chain stops at the first failure, leaving its errno for outputOfChild() to
        // report.
        return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0
            && ::setresuid(uid, uid, uid) == 0;
    };
}

}
