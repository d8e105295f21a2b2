/*
 * Tests the update sheet by driving the TelemetryStore and reading back what the widgets show.
 * Most tests put an offer and an UpdateState into the store, build a sheet with shownSheet(), and
 * find labels and buttons by object name through the helpers below. Later store changes are
 * expected to reach an open sheet at once, without an event loop turn in between. The last two
 * tests go through MainWindowView instead, where the store's presented flag opens and closes the
 * sheet.
 */
#include "app/Views/Updates/UpdateSheet.hpp"

#include "app/App/MenuCommands.hpp"
#include "app/Design/AppBrand.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/BusySpinner.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/SheetBinding.hpp"
#include "app/Views/Updates/UpdateSheetTexts.hpp"
#include "core/Updates/UpdateConfig.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

// The notes arrive here in English, then Polish, but AvailableUpdate takes Polish first, hence the
// swapped order in the return. Tests pass a size of 0 or empty notes to make the card leave those
// parts out.
AvailableUpdate offer(std::int64_t size = 12'345'678, std::string notesEN = "Faster sampling.",
    std::string notesPL = "Szybsze próbkowanie.")
{
    UpdatePlatformAsset asset { "9.4.0", 940, "https://downloads.example/Orvantis-9.4.0.zip", std::nullopt,
        std::string(64, 'a'), size, std::nullopt, std::nullopt };
    return AvailableUpdate { AppVersion(9, 4, 0, 940), std::nullopt, std::move(notesPL), std::move(notesEN), asset };
}

// The visible labels of that object name, or of all.
QStringList labels(QWidget* root, const char* name = nullptr)
{
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo(root) asks whether the label would show if root were shown, so the result
        // does not depend on root being on screen. Labels with empty text are skipped, which is
        // why a missing subtitle and an empty one both come out as an empty list.
        if (label->isVisibleTo(root) && (!name || label->objectName() == QLatin1String(name)) && !label->text().isEmpty())
            found << label->text();
    }
    return found;
}

// The object names of the visible buttons inside the status block.
QStringList statusButtons(UpdateSheet& sheet)
{
    QStringList found;
    for (QAbstractButton* button : sheet.statusBlock()->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&sheet))
            found << button->objectName();
    // Sorting makes the result independent of layout order, so the expected lists must be written
    // alphabetically, such as updateBrowser before updateRetry.
    found.sort();
    return found;
}

// Searches all descendants and returns null when there is none by that name; hidden buttons are
// found too, so visibility has to be checked separately.
QAbstractButton* button(QWidget* root, const char* name)
{
    return root->findChild<QAbstractButton*>(QLatin1String(name));
}

class UpdateSheetTest : public ::testing::Test
{
protected:
    // The literal texts in the tests are English unless a test switches, so the language is fixed
    // here rather than left to a default.
    void SetUp() override { store().setLanguageSetting(AppLanguage::english); }
    TelemetryStore& store() { return *views.store; }

    // Builds the sheet from whatever the store holds at that moment, so a test sets the offer and
    // state first. Pending events are processed before returning, so that layout has run when
    // sizes are measured.
    std::unique_ptr<UpdateSheet> shownSheet()
    {
        auto sheet = std::make_unique<UpdateSheet>(store());
        // The unique_ptr owns the sheet; if closing it deleted it as well, it would be freed
        // twice.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->show();
        QCoreApplication::processEvents();
        return sheet;
    }

    // Owns the store that the sheets refer to. Sheets are locals of the test bodies, so they are
    // gone before this member is destroyed.
    test::ViewStore views;
};

// One row of the state table: set fills the store, and the remaining fields say what the sheet
// must then show. An empty subtitle means that no subtitle label may be visible.
struct StateCase {
    const char* name;
    std::function<void(TelemetryStore&)> set;
    AppLanguage language;
    QString title;
    QString subtitle;
    QStringList buttons;
    bool checkEnabled;
    // When true, the spinner must stand in place of the check button, and checkEnabled is not
    // compared.
    bool checking = false;
};

}

