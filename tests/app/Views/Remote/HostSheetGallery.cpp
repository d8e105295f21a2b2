/*
 * Builds two pictures of the host sheet for the gallery, one after a successful connection test
 * and one after a failed test with awkward host names. Both go through one helper that saves three
 * hosts, records the answer for the address typed into the form, runs the test and returns the
 * sheet once the answer is in.
 */
#include "app/Views/Remote/HostSwitcherSheet.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "tests/app/support/Gallery.hpp"
#include "tests/support/MemoryVault.hpp"

#include <QLineEdit>

namespace orvantis::test {
namespace {

// One store is built on first use and shared by both scenes.
SSHKeychainStore& galleryPasswords()
{
    // A keyring that takes nothing: the gallery shows no stored password.
    static SSHKeychainStore passwords([] {
        auto vault = std::make_unique<MemoryVault>();
        vault->refusing = true;
        return vault;
    }());
    return passwords;
}

// Saved hosts named plainly or with hostile names, one of them shown, and the form filled for a test
// whose answer is recorded; the sheet waits for that answer.
std::unique_ptr<QWidget> sheetAfterTest(GalleryScene& scene, bool hostile, RecordedRemote answer)
{
    // The hostile set must hold at least three names, since the first three are copied without a
    // check.
    const std::vector<std::string> names = hostile
        ? std::vector<std::string>(hostileNames().begin(), hostileNames().begin() + 3)
        : std::vector<std::string> { "Production VPS", "Build box", "Lab Pi" };
    std::optional<RemoteHostConfig> shown;
    for (std::size_t i = 0; i < names.size(); ++i) {
        RemoteHostConfig host;
        host.id = UUID::random();
        host.displayName = names[i];
        host.host = hostile ? names[i] : "10.0.0." + std::to_string(10 + i);
        host.user = "ops";
        // The ports come out as 22, 1022 and 2022, so the rows differ in width.
        host.port = 22 + static_cast<std::int64_t>(i) * 1000;
        scene.store.addOrUpdateRemoteHost(host);
        if (i == 1) {
            shown = host;
        }
    }
    // The answer must be recorded before the test starts, under the same address the form gets
    // below.
    scene.recorded.factory->setRemote("gallery.example", std::move(answer));
    auto sheet = std::make_unique<HostSwitcherSheet>(scene.store, galleryPasswords());
    sheet->displayNameField()->setText("Gallery");
    sheet->hostField()->setText("gallery.example");
    sheet->userField()->setText("ops");
    sheet->runConnectionTest();
    // The test finishes later through the event loop; returning at once would picture a sheet
    // still testing.
    waitUntil([&] { return !sheet->isTesting(); });
    return sheet;
}

ORVANTIS_GALLERY_ENTRY(hostSheetConnected, "host-sheet-connected", [](GalleryScene& scene) {
    RecordedRemote answer;
    answer.testSummary = "gallery · Debian GNU/Linux 12 (bookworm) · 8C";
    answer.testMilliseconds = 184;
    return sheetAfterTest(scene, false, answer);
});

ORVANTIS_GALLERY_ENTRY(hostSheetFailedHostile, "host-sheet-failed-hostile-names", [](GalleryScene& scene) {
    RecordedRemote answer;
    // A long message ending in tags shows how the status text wraps and that markup is drawn as
    // text.
    answer.testError = "SSH authentication failed. Add an SSH key (-i / ssh-agent) or enter the SSH password in "
                       "Host Settings. (ops@gallery.example: Permission denied (publickey,password).) <b>x</b>";
    return sheetAfterTest(scene, true, answer);
});

}
}
