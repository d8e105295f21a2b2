#pragma once

#include "app/App/SingleInstance.hpp"

#include <QObject>

#include <functional>

namespace orvantis
{

class TelemetryStore;

// Keeps the program to one running copy, decides whether closing the last window quits, and does the
// work at quit. Its static members are touched on the main thread only.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* reopenNotificationName = SingleInstance::reopenMessage;

    // Set when another copy was found; a duplicate does no launch, start-up or quit work.
    static inline bool isDuplicateInstance = false;
    // Installed by the main window's start-up task.
    static inline std::function<void()> onReopenMainWindow;
    // Set by the update path just before it quits to install an update.
    static inline bool isUpdating = false;
    // Mirror of the store's setting, read when the last window closes.
    static inline bool keepRunningInMenuBar = true;
    // Whether a tray host shows the program's icon now (QSystemTrayIcon's answer unless replaced):
    // without one a closed window would leave an invisible program running.
    static std::function<bool()> hasTrayHost;

    // `instanceFolder` is where the lock and socket live (empty: the user's runtime folder).
    explicit AppDelegate(QString instanceFolder = {}, QObject* parent = nullptr);

    // The single-instance check. False when this launch must end at once; exitCode() tells how.
    bool applicationWillFinishLaunching();
    int exitCode() const { return exitCode_; }

    // Starts serving reopen requests from later launches.
    void applicationDidFinishLaunching();

    // A reopen request: runs the hook, or remembers it until the hook exists. Several early requests
    // collapse into one.
    static void requestReopen();
    // Clears and returns the remembered request.
    static bool takePendingReopen();

    // While updating, with keep-running off, or without a tray host (the setting is kept).
    static bool applicationShouldTerminateAfterLastWindowClosed();

    // The work at quit; `store` is the one store, if it was made.
    void applicationWillTerminate(TelemetryStore* store);

private:
    static inline bool pendingReopen_ = false;

    SingleInstance instance_;
    bool listening_ = false;
    int exitCode_ = 0;
};

}