// Each state's block: its title, its second line and its buttons, in both languages, and the header's
// check button or spinner.
TEST_F(UpdateSheetTest, EveryStateShowsItsBlockInBothLanguages)
{
    // Returns a setter that holds its own copy of the state, so it can run later from the table.
    // withOffer controls only the store's available update, apart from any offer inside the state.
    // The failed rows depend on that: with an offer in the store the block has browser and retry
    // buttons, without one it has none.
    const auto state = [](UpdateState value, bool withOffer = false) {
        return [value, withOffer](TelemetryStore& s) {
            s.setAvailableUpdate(withOffer ? std::optional(offer()) : std::nullopt);
            s.setUpdateState(value);
        };
    };
    // The host and folder come from the same functions as the running configuration, so the
    // expected texts hold wherever the test is run.
    const std::string host = UpdateConfig::defaultFeedURL().host();
    const QString folder = QString::fromStdString(TelemetryStore::runningBundleLocation().string());
    const QStringList none;
    const QStringList manualButtons { "updateLaunch", "updateReveal" };
    const QStringList failedButtons { "updateBrowser", "updateRetry" };
    const QStringList availableButtons { "updateDownloadInstall", "updateManualDownload", "updateSkip" };
    const auto en = AppLanguage::english;
    const auto pl = AppLanguage::polish;
    // The check button is expected to be disabled while downloading, verifying and relaunching,
    // and enabled in the other rows that show it. Failure messages are expected word for word; the
    // Polish row passes a message that is already Polish.
    const std::vector<StateCase> cases {
        { "idle", state(UpdateStates::Idle {}), en, "Ready to check for updates",
            "Orvantis verifies SHA-256 checksums and bundle signatures before installing.", none, true },
        { "idle pl", state(UpdateStates::Idle {}), pl, "Gotowy do sprawdzenia aktualizacji",
            "Orvantis weryfikuje podpisaną sumę SHA-256 i podpis pakietu przed instalacją.", none, true },
        { "checking", state(UpdateStates::Checking {}), en, QString::fromStdString("Checking " + host + "…"), {},
            none, false, true },
        { "checking pl", state(UpdateStates::Checking {}), pl, QString::fromStdString("Łączenie z " + host + "…"), {},
            none, false, true },
        { "available", state(UpdateStates::Available { offer() }, true), en, "New Version Available", {},
            availableButtons, true },
        { "available pl", state(UpdateStates::Available { offer() }, true), pl, "Dostępna nowa wersja", {},
            availableButtons, true },
        { "downloading", state(UpdateStates::Downloading { offer(), 0.125, 1'543'210, 12'345'678 }, true), en,
            "Downloading Orvantis v9.4.0…", {}, none, false },
        { "downloading pl", state(UpdateStates::Downloading { offer(), 0.125, 1'543'210, 12'345'678 }, true), pl,
            "Pobieranie Orvantis v9.4.0…", {}, none, false },
        { "verifying", state(UpdateStates::Verifying { offer() }, true), en, "Verifying SHA-256 & code signature…",
            "v9.4.0", none, false },
        { "verifying pl", state(UpdateStates::Verifying { offer() }, true), pl, "Weryfikacja SHA-256 i podpisu kodu…",
            "v9.4.0", none, false },
        { "ready", state(UpdateStates::ReadyToRelaunch { offer() }, true), en, "Ready — relaunching Orvantis…",
            "v9.4.0", none, false },
        { "ready pl", state(UpdateStates::ReadyToRelaunch { offer() }, true), pl,
            "Instalacja gotowa — ponowne uruchamianie…", "v9.4.0", none, false },
        { "manual", state(UpdateStates::ManualInstallReady { offer(), "/tmp/x/staged/Orvantis.app" }, true), en,
            "Verified v9.4.0",
            "Current app location is read-only or running outside " + folder + ". Open the verified app bundle directly.",
            manualButtons, true },
        { "manual pl", state(UpdateStates::ManualInstallReady { offer(), "/tmp/x/staged/Orvantis.app" }, true), pl,
            "Zweryfikowano wersję v9.4.0",
            "Bieżąca lokalizacja aplikacji jest tylko do odczytu lub uruchomiona poza katalogiem " + folder
                + ". Otwórz zweryfikowaną paczkę ręcznie.",
            manualButtons, true },
        { "failed with offer", state(UpdateStates::Failed { "Update server returned HTTP 500." }, true), en,
            "Update Error", "Update server returned HTTP 500.", failedButtons, true },
        { "failed with offer pl", state(UpdateStates::Failed { "Serwer aktualizacji zwrócił kod HTTP 500." }, true), pl,
            "Błąd aktualizacji", "Serwer aktualizacji zwrócił kod HTTP 500.", failedButtons, true },
        { "failed without offer", state(UpdateStates::Failed { "Invalid update manifest: x" }), en, "Update Error",
            "Invalid update manifest: x", none, true },
        { "failed, empty message", state(UpdateStates::Failed { "" }), en, "Update Error", {}, none, true },
    };
    // Every row gets a new sheet, built after the language and state are set. This covers the
    // first build only; changes to an open sheet are covered by later tests.
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        store().setLanguageSetting(c.language);
        c.set(store());
        auto sheet = shownSheet();
        EXPECT_EQ(labels(sheet->statusBlock(), "updateStatusTitle"), QStringList { c.title });
        EXPECT_EQ(labels(sheet->statusBlock(), "updateStatusSubtitle"),
            c.subtitle.isEmpty() ? QStringList {} : QStringList { c.subtitle });
        EXPECT_EQ(statusButtons(*sheet), c.buttons);
        EXPECT_EQ(sheet->checkButton()->isVisibleTo(sheet.get()), !c.checking);
        EXPECT_EQ(sheet->headerSpinner()->isVisibleTo(sheet.get()), c.checking);
        // Enabled or not matters only while the button is shown; during a check the spinner has
        // its place.
        if (!c.checking) {
            EXPECT_EQ(sheet->checkButton()->isEnabled(), c.checkEnabled);
        }
        // The width must be the same constant in every state, whatever the length of the texts.
        EXPECT_EQ(sheet->width(), UpdateSheet::sheetWidth);
    }
}

