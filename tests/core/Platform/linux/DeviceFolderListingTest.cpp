/*
 * Checks that folder listings keep up with devices that come and go, once in the kernel's own
 * /sys/class/net and once in a temporary tree. The first test creates and deletes a real pair of
 * network interfaces with the ip program, so it needs the privilege to do so. The second just
 * writes files.
 */
#include "core/Platform/linux/DeviceFolderListing.hpp"

#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvantis
{
namespace
{

using linux_text::deviceFolderEntries;
using test::runProgram;

bool lists(const std::vector<std::string>& names, const std::string& name)
{
    return std::ranges::find(names, name) != names.end();
}

// A veth pair in this test's network namespace, removed again on every path: two devices that come
// and go as the kernel reports them.
class VethPair
{
public:
    VethPair(std::string first, std::string second)
        : first_(std::move(first))
    {
        // Set only when ip succeeds, so that remove() does not touch a device this object failed
        // to create.
        ready_ = runProgram({ "ip", "link", "add", first_, "type", "veth", "peer", "name", second }).exitCode == 0;
    }
    ~VethPair() { remove(); }
    // A copy would try to delete the same device a second time.
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    bool ready() const { return ready_; }
    // Removing one end removes both.
    void remove()
    {
        if (ready_)
            runProgram({ "ip", "link", "del", first_ });
        // The destructor calls remove() again after an explicit call; the cleared flag turns that
        // into a no-op.
        ready_ = false;
    }

private:
    std::string first_;
    bool ready_ = false;
};

TEST(DeviceFolderListing, ADeviceAddedOrRemovedShowsAtTheNextListing)
{
    // The process id keeps parallel runs apart, and the modulo keeps the name short: 5 letters, at
    // most 5 digits and 1 letter make 11 characters, within the 15 Linux allows for an interface
    // name.
    const std::string first = "orvdf" + std::to_string(::getpid() % 100000) + "a";
    const std::string second = "orvdf" + std::to_string(::getpid() % 100000) + "b";
    const auto before = deviceFolderEntries("/sys/class/net");
    ASSERT_TRUE(lists(before, "lo"));
    ASSERT_FALSE(lists(before, first));
    // Listed again with nothing reported: the same names.
    EXPECT_EQ(deviceFolderEntries("/sys/class/net"), before);

    VethPair pair(first, second);
    ASSERT_TRUE(pair.ready()) << "ip link add needs CAP_NET_ADMIN";
    // The folder has been listed twice by now, so names remembered from those calls must not be
    // returned here.
    const auto added = deviceFolderEntries("/sys/class/net");
    EXPECT_TRUE(lists(added, first));
    EXPECT_TRUE(lists(added, second));
    EXPECT_TRUE(std::ranges::is_sorted(added));

    pair.remove();
    const auto removed = deviceFolderEntries("/sys/class/net");
    EXPECT_FALSE(lists(removed, first));
    EXPECT_FALSE(lists(removed, second));
    EXPECT_TRUE(lists(removed, "lo"));
}

TEST(DeviceFolderListing, AFolderOutsideSysIsListedAfreshEachTime)
{
    const test::TemporaryFolder tree;
    tree.write("sys/class/power_supply/BAT1/type", "Battery\n");
    tree.write("sys/class/power_supply/AC/type", "Mains\n");
    const auto folder = tree.path() / "sys/class/power_supply";
    EXPECT_EQ(deviceFolderEntries(folder), (std::vector<std::string> { "AC", "BAT1" }));

    tree.write("sys/class/power_supply/BAT0/type", "Battery\n");
    // BAT0 was written last but comes before BAT1, because the names are sorted.
    EXPECT_EQ(deviceFolderEntries(folder), (std::vector<std::string> { "AC", "BAT0", "BAT1" }));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(deviceFolderEntries(tree.path() / "sys/class/hwmon").empty());
}

}
}
