/*
 * Runs window reads one after another and hands back the answers that still match the latest
 * request. request stores the target and either starts a read or marks one as pending; start
 * launches the worker; deliver closes the cycle and starts the pending read. The running_ and
 * pending_ flags need no lock because the worker never touches them and deliver comes through the
 * main thread's event queue.
 */
#include "app/Views/Components/FlightWindowQuery.hpp"

#include "app/State/BackgroundThreads.hpp"
#include "core/Services/FlightRecorderStore.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>

namespace orvantis {

FlightWindowQuery::FlightWindowQuery(Runner runner, std::function<void(const Answer&)> onAnswer, QObject* parent,
                                     Clock clock)
    : QObject(parent)
    , runner_(std::move(runner))
    , onAnswer_(std::move(onAnswer))
    , clock_(std::move(clock))
{
}

FlightWindowQuery::~FlightWindowQuery() { stop_.request_stop(); }

FlightWindowQuery::Runner FlightWindowQuery::recorderRunner(std::shared_ptr<FlightRecorderStore> recorder)
{
    return [recorder = std::move(recorder)](const std::string& hostKey, FlightTimeWindow window, std::int64_t nowMs,
                                            std::stop_token stop) {
        return recorder->frames(hostKey, window, maxPoints, nowMs, std::move(stop));
    };
}

std::int64_t FlightWindowQuery::systemMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void FlightWindowQuery::request(const std::string& hostKey, FlightTimeWindow window)
{
    target_ = Target{hostKey, window};
    if (running_) {
        pending_ = true;
        return;
    }
    start();
}

void FlightWindowQuery::start()
{
    running_ = true;
    pending_ = false;
    // The answer doubles as the question: host, window and time are fixed before the worker
    // starts, and the worker fills in the empty frames.
    Answer question{target_->hostKey, target_->window, clock_(), {}};
    QPointer<FlightWindowQuery> guard(this);
    // The worker gets its own copy of the runner, so it does not reach into this object, which may
    // be destroyed during the read.
    stop_ = runInBackground([runner = runner_, question = std::move(question), guard](std::stop_token stop) mutable {
        question.frames = runner(question.hostKey, question.window, question.nowMs, stop);
        QCoreApplication* app = QCoreApplication::instance();
        if (stop.stop_requested() || app == nullptr)
            return;
        // Queued to the main thread; the guard tells there whether the view still exists.
        QMetaObject::invokeMethod(
            app,
            [guard, answer = std::move(question)]() mutable {
                if (guard)
                    guard->deliver(std::move(answer));
            },
            Qt::QueuedConnection);
    });
}

void FlightWindowQuery::deliver(Answer answer)
{
    running_ = false;
    const bool current = target_ && answer.hostKey == target_->hostKey && answer.window == target_->window;
    // Asked for A, then B and C while A is read, this starts a single read for C, and A's answer
    // is dropped. It runs before the callback, so a request made from inside the callback sees
    // running_ set and waits its turn.
    if (pending_)
        start();
    if (current && onAnswer_)
        onAnswer_(answer);
}

}