TEST_F(UpdateSheetTest, HeaderAndFooterTextsFollowTheLanguage)
{
    auto sheet = shownSheet();
    // Taken from AppBrand, so a new version or build number does not break the test.
    const QString version = AppBrand::appVersion() + " (build " + AppBrand::buildNumber() + ")";
    EXPECT_EQ(labels(sheet.get(), "updateTitle"), QStringList { "Orvantis Updates" });
    EXPECT_EQ(labels(sheet.get(), "updateCurrentVersion"), QStringList { "Current version: v" + version });
    EXPECT_EQ(sheet->checkButton()->text(), "Check");
    EXPECT_EQ(sheet->autoCheckBox()->text(), "Check for updates automatically");
    EXPECT_EQ(sheet->closeButton()->text(), "Close");
    // The same sheet stays open across the switch, so its existing widgets have to take on the new
    // texts.
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(labels(sheet.get(), "updateTitle"), QStringList { "Aktualizacje Orvantis" });
    EXPECT_EQ(labels(sheet.get(), "updateCurrentVersion"), QStringList { "Obecna wersja: v" + version });
    EXPECT_EQ(sheet->checkButton()->text(), "Sprawdź");
    EXPECT_EQ(sheet->autoCheckBox()->text(), "Sprawdzaj aktualizacje automatycznie");
    EXPECT_EQ(sheet->closeButton()->text(), "Zamknij");

    // The box is bound both ways to the store's setting.
    EXPECT_TRUE(sheet->autoCheckBox()->isChecked());
    // The click goes from box to store; the setter after it goes from store to box. The box must
    // start checked, or the click would turn the setting on instead of off.
    sheet->autoCheckBox()->click();
    EXPECT_FALSE(store().autoCheckUpdates());
    store().setAutoCheckUpdates(true);
    EXPECT_TRUE(sheet->autoCheckBox()->isChecked());
}

