#pragma once

#include "app/Services/HotKeyRepeatFilter.hpp"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace orvantis
{

// The system-wide hot key Alt+Space: a passive grab on the X root window, so it reaches this program
// whichever window has the focus. A key another program already holds is not reported; the press then
// does nothing. Without an X11 connection (Wayland, offscreen) nothing is grabbed. Main thread only.
class GlobalHotKeyManager final : public QAbstractNativeEventFilter
{
public:
    static GlobalHotKeyManager& shared();

    // Replaces the handler; grabs the key unless it is already grabbed.
    void registerOptionSpace(std::function<void()> handler);
    // Releases the key and drops the handler.
    void unregister();

    bool isRegistered() const { return grabbed_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    GlobalHotKeyManager() = default;

    bool grab();
    void ungrab();
    void installFilterOnce();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t keycode_ = 0;
    bool grabbed_ = false;
    bool filterInstalled_ = false;
    HotKeyRepeatFilter repeatFilter_;
    std::function<void()> onOptionSpace_;
};

}
