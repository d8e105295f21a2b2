#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace orvantis
{

// Turns SIGTERM, SIGINT and SIGHUP into one main-thread signal, so a logout or a kill takes the same
// quit path as the Quit command. The handler only writes a byte into a pipe; the notifier reads it on
// the main thread.
class QuitSignals final : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Installs the handlers; false when the pipe or a handler could not be set up.
    bool install();

signals:
    // Emitted once per delivered signal, on the main thread.
    void quitRequested(int signalNumber);

private:
    void drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}
