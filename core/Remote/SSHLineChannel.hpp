#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace orvantis
{

// The queue of output lines of one ssh session, between its output reader and the reads waiting for a
// block. A line goes straight to the oldest waiting read, so reads are served in the order they began.
class LineChannel
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Dropped when the channel is finished.
    void yield(std::string line);
    // Ends every waiting read with no line; buffered lines are still handed out afterwards.
    void finish();
    // The oldest buffered line, else waits for one. No line when the channel is finished, `stop` is
    // requested or `deadline` passes; the caller tells these apart.
    std::optional<std::string> nextLine(
        std::stop_token stop = {}, std::optional<Deadline> deadline = std::nullopt);
    // Ends the waiting read with that id with no line; an unknown id is ignored.
    void cancelWaiter(std::uint64_t id);
    bool isFinished() const;

private:
    struct Waiter {
        std::uint64_t id = 0;
        std::optional<std::string> line;
        bool done = false;
        std::condition_variable wakeUp;
    };

    // Removes the waiter under the held lock; returns it for completion after the lock is released.
    std::shared_ptr<Waiter> takeWaiter(std::uint64_t id);

    mutable std::mutex lock_;
    std::deque<std::string> buffer_;
    std::list<std::shared_ptr<Waiter>> waiters_;
    bool isFinished_ = false;
    std::uint64_t nextWaiterId_ = 1;
};

// The bounded tail of one session's error output, kept for classifying a session that ended early.
class StderrBox
{
public:
    using Deadline = std::chrono::steady_clock::time_point;
    static constexpr std::size_t maxCharacters = 2048;

    // Appends decoded error output, keeping only the last `maxCharacters` user-perceived characters.
    void append(std::string_view text);
    // Called once the error output has ended; later calls do nothing.
    void markFinished();
    // Waits for the end of the error output; false when `deadline` passed or `stop` was requested first.
    bool waitUntilEOF(std::stop_token stop = {}, std::optional<Deadline> deadline = std::nullopt);
    std::string text() const;
    bool isFinished() const;

private:
    mutable std::mutex lock_;
    std::condition_variable_any finished_;
    std::string text_;
    bool isFinished_ = false;
};

}
