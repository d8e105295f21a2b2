#include "core/Services/ProcessProtectionPolicy.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <unistd.h>

namespace orvantis::ProcessProtectionPolicy
{

const std::unordered_set<std::string>& protectedProcessNames()
{
    static const std::unordered_set<std::string> names { "launchd", "kernel_task", "windowserver",
        "loginwindow", "dock", "finder", "systemuiserver", "controlcenter", "notificationcenter",
        "coreaudiod", "audioanalyticsd", "bluetoothd", "usereventagent", "diskarbitrationd", "mds", "notifyd",
        "cfprefsd", "system", "registry", "smss", "csrss", "wininit", "services", "lsass", "svchost",
        "winlogon", "dwm", "explorer", "audiosrv", "audiodg", "fontdrvhost", "systemd", "init", "kthreadd",
        "gnome-shell", "kwin_wayland", "kwin_x11", "xorg", "xwayland", "dbus-daemon", "sshd", "pipewire",
        "pulseaudio" };
    return names;
}

namespace
{

// White space and line breaks as Unicode counts them, the control breaks included.
bool isSpaceOrLineBreak(UChar32 c)
{
    return u_isUWhiteSpace(c) || (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

}

std::string normalizedName(std::string_view name)
{
    auto text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    std::int32_t start = 0;
    std::int32_t end = text.length();
    while (start < end && isSpaceOrLineBreak(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start && isSpaceOrLineBreak(text.char32At(text.moveIndex32(end, -1)))) {
        end = text.moveIndex32(end, -1);
    }
    icu::UnicodeString trimmed(text, start, end - start);
    trimmed.toLower(icu::Locale::getRoot());
    std::string result;
    trimmed.toUTF8String(result);
    if (result.ends_with(".exe")) {
        result.resize(result.size() - 4);
    }
    return result;
}

bool isProtectedFromFreeze(
    std::int32_t pid, std::string_view name, const std::unordered_set<std::int32_t>& extraProtectedPIDs)
{
    if (pid < 5 || pid == static_cast<std::int32_t>(getpid()) || extraProtectedPIDs.contains(pid)) {
        return true;
    }
    return protectedProcessNames().contains(normalizedName(name));
}

}
