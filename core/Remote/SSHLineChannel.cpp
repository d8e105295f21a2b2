/*
 * Passes lines from a producer to blocked readers, and separately collects error text with a mark
 * for its end. A line goes to the oldest waiter or, with none waiting, into the buffer; nextLine
 * empties the buffer before it queues a waiter. A waiter leaves the list under the lock whenever
 * it is completed, so a line, the finish, a cancellation and a timeout cannot complete it twice.
 */
#include "core/Remote/SSHLineChannel.hpp"

#include "core/Remote/SSHText.hpp"

namespace orvantis
{

void LineChannel::yield(std::string line)
{
    // Shared ownership keeps the condition variable alive for the notify after the unlock, when
    // the reader may already have returned.
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard guard(lock_);
        if (isFinished_) {
            return;
        }
        // Lines are buffered only when nobody waits, and readers wait only when the buffer is
        // empty, so the two are never filled together and lines keep their order.
        if (waiters_.empty()) {
            buffer_.push_back(std::move(line));
            return;
        }
        waiter = waiters_.front();
        waiters_.pop_front();
        waiter->line = std::move(line);
        waiter->done = true;
    }
    waiter->wakeUp.notify_one();
}

void LineChannel::finish()
{
    std::list<std::shared_ptr<Waiter>> ended;
    {
        std::lock_guard guard(lock_);
        isFinished_ = true;
        ended.swap(waiters_);
        for (auto& waiter : ended) {
            waiter->done = true;
        }
    }
    for (auto& waiter : ended) {
        waiter->wakeUp.notify_one();
    }
}

// Null means the waiter has already been completed or was never queued.
std::shared_ptr<LineChannel::Waiter> LineChannel::takeWaiter(std::uint64_t id)
{
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        if ((*it)->id == id) {
            auto waiter = *it;
            waiters_.erase(it);
            waiter->done = true;
            return waiter;
        }
    }
    return nullptr;
}

void LineChannel::cancelWaiter(std::uint64_t id)
{
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard guard(lock_);
        waiter = takeWaiter(id);
    }
    if (waiter) {
        waiter->wakeUp.notify_one();
    }
}

std::optional<std::string> LineChannel::nextLine(std::stop_token stop, std::optional<Deadline> deadline)
{
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard guard(lock_);
        waiter->id = nextWaiterId_++;
    }
    // Registered before the lock is taken again: a stop that arrives at once runs cancelWaiter, which
    // needs the lock, and finds nothing to cancel; the check below catches that case.
    std::stop_callback onStop(stop, [this, id = waiter->id] { cancelWaiter(id); });
    // Declared after `onStop`, so the lock is released first on return. The callback's destructor
    // waits for a running cancelWaiter, which needs this lock, and would deadlock the other way
    // round.
    std::unique_lock guard(lock_);
    if (!buffer_.empty()) {
        auto line = std::move(buffer_.front());
        buffer_.pop_front();
        return line;
    }
    if (isFinished_ || stop.stop_requested()) {
        return std::nullopt;
    }
    waiters_.push_back(waiter);
    if (deadline) {
        // A timed-out waiter has to leave the list, or a later yield would give its line to a
        // reader that has gone.
        if (!waiter->wakeUp.wait_until(guard, *deadline, [&] { return waiter->done; })) {
            takeWaiter(waiter->id);
        }
    } else {
        waiter->wakeUp.wait(guard, [&] { return waiter->done; });
    }
    // Holds a line only if yield filled it; the other endings leave it absent.
    return std::move(waiter->line);
}

bool LineChannel::isFinished() const
{
    std::lock_guard guard(lock_);
    return isFinished_;
}

void StderrBox::append(std::string_view text)
{
    std::lock_guard guard(lock_);
    text_ += text;
    // Counting clusters is only needed once the bytes could hold more than the bound.
    if (text_.size() > maxCharacters) {
        text_ = lastGraphemes(text_, maxCharacters);
    }
}

void StderrBox::markFinished()
{
    {
        std::lock_guard guard(lock_);
        if (isFinished_) {
            return;
        }
        isFinished_ = true;
    }
    finished_.notify_all();
}

// The result is the flag itself, so it is true once the output has ended, even if a stop was
// requested as well.
bool StderrBox::waitUntilEOF(std::stop_token stop, std::optional<Deadline> deadline)
{
    std::unique_lock guard(lock_);
    if (deadline) {
        return finished_.wait_until(guard, stop, *deadline, [&] { return isFinished_; });
    }
    return finished_.wait(guard, stop, [&] { return isFinished_; });
}

std::string StderrBox::text() const
{
    std::lock_guard guard(lock_);
    return text_;
}

bool StderrBox::isFinished() const
{
    std::lock_guard guard(lock_);
    return isFinished_;
}

}