TEST(UpdateSheetTexts, PercentRoundsHalvesUpAndBytesDropTheUnknownTotal)
{
    // 0.125 is 12.5 percent and must give 13%, and 0.005 is half a percent and must give 1%.
    // Rounding halves to the even number would give 12% and 0%, so these two rows pin the rule.
    const std::vector<std::pair<double, std::string>> percents {
        { 0.125, "13%" }, { 0.004, "0%" }, { 0.005, "1%" }, { 0.0, "0%" }, { 1.0, "100%" }, { 0.5, "50%" } };
    for (const auto& [progress, text] : percents)
        EXPECT_EQ(UpdateSheetTexts::percentText(progress), text) << progress;
    // A total of 0 stands for unknown: only the received bytes are shown, with no separator.
    EXPECT_EQ(UpdateSheetTexts::progressByteSummary(1'500'000, 0), UpdateSheetTexts::byteCount(1'500'000));
    EXPECT_FALSE(UpdateSheetTexts::progressByteSummary(1'500'000, 0).contains(" / "));
    EXPECT_EQ(UpdateSheetTexts::progressByteSummary(1'500'000, 3'000'000),
        UpdateSheetTexts::byteCount(1'500'000) + " / " + UpdateSheetTexts::byteCount(3'000'000));
    // SI units: a thousand bytes to the kilobyte.
    EXPECT_TRUE(UpdateSheetTexts::byteCount(2'000'000).contains("2")) << UpdateSheetTexts::byteCount(2'000'000).toStdString();
    // With 1,048,576 bytes to the unit, 2,000,000 would come out near 1.91, which has no digit 2,
    // so the two checks together pin the thousand-based unit.
    EXPECT_TRUE(UpdateSheetTexts::byteCount(2'000'000).contains("MB"));
}

// The offer: badge, notes of the interface language, size line; empty notes and a size of 0 leave
// their parts out.
TEST_F(UpdateSheetTest, AvailableCardShowsBadgeNotesAndSizeOnlyWhenThereAreAny)
{
    store().setAvailableUpdate(offer());
    store().setUpdateState(UpdateStates::Available { offer() });
    auto sheet = shownSheet();
    EXPECT_EQ(labels(sheet.get(), "updateVersionBadge"), QStringList { "v" + AppBrand::appVersion() + " → v9.4.0" });
    // The notes are searched among all visible labels; comparing the whole list also proves that
    // just one label contains them.
    EXPECT_EQ(labels(sheet.get()).filter("Faster sampling."), QStringList { "Faster sampling." });
    EXPECT_EQ(labels(sheet.get(), "updateSizeLine"),
        QStringList { "Size: " + UpdateSheetTexts::byteCount(12'345'678) + " · SHA-256 verified" });
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(labels(sheet.get()).filter("Szybsze"), QStringList { "Szybsze próbkowanie." });
    EXPECT_EQ(labels(sheet.get(), "updateSizeLine"),
        QStringList { "Rozmiar: " + UpdateSheetTexts::byteCount(12'345'678) + " · Weryfikacja SHA-256" });

    // The store's own offer still has its notes and its 12,345,678 bytes here. The parts must
    // vanish all the same, so the card has to read the offer carried by the state.
    store().setUpdateState(UpdateStates::Available { offer(0, "", "") });
    EXPECT_TRUE(labels(sheet.get(), "updateSizeLine").isEmpty());
    // No events are processed after the change, so the old notes area must already be out of the
    // status block.
    EXPECT_EQ(sheet->statusBlock()->findChild<QScrollArea*>("updateNotes"), nullptr);
}

