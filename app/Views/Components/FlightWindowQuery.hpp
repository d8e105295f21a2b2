#pragma once

#include "core/Models/FlightFrame.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvantis {

class FlightRecorderStore;

// A view's reading of the flight recorder for one host and window, off the main thread. The host key
// and the time are taken on the main thread; the frames are read on a worker and handed back by a
// queued call, and applied only while host and window are still the ones last asked for (the newest
// request wins). One read runs at a time: requests made meanwhile coalesce into one more read after it.
// Ending the view asks a running read to stop, so neither the view nor the quit ever waits for it.
class FlightWindowQuery : public QObject {
    Q_OBJECT
public:
    struct Answer {
        std::string hostKey;
        FlightTimeWindow window = FlightTimeWindow::oneMinute;
        std::int64_t nowMs = 0;
        std::vector<FlightFrame> frames;

        std::int64_t windowStartMs() const { return nowMs - durationMs(window); }
    };
    // Runs on a worker: the frames of the host's window ending at nowMs; checks the token between rows.
    using Runner = std::function<std::vector<FlightFrame>(const std::string& hostKey, FlightTimeWindow window,
                                                          std::int64_t nowMs, std::stop_token stop)>;
    using Clock = std::function<std::int64_t()>;

    static constexpr int maxPoints = 160;

    FlightWindowQuery(Runner runner, std::function<void(const Answer&)> onAnswer, QObject* parent = nullptr,
                      Clock clock = systemMilliseconds);
    ~FlightWindowQuery() override;

    // The recorder's window read with at most maxPoints frames.
    static Runner recorderRunner(std::shared_ptr<FlightRecorderStore> recorder);
    static std::int64_t systemMilliseconds();

    // Asks for the host's window as of now.
    void request(const std::string& hostKey, FlightTimeWindow window);
    bool isRunning() const { return running_; }

private:
    struct Target {
        std::string hostKey;
        FlightTimeWindow window;
    };

    void start();
    void deliver(Answer answer);

    Runner runner_;
    std::function<void(const Answer&)> onAnswer_;
    Clock clock_;
    std::optional<Target> target_;
    bool running_ = false;
    bool pending_ = false;
    std::stop_source stop_;
};

}
