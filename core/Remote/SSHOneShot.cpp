/*
 * Runs one ssh command under a single deadline and reports what it printed and how it ended. After
 * the start it polls the captured pipes until they end, then waits for the exit status in the time
 * left. A failed start, a stop and a timeout are reported through fields of the outcome, and
 * output read before a stop or timeout is kept.
 */
#include "core/Remote/SSHOneShot.hpp"

#include "core/Remote/SSHChildProcess.hpp"
#include "core/Services/CurrentJobStop.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace orvantis
{

SSHOneShotOutcome runSSHOneShot(const SSHOneShotRun& run)
{
    SSHOneShotOutcome outcome;
    // Taken before the start, so the time to spawn the child counts too.
    const auto deadline = std::chrono::steady_clock::now() + run.deadline;
    using Stream = SSHChildProcess::Stream;
    // A stream nobody reads goes to the null device, as an unread pipe could fill up and block the
    // child.
    auto started = SSHChildProcess::start({
        .program = run.program,
        .arguments = run.arguments,
        .environment = run.environment,
        .input = Stream::devNull,
        .output = run.captureOutput ? Stream::pipe : Stream::devNull,
        .error = run.captureError ? Stream::pipe : Stream::devNull,
    });
    if (!started) {
        outcome.startError = started.error().message();
        return outcome;
    }
    auto& [child, pipes] = *started;
    // Ending the child closes its pipes, which ends the loop below.
    const std::stop_token stop = run.stop.stop_possible() ? run.stop : currentJobStopToken();
    // The copied pointer keeps the child alive for the callback, which runs at once if the stop
    // was already requested.
    const std::stop_callback end(stop, [child] { child->terminate(); });
    struct Source {
        int fd;
        std::string* sink;
    };
    std::vector<Source> open;
    if (pipes.output >= 0) {
        open.push_back({ pipes.output, &outcome.output });
    }
    if (pipes.error >= 0) {
        open.push_back({ pipes.error, &outcome.errorOutput });
    }
    char buffer[16384];
    while (!open.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so 0.4 ms left counts as 0 and ends the run. A poll that times
        // out also comes back to this test.
        if (left.count() <= 0) {
            outcome.timedOut = true;
            break;
        }
        std::vector<pollfd> polled;
        for (const auto& source : open) {
            polled.push_back({ source.fd, POLLIN, 0 });
        }
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            break;
        }
        // Goes backwards because erasing open[i] shifts only the entries after it, so the lower
        // indexes still match `polled`.
        for (std::size_t i = polled.size(); i-- > 0;) {
            // Hang-ups and errors are reported without being asked for; the read then returns any
            // remaining data or the end.
            if (polled[i].revents == 0) {
                continue;
            }
            const ssize_t count = ::read(open[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                open[i].sink->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(open[i].fd);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    for (const auto& source : open) {
        ::close(source.fd);
    }
    // Tested before the exit status, since a child ended by the stop would otherwise look like an
    // ordinary finish.
    if (stop.stop_requested()) {
        outcome.stopped = true;
        child->terminate();
        return outcome;
    }
    if (!outcome.timedOut) {
        // The pipes can end before the child does, so its exit still needs a wait.
        if (const auto status = child->waitForExit(deadline)) {
            outcome.exitStatus = *status;
            return outcome;
        }
        outcome.timedOut = true;
    }
    child->terminate();
    return outcome;
}

}