// Outside text stays literal (no markup, no reversal) and however long, the sheet keeps its buttons
// on screen.
TEST_F(UpdateSheetTest, HostileNotesAndMessagesAreLiteralAndTheSheetStaysShort)
{
    const std::string rtl = "safe \u202Eexe.txt";
    // Each text strains something different: markup, 10,000 characters with no place to break a
    // line, a right-to-left override, and a long run followed by 200 line breaks.
    const std::vector<std::string> hostile { "<b>x</b>", std::string(10000, 'w'), rtl,
        std::string(2000, 'a') + std::string(200, '\n') };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text.substr(0, 20));
        store().setAvailableUpdate(offer(1000, text, text));
        // Copies the offer just stored, so the state and the store carry the same notes.
        store().setUpdateState(UpdateStates::Available { *store().availableUpdate() });
        auto sheet = shownSheet();
        auto* notes = sheet->statusBlock()->findChild<QScrollArea*>("updateNotes");
        ASSERT_NE(notes, nullptr);
        auto* notesLabel = qobject_cast<QLabel*>(notes->widget());
        EXPECT_EQ(notesLabel->textFormat(), Qt::PlainText);
        // The override character must be removed from the text, while markup stays in it and is
        // shown as typed.
        EXPECT_FALSE(notesLabel->text().contains(QChar(0x202E)));
        if (text == "<b>x</b>") {
            EXPECT_EQ(notesLabel->text(), "<b>x</b>");
        }
        EXPECT_LE(notes->height(), UpdateSheet::cappedTextHeight);
        // The cap on the notes area alone is not enough: the whole sheet, with header, buttons and
        // footer, must stay under this height.
        EXPECT_LT(sheet->height(), 520);

        // The offer set above is still in the store, and the retry button checked below exists
        // only because of it.
        store().setUpdateState(UpdateStates::Failed { text });
        // The type argument matters: here the scroll area of this name is wanted, while labels()
        // looks for a QLabel by the same name.
        auto* message = sheet->statusBlock()->findChild<QScrollArea*>("updateStatusSubtitle");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(qobject_cast<QLabel*>(message->widget())->textFormat(), Qt::PlainText);
        EXPECT_LE(message->height(), UpdateSheet::cappedTextHeight);
        EXPECT_LT(sheet->height(), 400);
        EXPECT_TRUE(button(sheet.get(), "updateRetry")->isVisibleTo(sheet.get()));
    }
}

// Progress is drawn in place; only a new case, offer or language builds the block anew. A language
// switch changes the prefix but neither the date nor a stored failure message.
TEST_F(UpdateSheetTest, ProgressUpdatesInPlaceAndLanguageSwitchKeepsDateAndMessage)
{
    store().setAvailableUpdate(offer());
    store().setUpdateState(UpdateStates::Downloading { offer(), 0, 0, 12'345'678 });
    auto sheet = shownSheet();
    // Counts how often the status block was built. Taking the number now leaves the first build
    // out of the comparison.
    const int builds = sheet->statusBuilds();
    // Eight steps from 1/8 to 8/8, each adding 1,000,000 bytes. The last has progress 1.0 but only
    // 8,000,000 of 12,345,678 bytes, about 65%, so the 100% expected below must come from the
    // progress value and not from the byte counts.
    for (int step = 1; step <= 8; ++step)
        store().setUpdateState(UpdateStates::Downloading { offer(), step / 8.0, step * 1'000'000, 12'345'678 });
    EXPECT_EQ(sheet->statusBuilds(), builds);
    EXPECT_EQ(labels(sheet.get(), "updatePercent"), QStringList { "100%" });
    // The bar counts in thousandths, so progress 1.0 is 1000.
    EXPECT_EQ(sheet->findChild<QProgressBar*>("updateProgress")->value(), 1000);
    EXPECT_EQ(labels(sheet.get(), "updateBytes"), QStringList { UpdateSheetTexts::progressByteSummary(8'000'000, 12'345'678) });

    const Instant checked = std::chrono::system_clock::now();
    store().setUpdateState(UpdateStates::UpToDate { checked });
    // Formatted once, before the switch, and used for both languages: only the words before the
    // date may change.
    const QString date = UpdateSheetTexts::checkedAtDate(checked);
    EXPECT_EQ(labels(sheet.get(), "updateStatusSubtitle"), QStringList { "Last checked: " + date });
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(labels(sheet.get(), "updateStatusSubtitle"), QStringList { "Sprawdzono: " + date });
    EXPECT_EQ(labels(sheet.get(), "updateStatusTitle"), QStringList { "Masz najnowszą wersję Orvantis" });

    // The interface is Polish when this English message is stored. After the switch the title is
    // translated and the message is still the stored text.
    store().setUpdateState(UpdateStates::Failed { "Update server returned HTTP 503." });
    store().setLanguageSetting(AppLanguage::english);
    EXPECT_EQ(labels(sheet.get(), "updateStatusTitle"), QStringList { "Update Error" });
    EXPECT_EQ(labels(sheet.get(), "updateStatusSubtitle"), QStringList { "Update server returned HTTP 503." });
}

