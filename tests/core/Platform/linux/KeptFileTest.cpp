/*
 * Checks how KeptFile treats two kinds of file: one under /proc keeps its descriptor and is read
 * again from the start, while an ordinary file is opened anew for each read. Counting this
 * process's open descriptors shows which of the two happened. Changing, replacing or removing the
 * source between reads shows whether the contents are current.
 */
#include "core/Platform/linux/SysfsText.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis
{
namespace
{

using linux_text::KeptFile;

// The iterator itself holds a descriptor on the folder and counts it too. That extra one cancels
// out, since these counts are compared only with each other.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Returns the name together with its value, up to the line end. The first hit is taken, which
// matters for voluntary_ctxt_switches: the nonvoluntary line contains the same text but comes
// later.
std::string field(const std::string& status, const std::string& name)
{
    const auto at = status.find(name + ":");
    return at == std::string::npos ? std::string() : status.substr(at, status.find('\n', at) - at);
}

TEST(KeptFile, AKernelFileStaysOpenAndEachReadShowsItsPresentContents)
{
    const std::size_t before = openDescriptors();
    {
        KeptFile status("/proc/self/status");
        const auto first = status.read();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(openDescriptors(), before + 1) << "kept open";
        // Switches of this thread move on between reads: the second read is made afresh.
        for (int i = 0; i < 3; ++i)
            ::usleep(1000);
        const auto second = status.read();
        ASSERT_TRUE(second.has_value());
        EXPECT_NE(field(*first, "voluntary_ctxt_switches"), field(*second, "voluntary_ctxt_switches"));
        EXPECT_EQ(field(*second, "Name"), field(*linux_text::readFile("/proc/self/status"), "Name"));
        EXPECT_EQ(openDescriptors(), before + 1) << "no descriptor per read";
    }
    EXPECT_EQ(openDescriptors(), before) << "closed with the object";
}

TEST(KeptFile, AKernelFileLongerThanOneReadComesWhole)
{
    // The kernel's symbol table is megabytes long and the same from one read to the next.
    KeptFile symbols("/proc/kallsyms");
    const auto kept = symbols.read();
    const auto fresh = linux_text::readFile("/proc/kallsyms");
    ASSERT_TRUE(kept.has_value());
    ASSERT_TRUE(fresh.has_value());
    // A shorter table could fit into a single read and the test would prove nothing.
    ASSERT_GT(fresh->size(), 64U * 1024U);
    EXPECT_EQ(kept->size(), fresh->size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(*kept == *fresh);
    EXPECT_TRUE(*symbols.read() == *fresh) << "read again from the start";
}

TEST(KeptFile, AnOrdinaryFileIsReadAfreshSoAReplacementIsSeen)
{
    test::TemporaryFolder folder;
    const auto path = folder.write("stat", "one\n");
    const std::size_t before = openDescriptors();
    KeptFile file(path);
    EXPECT_EQ(file.read(), "one\n");
    EXPECT_EQ(openDescriptors(), before) << "not kept";
    folder.write("stat.new", "two\n");
    // The rename puts a new file under the old path. A descriptor kept from before would still
    // show "one".
    std::filesystem::rename(folder.path() / "stat.new", path);
    EXPECT_EQ(file.read(), "two\n");
    std::filesystem::remove(path);
    EXPECT_EQ(file.read(), std::nullopt);
    EXPECT_EQ(KeptFile(folder.path() / "missing").read(), std::nullopt);
}

TEST(KeptFile, AFileWhoseProcessEndedReadsAsAbsent)
{
    // The child just waits for the signal; _exit keeps it from running on into the test program if
    // pause returns.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    KeptFile stat("/proc/" + std::to_string(child) + "/stat");
    ASSERT_TRUE(stat.read().has_value());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has to be reaped first, because a zombie still has a readable stat file.
    EXPECT_EQ(stat.read(), std::nullopt) << "the kept descriptor of an ended process is given up";
    // Here the descriptor is already gone, and this path must report absence as well.
    EXPECT_EQ(stat.read(), std::nullopt);
}

}
}
