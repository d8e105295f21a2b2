/*
 * Registers gallery entries that show the update sheet over the main window in a range of update
 * states. Each entry passes an UpdateState to sheetIn, which writes the offer and the state into
 * the scene's store and then builds a SheetOverWindow on that same store. The store is therefore
 * filled before either view is constructed, and the window and the sheet draw from the same data.
 */
#include "app/Views/MainWindowView.hpp"
#include "app/Views/Updates/UpdateSheet.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QPainter>

namespace orvantis::test {
namespace {

// The same offer goes into the store and into the states that carry one, so both agree. The 64
// characters match the length of a SHA-256 digest in hex. Notes are passed in Polish first, then
// English.
AvailableUpdate galleryOffer()
{
    UpdatePlatformAsset asset { "1.3.0", 12, "https://downloads.example/Orvantis-1.3.0.zip", std::nullopt,
        std::string(64, 'a'), 48'213'904, std::nullopt, std::nullopt };
    return AvailableUpdate { AppVersion(1, 3, 0, 12), std::nullopt,
        "• Szybsze próbkowanie procesów\n• Nowy widok kontenerów\n• Poprawki stabilności połączeń SSH",
        "• Faster process sampling\n• A new containers view\n• More stable SSH connections", asset };
}

// The window dimmed, with the sheet hanging from its top edge as a window-modal sheet does.
class SheetOverWindow final : public QWidget {
public:
    // Both views are children of this widget, which deletes them. Qt::Widget flags embed them here
    // instead of letting them open as windows of their own.
    SheetOverWindow(TelemetryStore& store)
    {
        window_ = new MainWindowView(store, [] { }, this);
        window_->setWindowFlags(Qt::Widget);
        window_->resize(MainWindowView::minimumContentSize + QSize(0, 60));
        sheet_ = new UpdateSheet(store, this);
        sheet_->setWindowFlags(Qt::Widget);
        // This widget keeps a plain pointer to the sheet, so closing the sheet must not delete it.
        sheet_->setAttribute(Qt::WA_DeleteOnClose, false);
        resize(window_->size());
        // Centring needs both widths, so it follows the resize above.
        sheet_->move((width() - sheet_->width()) / 2, 52);
        // Changing window flags hides a widget, so show() has to come after setWindowFlags().
        sheet_->show();
    }

protected:
    void paintEvent(QPaintEvent*) override { }
    // Only the window follows a resize; the sheet keeps the position set in the constructor.
    void resizeEvent(QResizeEvent*) override { window_->resize(size()); }

private:
    MainWindowView* window_ = nullptr;
    UpdateSheet* sheet_ = nullptr;
};

std::unique_ptr<QWidget> sheetIn(GalleryScene& scene, UpdateState state, bool withOffer = true)
{
    scene.store.setAvailableUpdate(withOffer ? std::optional(galleryOffer()) : std::nullopt);
    scene.store.setUpdateState(std::move(state));
    return std::make_unique<SheetOverWindow>(scene.store);
}

ORVANTIS_GALLERY_ENTRY(updateIdle, "update-sheet-idle",
    [](GalleryScene& scene) { return sheetIn(scene, UpdateStates::Idle {}, false); });
ORVANTIS_GALLERY_ENTRY(updateChecking, "update-sheet-checking",
    [](GalleryScene& scene) { return sheetIn(scene, UpdateStates::Checking {}, false); });
ORVANTIS_GALLERY_ENTRY(updateUpToDate, "update-sheet-up-to-date", [](GalleryScene& scene) {
    return sheetIn(scene, UpdateStates::UpToDate { std::chrono::system_clock::now() }, false);
});
ORVANTIS_GALLERY_ENTRY(updateAvailable, "update-sheet-available",
    [](GalleryScene& scene) { return sheetIn(scene, UpdateStates::Available { galleryOffer() }); });
ORVANTIS_GALLERY_ENTRY(updateDownloading, "update-sheet-downloading", [](GalleryScene& scene) {
    // The numbers agree: 48,213,904 × 0.4375 = 21,093,583 bytes.
    return sheetIn(scene, UpdateStates::Downloading { galleryOffer(), 0.4375, 21'093'583, 48'213'904 });
});
ORVANTIS_GALLERY_ENTRY(updateVerifying, "update-sheet-verifying",
    [](GalleryScene& scene) { return sheetIn(scene, UpdateStates::Verifying { galleryOffer() }); });
ORVANTIS_GALLERY_ENTRY(updateReady, "update-sheet-ready",
    [](GalleryScene& scene) { return sheetIn(scene, UpdateStates::ReadyToRelaunch { galleryOffer() }); });
ORVANTIS_GALLERY_ENTRY(updateManual, "update-sheet-manual-install", [](GalleryScene& scene) {
    return sheetIn(scene, UpdateStates::ManualInstallReady { galleryOffer(), "/tmp/OrvantisUpdates/staged/Orvantis.app" });
});
ORVANTIS_GALLERY_ENTRY(updateFailedOffer, "update-sheet-failed", [](GalleryScene& scene) {
    // Failed carries finished text, so the language is picked here.
    return sheetIn(scene, UpdateStates::Failed { scene.store.lang() == ResolvedLanguage::pl
                                  ? "Podpis kryptograficzny Ed25519 aktualizacji jest nieprawidłowy."
                                  : "Update cryptographic Ed25519 signature is invalid." });
});
ORVANTIS_GALLERY_ENTRY(updateFailedHostile, "update-sheet-failed-hostile", [](GalleryScene& scene) {
    // Combines markup, a right-to-left override (U+202E) and great length: 120 repeats of 51
    // characters add 6,120.
    std::string message = "Failed to extract update archive: entry '<b>../x</b>' \u202Eexe.txt ";
    for (int i = 0; i < 120; ++i)
        message += "curl: (56) Recv failure: Connection reset by peer. ";
    return sheetIn(scene, UpdateStates::Failed { message }, false);
});

}
}
