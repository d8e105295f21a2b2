/*
 * Decides whether a process is exempt from freezing, by pid first and by name second. Both sides
 * of the name test share one form: the set is stored lower case without ".exe", and
 * normalizedName() brings the queried name to it.
 */
#include "core/Services/ProcessProtectionPolicy.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <unistd.h>

namespace orvantis::ProcessProtectionPolicy
{

const std::unordered_set<std::string>& protectedProcessNames()
{
    // Entries must be written as normalizedName() returns them; "Dock" or "dwm.exe" here would
    // never match.
    static const std::unordered_set<std::string> names { "launchd", "kernel_task", "windowserver",
        "loginwindow", "dock", "finder", "systemuiserver", "controlcenter", "notificationcenter",
        "coreaudiod", "audioanalyticsd", "bluetoothd", "usereventagent", "diskarbitrationd", "mds", "notifyd",
        "cfprefsd", "system", "registry", "smss", "csrss", "wininit", "services", "lsass", "svchost",
        "winlogon", "dwm", "explorer", "audiosrv", "audiodg", "fontdrvhost", "systemd", "init", "kthreadd",
        "gnome-shell", "kwin_wayland", "kwin_x11", "xorg", "xwayland", "dbus-daemon", "sshd", "pipewire",
        "pulseaudio" };
    return names;
}

std::string normalizedName(std::string_view name)
{
    // Lower-casing comes first, so " Explorer.EXE " loses its suffix too and becomes "explorer".
    std::string result = localized_text::lowerCased(plain_text::trimmed(name));
    if (result.ends_with(".exe")) {
        result.resize(result.size() - 4);
    }
    return result;
}

bool isProtectedFromFreeze(
    std::int32_t pid, std::string_view name, const std::unordered_set<std::int32_t>& extraProtectedPIDs)
{
    // The test also covers negative pids.
    if (pid < 5 || pid == static_cast<std::int32_t>(getpid()) || extraProtectedPIDs.contains(pid)) {
        return true;
    }
    return protectedProcessNames().contains(normalizedName(name));
}

}
