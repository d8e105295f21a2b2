/*
 * Checks which processes must not be frozen. A low, own or listed pid is refused whatever the
 * name; otherwise the name must match a protected one whole, apart from case and surrounding white
 * space.
 */
#include "core/Services/ProcessProtectionPolicy.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvantis;

TEST(ProcessProtectionPolicy, RefusesByPidFirst)
{
    // "node" is not a protected name, so the pid alone causes these refusals; 4 is the last pid
    // refused and 5 the first let through.
    for (const std::int32_t pid : { -7, -1, 0, 1, 2, 3, 4 }) {
        EXPECT_TRUE(ProcessProtectionPolicy::isProtectedFromFreeze(pid, "node")) << pid;
    }
    EXPECT_FALSE(ProcessProtectionPolicy::isProtectedFromFreeze(5, "node"));
    // Also a remote process that happens to carry this program's pid.
    EXPECT_TRUE(ProcessProtectionPolicy::isProtectedFromFreeze(static_cast<std::int32_t>(getpid()), "node"));
    EXPECT_TRUE(ProcessProtectionPolicy::isProtectedFromFreeze(5000, "node", { 5000 }));
    EXPECT_FALSE(ProcessProtectionPolicy::isProtectedFromFreeze(5001, "node", { 5000 }));
}

TEST(ProcessProtectionPolicy, NamesMatchWholeAfterNormalising)
{
    // Case does not matter, but a second .exe, a suffix or an extra word makes a different name:
    // sshd is protected and sshd2 is not.
    const struct {
        const char* name;
        bool isProtected;
    } cases[] = {
        { "systemd", true },
        { "Finder", true },
        { "  WindowServer \n", true },
        { "\tsshd\r\n", true },
        { "svchost.exe", true },
        { "SVCHOST.EXE", true },
        { "explorer.Exe", true },
        { "\u00a0dock\u2028", true }, // Unicode spaces and line separators count as white space
        { "explorer.exe.exe", false },
        { "systemd-journald", false },
        { "systemd extra", false },
        { "sshd2", false },
        { "dbus", false },
        { "", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessProtectionPolicy::isProtectedFromFreeze(4242, c.name), c.isProtected) << c.name;
    }
    // The count is pinned, so adding or removing a name must be matched here.
    EXPECT_EQ(ProcessProtectionPolicy::protectedProcessNames().size(), 43u);
}
