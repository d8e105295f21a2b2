#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvantis::test
{

// A child process owned by a test: killed and reaped when the object goes away.
class ChildProcess
{
public:
    // Forks; the child runs `body` and exits with its result (0 when it returns normally).
    static ChildProcess fork(const std::function<int()>& body);
    // Starts a program with an argument vector (no shell), standard output to the null device.
    static ChildProcess spawn(const std::vector<std::string>& arguments);

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Waits for the exit and returns the exit status (-1 when killed by a signal or not reaped in time).
    int wait(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Leaves the child to the caller (for a zombie the test reaps itself).
    pid_t release();

private:
    explicit ChildProcess(pid_t pid)
        : pid_(pid)
    {
    }
    pid_t pid_ = -1;
};

// A child that sleeps in pause() on its main thread and `extraThreads` more, in a session of its own when
// asked (within one session anyone may send SIGCONT); returns once every thread exists.
ChildProcess sleeper(int extraThreads = 0, bool ownSession = false);
// Nice value of every thread of a process (field 19 of each task's stat).
std::vector<int> threadNiceValues(pid_t pid);
// Runs `body` in a forked child after `prepare` (false: it failed) and returns the text `body` produced.
std::string outputOfChild(const std::function<bool()>& prepare, const std::function<std::string()>& body);
// A `prepare` step that drops every group and switches the child to the given user for good.
std::function<bool()> becomeUser(uid_t uid, gid_t gid);

// The state letter of /proc/PID/stat, or '?' when the process is gone.
char processState(pid_t pid);
// Running or sleeping: neither stopped nor ended. A sleeper may be caught running for a moment.
inline bool isAwake(char state) { return state == 'R' || state == 'S'; }
// Polls until the state letter is one of `states`; false at the deadline.
bool waitForState(
    pid_t pid, std::string_view states, std::chrono::milliseconds deadline = std::chrono::seconds(5));
// runProgram's standard output, whatever the exit code; an empty string when it cannot start.
std::string runForOutput(const std::vector<std::string>& arguments);

}