// In the window: Escape closes the sheet mid-download and the download goes on; opening it again shows
// the current percentage. "Skip" closes it through the store.
TEST_F(UpdateSheetTest, EscapeMidDownloadClosesOnlyTheSheetAndSkipClosesIt)
{
    MainWindowView window(store(), [] { });
    window.show();
    store().setAvailableUpdate(offer());
    store().setUpdateState(UpdateStates::Downloading { offer(), 0.25, 3'000'000, 12'345'678 });
    // The window is not asked directly: setting the flag in the store makes it create the sheet,
    // which updateSheet()->sheet() then returns.
    store().openUpdateSheet();
    // A QPointer turns null when the dialog is destroyed, so the test can watch the deletion
    // without holding a dangling pointer.
    QPointer<QDialog> sheet = window.updateSheet()->sheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(store().isUpdateSheetPresented());
    // The store's flag drops during the key press, but the dialog itself may be deleted later, so
    // this waits with a running event loop.
    EXPECT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));
    // Progress arrives while no sheet exists; the store has to accept it and keep the Downloading
    // state.
    store().setUpdateState(UpdateStates::Downloading { offer(), 0.625, 7'700'000, 12'345'678 });
    EXPECT_TRUE(std::holds_alternative<UpdateStates::Downloading>(store().updateState()));

    store().openUpdateSheet();
    sheet = window.updateSheet()->sheet();
    ASSERT_NE(sheet, nullptr);
    // 62.5 percent rounds up to 63%. The byte counts would give about 62%, so this also shows
    // which value is used.
    EXPECT_EQ(labels(sheet, "updatePercent"), QStringList { "63%" });

    // The sheet is still open, so the change of state must give it the skip button straight away.
    store().setUpdateState(UpdateStates::Available { offer() });
    ASSERT_NE(button(sheet, "updateSkip"), nullptr);
    button(sheet, "updateSkip")->click();
    EXPECT_FALSE(store().isUpdateSheetPresented());
    EXPECT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));
    // Skipping also records the offered version in the store, as "9.4.0" without the build number.
    EXPECT_EQ(store().skippedUpdateVersion(), std::optional<std::string>("9.4.0"));
}

// The menu's "Check for Updates…" brings the window back, opens the sheet and starts a check.
TEST_F(UpdateSheetTest, MenuCommandReopensTheWindowOpensTheSheetAndChecks)
{
    MainWindowView window(store(), [] { });
    auto* bar = new QMenuBar(&window);
    int reopened = 0;
    // Only the last callback matters here: the command calls it to bring the window back, and the
    // counter shows that it ran exactly once.
    auto* commands = new MenuCommands(store(), { [] { }, [] { }, nullptr, [&] { ++reopened; } }, *bar);
    window.setMenuBar(bar);
    window.show();
    QAction* item = commands->action(QStringLiteral("app.checkForUpdates"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    // trigger() runs the command before it returns, and no events are processed before the next
    // checks. The flag, the sheet and the Checking state must therefore all be in place by then.
    item->trigger();
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(store().isUpdateSheetPresented());
    EXPECT_TRUE(std::holds_alternative<UpdateStates::Checking>(store().updateState()));
    auto* sheet = qobject_cast<UpdateSheet*>(window.updateSheet()->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->headerSpinner()->isVisibleTo(sheet));
    // The built-in feed cannot be reached from here: the check ends in an error shown in the sheet.
    EXPECT_TRUE(test::waitUntil([&] { return !std::holds_alternative<UpdateStates::Checking>(store().updateState()); },
        std::chrono::seconds(60)));
    // The wait ends as soon as the state is no longer Checking, whatever follows, so the failure
    // has to be checked on its own. The sheet was never closed, so the pointer still serves to
    // read its title.
    EXPECT_TRUE(std::holds_alternative<UpdateStates::Failed>(store().updateState()));
    EXPECT_EQ(labels(sheet, "updateStatusTitle"), QStringList { "Update Error" });
}

}
