/*
 * Starts a connection test on a background thread, keeps a stop handle for each running test in
 * one process-wide registry, and posts the outcome to the application object's thread. The starter
 * registers the handle, the worker removes it when the test returns, and the quit handler closes
 * the registry and asks the remaining tests to stop. One mutex guards all of that shared state.
 */
#include "app/Views/Remote/ConnectionTestRunner.hpp"

#include "app/State/BackgroundThreads.hpp"

#include <QCoreApplication>

#include <map>
#include <mutex>

namespace orvantis
{

namespace
{

// The tests still running and whether results may still be posted; the main thread closes it at quit.
struct RunningTests {
    std::mutex mutex;
    bool open = true;
    bool watchingQuit = false;
    std::uint64_t nextID = 0;
    std::map<std::uint64_t, std::stop_source> stops;
};

RunningTests& runningTests()
{
    static RunningTests tests;
    return tests;
}

void closeAtQuit()
{
    RunningTests& tests = runningTests();
    std::scoped_lock lock(tests.mutex);
    tests.open = false;
    for (auto& [id, stop] : tests.stops) {
        stop.request_stop();
    }
}

}

void startConnectionTest(std::shared_ptr<TelemetryBackendFactory> factory, RemoteHostConfig host,
    std::optional<std::string> password, std::function<void(const ConnectionTestResult&)> deliver)
{
    RunningTests& tests = runningTests();
    std::scoped_lock lock(tests.mutex);
    // The quit handler is connected once, by the first test started.
    if (!tests.watchingQuit) {
        tests.watchingQuit = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &closeAtQuit);
    }
    if (!tests.open) {
        return;
    }
    const std::uint64_t id = tests.nextID++;
    // Registered under the lock before the worker can look for itself.
    tests.stops[id] = runInBackground([factory = std::move(factory), host = std::move(host),
                                          password = std::move(password), deliver = std::move(deliver),
                                          id](std::stop_token stop) mutable {
        // The test itself runs without the lock, so a slow host holds up neither another start nor
        // closeAtQuit.
        ConnectionTestResult result = factory->testConnection(host, std::move(password), stop);
        RunningTests& shared = runningTests();
        std::scoped_lock lock(shared.mutex);
        shared.stops.erase(id);
        // Checked under the lock closeAtQuit takes, so no result is posted once the registry has
        // been closed.
        if (!shared.open || stop.stop_requested()) {
            return;
        }
        QMetaObject::invokeMethod(
            qApp, [deliver = std::move(deliver), result = std::move(result)] { deliver(result); },
            Qt::QueuedConnection);
    });
}

}
