/*
 * Grabs Alt+Space on the X root window and turns its key events into calls of one handler.
 * registerOptionSpace() stores the handler and grab() finds the space keycode and the NumLock bit,
 * then asks for the key once per lock state. nativeEventFilter() then tells real presses from
 * repeats through repeatFilter_ and posts the handler to the event loop. A changed keyboard map
 * runs ungrab() and grab() again, since the stored keycode and NumLock bit belong to the old map.
 */
#include "app/Services/GlobalHotKeyManager.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace orvantis
{

namespace
{

constexpr xcb_keysym_t spaceKeysym = 0x20;
constexpr xcb_keysym_t numLockKeysym = 0xff7f;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// Scans the keyboard map, a flat array with keysyms_per_keycode entries for each keycode from
// min_keycode on. With min_keycode 8 and 7 entries each, index 400 belongs to keycode 8 + 400 / 7
// = 65. Entries of one keycode are adjacent, so comparing with the last one found is enough to
// list it once. A failed reply gives an empty list.
std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // X keycodes start at 8 or higher, so even the widest range, 8 to 255, gives 248 and fits the
    // request's 8-bit count.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeReply> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    std::vector<xcb_keycode_t> found;
    if (!reply || reply->keysyms_per_keycode == 0) {
        return found;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int i = 0; i < length; ++i) {
        const auto keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
        if (keysyms[i] == keysym && (found.empty() || found.back() != keycode)) {
            found.push_back(keycode);
        }
    }
    return found;
}

// The modifier bit NumLock sets; Mod2 on nearly every layout, read from the server to be sure.
std::uint16_t numLockMask(xcb_connection_t* connection)
{
    const std::vector<xcb_keycode_t> numLockKeys = keycodesFor(connection, numLockKeysym);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeReply> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!reply || numLockKeys.empty()) {
        return XCB_MOD_MASK_2;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The rows are Shift, Lock, Control and Mod1 to Mod5, in that order, so a match in row 4 gives
    // 1 << 4 = 16, which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            for (xcb_keycode_t key : numLockKeys) {
                if (key != 0 && keycodes[modifier * perModifier + i] == key) {
                    return static_cast<std::uint16_t>(1U << modifier);
                }
            }
        }
    }
    return XCB_MOD_MASK_2;
}

// X compares a grab with the exact modifier state, so Alt+Space with CapsLock or NumLock on is
// another combination than plain Alt+Space. Each of the four lock states needs its own grab.
std::array<std::uint16_t, 4> lockVariants(std::uint16_t numLock)
{
    return { 0, XCB_MOD_MASK_LOCK, numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock) };
}

// Set by grab() and read by ungrab() and the event filter, which must work with the same bit the
// key was grabbed with.
std::uint16_t numLockMaskInUse = XCB_MOD_MASK_2;

}

GlobalHotKeyManager& GlobalHotKeyManager::shared()
{
    // Never deleted, so the object stays valid for as long as Qt may call it as a filter.
    static auto* manager = new GlobalHotKeyManager();
    return *manager;
}

void GlobalHotKeyManager::registerOptionSpace(std::function<void()> handler)
{
    onOptionSpace_ = std::move(handler);
    // With the key already held, swapping the handler is enough. After a failed grab grabbed_ is
    // still false, so the next call tries again.
    if (grabbed_) {
        return;
    }
    grabbed_ = grab();
}

void GlobalHotKeyManager::unregister()
{
    if (grabbed_) {
        ungrab();
        grabbed_ = false;
    }
    onOptionSpace_ = nullptr;
}

bool GlobalHotKeyManager::grab()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform answers the X11 interface too, with no connection behind it.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection()) {
        return false;
    }
    // The filter stays installed after unregister() or a failed grab; grabbed_ then makes it pass
    // each event on.
    installFilterOnce();
    connection_ = x11->connection();
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::vector<xcb_keycode_t> spaceKeys = keycodesFor(connection_, spaceKeysym);
    keycode_ = spaceKeys.empty() ? 0 : spaceKeys.front();
    if (keycode_ == 0) {
        return false;
    }
    numLockMaskInUse = numLockMask(connection_);
    bool allGrabbed = true;
    for (std::uint16_t extra : lockVariants(numLockMaskInUse)) {
        const xcb_void_cookie_t cookie
            = xcb_grab_key_checked(connection_, 1, root_, static_cast<std::uint16_t>(XCB_MOD_MASK_1 | extra),
                keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            // BadAccess: another client holds this combination.
            std::free(error);
            allGrabbed = false;
        }
    }
    // The release of a press made under an earlier grab may not arrive here, so the held state
    // starts afresh.
    repeatFilter_.reset();
    // All or nothing: when one of the four combinations is refused, the others are given back, so
    // the key does not work in some lock states and fail in others.
    if (!allGrabbed) {
        ungrab();
    }
    xcb_flush(connection_);
    return allGrabbed;
}

void GlobalHotKeyManager::ungrab()
{
    if (!connection_ || keycode_ == 0) {
        return;
    }
    for (std::uint16_t extra : lockVariants(numLockMaskInUse)) {
        xcb_ungrab_key(connection_, keycode_, root_, static_cast<std::uint16_t>(XCB_MOD_MASK_1 | extra));
    }
    xcb_flush(connection_);
}

void GlobalHotKeyManager::installFilterOnce()
{
    if (!filterInstalled_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
}

bool GlobalHotKeyManager::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!grabbed_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
            // The space bar or NumLock may sit on another key now: grab what the new map says.
            ungrab();
            // ungrab() has to run before this, because grab() overwrites the keycode and the
            // NumLock bit that name the old grabs.
            grabbed_ = grab();
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->detail != keycode_) {
        return false;
    }
    if (type == XCB_KEY_RELEASE) {
        // The release may reach the window that took the focus meanwhile (the palette): it still ends
        // the press, and it is ours to swallow.
        const bool ours = key->event == root_ || repeatFilter_.isHeld();
        repeatFilter_.release(key->time);
        return ours;
    }
    if (key->event != root_) {
        return false;
    }
    // Lock bits are taken out before the comparison: with NumLock on Mod2, Alt+Space arrives as
    // 0x18 and becomes 0x08, which is Mod1. Shift or Control stay in and fail the test.
    const auto clean = static_cast<std::uint16_t>(key->state & ~(XCB_MOD_MASK_LOCK | numLockMaskInUse));
    if (clean != XCB_MOD_MASK_1) {
        return false;
    }
    if (repeatFilter_.press(key->time)) {
        // Runs after this event is handled, with whatever handler is current then.
        QTimer::singleShot(0, qApp, [] {
            if (const auto& handler = GlobalHotKeyManager::shared().onOptionSpace_) {
                handler();
            }
        });
    }
    // Repeats are swallowed as well, though they do not run the handler.
    return true;
}

}
