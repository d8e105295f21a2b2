/*
 * Runs LinuxVolumeReader against a recorded file tree, a tree built on the spot and the running
 * machine. The first two pass in their own space query, so sizes come from the test and not from
 * real mounts. A value the reader cannot learn has to come back absent, not as zero or false, and
 * many of the checks are about that difference.
 */
#include "core/Platform/linux/LinuxVolumeReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvantis
{
namespace
{

// statvfs stands in for the recorded mount table: every path asked for is noted.
struct RecordedSpace {
    std::map<std::string, VolumeSpace> figures;
    // Kept in call order, repeats included, so a test can prove that a path was never queried.
    std::vector<std::string> asked;

    // The returned function holds a pointer to this object, which must therefore outlive the
    // reader and stay where it is. Paths without figures give nullopt, like a failed query.
    LinuxVolumeReader::SpaceQuery query()
    {
        return [this](const std::string& path) -> std::optional<VolumeSpace> {
            asked.push_back(path);
            const auto found = figures.find(path);
            return found == figures.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

// The result points into the given vector and is valid only as long as that vector is unchanged. A
// path that is not mounted gives nullptr.
const MountedVolume* find(const std::vector<MountedVolume>& volumes, const std::string& path)
{
    // The last entry of a path is the one that shows.
    const auto found = std::find_if(volumes.rbegin(), volumes.rend(),
        [&](const MountedVolume& volume) { return volume.mountPath == path; });
    return found == volumes.rend() ? nullptr : &*found;
}

TEST(LinuxVolumeReader, ReadsLabelsRemovableAndUsbFromTheRecordedTree)
{
    RecordedSpace space;
    space.figures["/home"] = { 1000, 400, 8 };
    // Figures exist for the automount on purpose: if the reader did ask for them, totalBytes would
    // be 1000 and the check at the end would fail.
    space.figures["/mnt/auto"] = { 1000, 400, 9 };
    LinuxVolumeReader reader(test::fixturePath("mounts-bind-usb-overlay"), space.query());
    const auto volumes = reader.readVolumes();
    ASSERT_TRUE(volumes.has_value());
    // The last line is cut short and skipped.
    EXPECT_EQ(volumes->size(), 18u);

    const auto* home = find(*volumes, "/home");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->fsType, "ext4");
    EXPECT_EQ(home->label, "Home Data");
    EXPECT_EQ(home->isInternal, true);
    EXPECT_EQ(home->totalBytes, 1000u);
    EXPECT_EQ(home->availableBytes, 400u);
    EXPECT_EQ(home->deviceId, 8u);

    const auto* stick = find(*volumes, "/media/user/STICK DRIVE");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->label, "STICK");
    EXPECT_EQ(stick->isInternal, false);
    // No figures were recorded for this path, so the query fails. The volume is still listed, just
    // without sizes.
    EXPECT_FALSE(stick->totalBytes.has_value());

    // A USB disk that does not call itself removable is still external.
    const auto* data = find(*volumes, "/mnt/data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fsType, "xfs");
    EXPECT_EQ(data->label, "Archive");
    EXPECT_EQ(data->isInternal, false);

    const auto* root = find(*volumes, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->label.has_value());
    EXPECT_EQ(root->isInternal, true);

    const auto* overlay = find(*volumes, "/var/lib/containers/storage/overlay/abc/merged");
    ASSERT_NE(overlay, nullptr);
    // Absent is a third answer here: the reader claims neither internal nor external for the
    // overlay.
    EXPECT_FALSE(overlay->isInternal.has_value());
    EXPECT_FALSE(overlay->label.has_value());

    // Looking at an automount point would mount it.
    EXPECT_EQ(std::count(space.asked.begin(), space.asked.end(), "/mnt/auto"), 0);
    const auto* automount = find(*volumes, "/mnt/auto");
    ASSERT_NE(automount, nullptr);
    EXPECT_FALSE(automount->totalBytes.has_value());
}

TEST(LinuxVolumeReader, MissingMountTableIsAbsentAndAMissingSysTreeLeavesFlagsAbsent)
{
    test::TemporaryFolder tree;
    // The folder is still empty, so there is no mount table. That gives no list at all, which
    // differs from an empty list.
    LinuxVolumeReader missing(tree.path(), [](const std::string&) { return std::nullopt; });
    EXPECT_FALSE(missing.readVolumes().has_value());

    // Only the mount table is written. Without a sys tree beside it, label and isInternal have no
    // source, while the size still comes from the query.
    tree.write("proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    LinuxVolumeReader bare(tree.path(), [](const std::string&) { return VolumeSpace { 5, 1, 2 }; });
    const auto volumes = bare.readVolumes();
    ASSERT_TRUE(volumes.has_value());
    ASSERT_EQ(volumes->size(), 1u);
    EXPECT_FALSE((*volumes)[0].label.has_value());
    EXPECT_FALSE((*volumes)[0].isInternal.has_value());
    EXPECT_EQ((*volumes)[0].totalBytes, 5u);
}

TEST(LinuxVolumeReader, StatsTheRootOfThisMachine)
{
    // Without arguments the reader uses the real system, so only relations that hold on any
    // machine are checked, not exact numbers.
    LinuxVolumeReader reader;
    const auto volumes = reader.readVolumes();
    ASSERT_TRUE(volumes.has_value());
    const auto* root = find(*volumes, "/");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->totalBytes.has_value());
    EXPECT_GT(*root->totalBytes, 0u);
    EXPECT_LE(root->availableBytes.value_or(0), *root->totalBytes);
}

}
}
