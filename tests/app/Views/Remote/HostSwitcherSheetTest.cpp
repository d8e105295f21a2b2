/*
 * Opens the real host sheet over a store and an in-memory keyring, works it through its buttons
 * and fields, and compares what it shows with what the store and the keyring then hold. Each test
 * prepares saved hosts, config entries or a scripted backend first, because the sheet is built
 * from them when it is presented. A sheet deletes itself after closing, so tests watch it through
 * a QPointer and must not use the plain pointer afterwards. Rows are made and shown over turns of
 * the event loop, which is why many checks follow a call to processEvents.
 */
#include "app/Views/Remote/HostSwitcherSheet.hpp"

#include "app/Views/Remote/HostSheetParts.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/MemoryVault.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <stdexcept>

namespace orvantis
{
namespace
{

using test::MemoryVault;

// The texts of the labels shown, once the rows made last have been shown.
QStringList texts(QWidget* root, const char* objectName = nullptr)
{
    QCoreApplication::processEvents();
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Visibility is judged relative to the root, so hidden rows are skipped whatever the state
        // of the windows above the root.
        if (label->isVisibleTo(root) && (objectName == nullptr || label->objectName() == objectName)) {
            auto* line = dynamic_cast<OneLineLabel*>(label);
            // OneLineLabel is asked for its full text, so the expected strings don't depend on how
            // wide the row is.
            const QString text = line ? line->fullText() : label->text();
            if (!text.isEmpty()) {
                found << text;
            }
        }
    }
    return found;
}

// Finds the shown widgets with this object name, in child order, so tests can pick a row by its
// position. It doesn't turn the event loop itself: after a change to the list, the caller has to
// do that first.
template <typename T> QList<T*> visible(QWidget* root, const char* name)
{
    QList<T*> found;
    for (T* widget : root->findChildren<T*>(QString::fromLatin1(name))) {
        if (widget->isVisibleTo(root)) {
            found << widget;
        }
    }
    return found;
}

// Each call makes a new random id, so two hosts with the same address are still two entries. The
// green tag differs from the blue one the form gives, which lets a test see that an edit was
// saved.
RemoteHostConfig savedHost(const char* name, const char* host)
{
    RemoteHostConfig config;
    config.id = UUID::random();
    config.displayName = name;
    config.host = host;
    config.user = "ops";
    config.port = 2222;
    config.colorTag = "green";
    return config;
}

class HostSwitcherSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object must exist before the first widget is made.
        test::widgetApp();
        TelemetryStoreEnvironment environment = fixture.environment();
        // The entries are read through this callback and not copied here, so a test can change
        // configEntries any time before it presents a sheet.
        environment.loadSSHConfigHosts = [this] { return configEntries; };
        // Deleting a host in the store reaches the same keyring the sheet writes to, so a test can
        // check that the password is gone as well.
        environment.deleteHostPassword = [this](const UUID& id) { passwords.deletePassword(id); };
        store = std::make_unique<TelemetryStore>(test::testHardware(), std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
        store->setIsPaused(true);
    }

    HostSwitcherSheet* present()
    {
        store->setIsHostSheetPresented(true);
        // The sheet has no owner here: it deletes itself once closed. A test ends it with
        // closeSheet or with a button that closes it.
        auto* sheet = new HostSwitcherSheet(*store, passwords);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // The rows made at presentation are shown by the next turn of the event loop.
        QCoreApplication::processEvents();
        return sheet;
    }

    void closeSheet(HostSwitcherSheet* sheet)
    {
        QPointer<HostSwitcherSheet> watched(sheet);
        sheet->reject();
        // Deletion happens in a later turn of the event loop, so the wait turns it until the
        // QPointer becomes null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    }

    test::StoreFixture fixture;
    std::vector<SSHConfigEntry> configEntries;
    // The store of passwords owns the vault; this pointer only lets tests look inside and make it
    // refuse. It must stay declared before passwords, whose initializer uses it.
    MemoryVault* vault = new MemoryVault;
    SSHKeychainStore passwords { std::unique_ptr<SecretVault>(vault) };
    // Declared last, so it is destroyed first, while the entries and passwords its callbacks use
    // still exist.
    std::unique_ptr<TelemetryStore> store;
};

TEST_F(HostSwitcherSheetTest, OnlyThisComputerActiveWhenNothingIsSaved)
{
    HostSwitcherSheet* sheet = present();
    EXPECT_EQ(sheet->size(), QSize(740, 520));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    const QStringList shown = texts(sheet->hostList());
    // The exact list also proves that no saved host and no import heading is shown.
    EXPECT_EQ(shown, QStringList({ "This Computer (Local)", "Native Linux telemetry (/proc, /sys)", "Active" }));
    EXPECT_TRUE(visible<QPushButton>(sheet->hostList(), "switchToLocal").isEmpty());
    EXPECT_EQ(sheet->formHeading()->text(), "Add New SSH Host");
    EXPECT_FALSE(sheet->newButton()->isVisible());
    EXPECT_FALSE(sheet->testButton()->isEnabled());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Blanks and tabs are no address, so the buttons stay off; the first real character turns them
    // on.
    sheet->hostField()->setText(" \t ");
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    sheet->hostField()->setText("box");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // The open sheet must translate its rows and its heading at once, without being presented
    // again.
    store->setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(texts(sheet->hostList()),
        QStringList({ "Ten komputer (Lokalnie)", "Natywna telemetria Linux (/proc, /sys)", "Aktywny" }));
    EXPECT_EQ(sheet->formHeading()->text(), "Dodaj nowy host SSH");
    closeSheet(sheet);
    // Closing the sheet clears the flag that present set, so the store knows it can be shown
    // again.
    EXPECT_FALSE(store->isHostSheetPresented());
}

TEST_F(HostSwitcherSheetTest, ActiveMarksFollowTheShownHostAndRowsSwitch)
{
    const RemoteHostConfig prod = savedHost("Prod", "10.0.0.5");
    const RemoteHostConfig lab = savedHost("Lab", "lab.local");
    store->addOrUpdateRemoteHost(prod);
    store->addOrUpdateRemoteHost(lab);
    store->connectToRemoteHost(prod);
    HostSwitcherSheet* sheet = present();
    const QStringList shown = texts(sheet->hostList());
    EXPECT_TRUE(shown.contains("ops@10.0.0.5:2222"));
    EXPECT_EQ(shown.count("Active"), 1);
    // With a remote host active, this computer's row gets a button to switch back, and the active
    // host's own row has no Connect button. That leaves one Connect, for Lab.
    ASSERT_EQ(visible<QPushButton>(sheet->hostList(), "switchToLocal").size(), 1);
    const QList<QPushButton*> connects = visible<QPushButton>(sheet->hostList(), "connectHost");
    ASSERT_EQ(connects.size(), 1);
    EXPECT_EQ(connects[0]->accessibleName(), "Connect Lab");

    // The click closes the sheet and so deletes it; the pointer is watched from before the click.
    QPointer<HostSwitcherSheet> watched(sheet);
    QTest::mouseClick(connects[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    EXPECT_EQ(store->activeRemoteHostID(), lab.id);
    EXPECT_FALSE(store->isHostSheetPresented());

    // The first sheet is gone by now, so switching back needs a new one.
    sheet = present();
    watched = sheet;
    QTest::mouseClick(visible<QPushButton>(sheet->hostList(), "switchToLocal").value(0), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    EXPECT_EQ(store->activeRemoteHostID(), std::nullopt);
    EXPECT_FALSE(store->connectionState().isRemote());
}

TEST_F(HostSwitcherSheetTest, EditingThenDeletingResetsTheFormAndDeletingAnotherDoesNot)
{
    RemoteHostConfig prod = savedHost("Prod", "10.0.0.5");
    prod.hasStoredPassword = true;
    // The password is put in the keyring directly, as if an earlier save had stored it, and the
    // flag on the host tells the form to fetch it.
    passwords.setPassword("s3cret", prod.id);
    const RemoteHostConfig lab = savedHost("Lab", "lab.local");
    store->addOrUpdateRemoteHost(prod);
    store->addOrUpdateRemoteHost(lab);
    HostSwitcherSheet* sheet = present();
    QTest::mouseClick(visible<QToolButton>(sheet->hostList(), "editHost").value(0), Qt::LeftButton);
    EXPECT_EQ(sheet->editingID(), prod.id);
    EXPECT_EQ(sheet->formHeading()->text(), "Edit SSH Host");
    EXPECT_TRUE(sheet->newButton()->isVisible());
    EXPECT_EQ(sheet->hostField()->text(), "10.0.0.5");
    EXPECT_EQ(sheet->portField()->text(), "2222");
    EXPECT_EQ(sheet->passwordField()->text(), "s3cret");
    EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
    // A screen reader speaks the accessible name, so the password must not appear in it.
    EXPECT_FALSE(sheet->passwordField()->accessibleName().contains("s3cret"));

    // Deleting the other host keeps the form.
    QTest::mouseClick(visible<QToolButton>(sheet->hostList(), "deleteHost").value(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->savedRemoteHosts().size(), 1U);
    EXPECT_EQ(sheet->editingID(), prod.id);
    // Prod is the only row left. Since it is also the host in the form, the form falls back to a
    // new host with port 22.
    QTest::mouseClick(visible<QToolButton>(sheet->hostList(), "deleteHost").value(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->savedRemoteHosts().empty());
    EXPECT_EQ(sheet->editingID(), std::nullopt);
    EXPECT_EQ(sheet->hostField()->text(), "");
    EXPECT_EQ(sheet->portField()->text(), "22");
    EXPECT_EQ(passwords.password(prod.id), std::nullopt) << "deleting a host deletes its password";
    closeSheet(sheet);
}

TEST_F(HostSwitcherSheetTest, SavingKeepsTheSheetOpenAndAnEditKeepsItsPlace)
{
    store->addOrUpdateRemoteHost(savedHost("First", "a.example"));
    const RemoteHostConfig second = savedHost("Second", "b.example");
    store->addOrUpdateRemoteHost(second);
    store->addOrUpdateRemoteHost(savedHost("Third", "c.example"));
    HostSwitcherSheet* sheet = present();
    sheet->loadIntoForm(second);
    // An empty display name is replaced by the address, and " +80 " is read as 80, as the checks
    // after saving show.
    sheet->displayNameField()->clear();
    sheet->portField()->setText(" +80 ");
    sheet->passwordField()->setText("pw");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(store->savedRemoteHosts().size(), 3U);
    // The edited host is still second of three: saving with a known id replaces the entry in its
    // place and doesn't append it.
    const RemoteHostConfig& saved = store->savedRemoteHosts()[1];
    EXPECT_EQ(saved.id, second.id);
    EXPECT_EQ(saved.displayName, "b.example");
    EXPECT_EQ(saved.port, 80);
    // Saving gives the host the blue tag in place of the green one it had.
    EXPECT_EQ(saved.colorTag, "blue");
    EXPECT_TRUE(saved.hasStoredPassword);
    // The keyring item is stored under the text of the host's id, so it stays the same item when
    // the name or address changes.
    EXPECT_EQ(vault->items->at(second.id.text()), "pw");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->editingID(), std::nullopt);
    EXPECT_EQ(sheet->hostField()->text(), "");

    // Clearing the password deletes the item.
    sheet->loadIntoForm(store->savedRemoteHosts()[1]);
    EXPECT_EQ(sheet->passwordField()->text(), "pw");
    sheet->passwordField()->clear();
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(store->savedRemoteHosts()[1].hasStoredPassword);
    EXPECT_FALSE(vault->items->contains(second.id.text()));
    closeSheet(sheet);
}

TEST_F(HostSwitcherSheetTest, SaveAndConnectShowsTheNewHostConnectingAndCloses)
{
    HostSwitcherSheet* sheet = present();
    QPointer<HostSwitcherSheet> watched(sheet);
    sheet->hostField()->setText("new.example");
    // 65536 is one above the highest port, so the host is saved with 22.
    sheet->portField()->setText("65536");
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    // Saving and connecting closes the sheet, unlike plain saving; once it is gone, only the store
    // can be asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    ASSERT_EQ(store->savedRemoteHosts().size(), 1U);
    EXPECT_EQ(store->savedRemoteHosts()[0].port, 22);
    EXPECT_EQ(store->activeRemoteHostID(), store->savedRemoteHosts()[0].id);
    EXPECT_TRUE(store->connectionState().isRemote());
    EXPECT_FALSE(store->isHostSheetPresented());
}

TEST_F(HostSwitcherSheetTest, ARefusedPasswordWriteSavesNothing)
{
    // The vault refuses from the start, so the password write fails. The host must then be neither
    // saved nor connected, or it would claim a password the keyring doesn't have.
    vault->refusing = true;
    HostSwitcherSheet* sheet = present();
    // The spy counts change signals, so a host that was added and removed again would be noticed
    // too.
    QSignalSpy saved(store.get(), &TelemetryStore::savedRemoteHostsChanged);
    sheet->hostField()->setText("box");
    sheet->passwordField()->setText("secret");
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(store->savedRemoteHosts().empty());
    EXPECT_FALSE(store->connectionState().isRemote());
    EXPECT_EQ(sheet->hostField()->text(), "box") << "the form stays";
    EXPECT_EQ(sheet->statusMessage(),
        "The password could not be saved to the keyring (Secret Service); the host was not saved.");
    EXPECT_FALSE(sheet->statusSuccess());
    // Every line the status row shows has its full height.
    auto* status = sheet->findChild<QLabel*>("hostTestStatusText");
    ASSERT_NE(status, nullptr);
    QCoreApplication::processEvents();
    // The message itself has no line break, so those counted here come from wrapping it to the
    // width of the label.
    const int lines = static_cast<int>(status->text().count(QLatin1Char('\n'))) + 1;
    EXPECT_GE(lines, 2) << status->text().toStdString();
    // The height needed is measured from the wrapped text with the label's own font. 10000 is just
    // a height large enough not to limit the result.
    EXPECT_GE(status->height(),
        status->fontMetrics().boundingRect(QRect(0, 0, status->width(), 10000), Qt::AlignLeft, status->text()).height());
    // The second try uses the Save button in the other language: the refusal stops it in the same
    // way and its message is translated.
    store->setLanguageSetting(AppLanguage::polish);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->statusMessage(),
        "Nie udało się zapisać hasła w pęku kluczy (Secret Service); host nie został zapisany.");
    // The settings hold no host list either, so the refused host would not come back at the next
    // start.
    EXPECT_TRUE(store->settings().value("Orvantis.remoteHosts").isNull());
    closeSheet(sheet);
}

TEST_F(HostSwitcherSheetTest, ImportRowsOfferWhatIsNotSavedYet)
{
    configEntries = { { "prod-box", "10.0.0.5", "ops", 2222, "" }, { "lab", "lab", "", 22, "" } };
    // "LAB" matches the entry "lab" in spite of the case, so that entry is marked as added and
    // only prod-box can be imported.
    store->addOrUpdateRemoteHost(savedHost("Old", "LAB"));
    HostSwitcherSheet* sheet = present();
    EXPECT_EQ(sheet->sshConfigEntries().size(), 2U);
    QStringList shown = texts(sheet->hostList());
    EXPECT_TRUE(shown.contains("Quick Import from ~/.ssh/config"));
    EXPECT_TRUE(shown.contains("ops@10.0.0.5:2222"));
    EXPECT_EQ(texts(sheet->hostList(), "importedMark"), QStringList({ "Added" }));
    const QList<QPushButton*> imports = visible<QPushButton>(sheet->hostList(), "importHost");
    ASSERT_EQ(imports.size(), 1);
    // Text is typed first so that the check after importing can tell an untouched form from a
    // cleared one.
    sheet->hostField()->setText("typed");
    QTest::mouseClick(imports[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(store->savedRemoteHosts().size(), 2U);
    const RemoteHostConfig& imported = store->savedRemoteHosts()[1];
    EXPECT_EQ(imported.displayName, "prod-box");
    EXPECT_EQ(imported.host, "10.0.0.5");
    EXPECT_FALSE(imported.hasStoredPassword);
    EXPECT_EQ(texts(sheet->hostList(), "importedMark"), QStringList({ "Added", "Added" }));
    EXPECT_EQ(sheet->hostField()->text(), "typed") << "importing leaves the form alone";
    closeSheet(sheet);

    // Entries are read when a sheet is built, so the new one finds none and leaves out the whole
    // import section.
    configEntries.clear();
    sheet = present();
    EXPECT_FALSE(texts(sheet->hostList()).contains("Quick Import from ~/.ssh/config"));
    closeSheet(sheet);
}

TEST_F(HostSwitcherSheetTest, ALongListMakesItsRowsAsTheyScrollIntoView)
{
    for (int i = 0; i < 40; ++i) {
        // The joined string lives until the whole call has ended, and savedHost has copied it by
        // then.
        store->addOrUpdateRemoteHost(savedHost(("Saved " + std::to_string(i)).c_str(), "10.0.0.1"));
    }
    for (int i = 0; i < 200; ++i) {
        configEntries.push_back({ "node-" + std::to_string(i), "10.1.0." + std::to_string(i), "ops", 22, "" });
    }
    HostSwitcherSheet* sheet = present();
    const auto made = [&] { return visible<QWidget>(sheet->hostList(), "sshConfigRow").size(); };
    EXPECT_LT(visible<QWidget>(sheet->hostList(), "remoteHostRow").size(), 40) << "rows out of view wait";
    // The import rows come after the 40 saved hosts, which already fill more than the view, so
    // none of them is made yet.
    EXPECT_EQ(made(), 0);
    auto* scroll = sheet->findChild<QScrollArea*>("hostListScroll");
    ASSERT_NE(scroll, nullptr);
    const int firstRange = scroll->verticalScrollBar()->maximum();
    // More than 6000 pixels, at least 30 for each import entry, so space is reserved for rows
    // before they exist.
    EXPECT_GT(firstRange, 200 * 30) << "the scroll bar spans the rows not made yet";
    // Scrolling to the end, as often as the end moves, reaches the last host.
    for (int turn = 0; turn < 100 && made() < 200; ++turn) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(made(), 200);
    EXPECT_EQ(visible<QWidget>(sheet->hostList(), "remoteHostRow").size(), 40);
    const QStringList shown = texts(sheet->hostList());
    EXPECT_TRUE(shown.contains("node-199"));
    EXPECT_EQ(visible<QPushButton>(sheet->hostList(), "importHost").size(), 200);
    EXPECT_EQ(visible<QPushButton>(sheet->hostList(), "importHost").back()->accessibleName(), "Import node-199");

    // Importing the last host makes the list again down to where it was scrolled.
    QTest::mouseClick(visible<QPushButton>(sheet->hostList(), "importHost").back(), Qt::LeftButton);
    // The list is built anew after an import. If it began with only the first rows, the count
    // below would drop under 200 and the user would lose the place.
    QCoreApplication::processEvents();
    EXPECT_EQ(store->savedRemoteHosts().size(), 41U);
    EXPECT_EQ(made(), 200);
    EXPECT_EQ(texts(sheet->hostList(), "importedMark"), QStringList({ "Added" }));
    closeSheet(sheet);
}

TEST_F(HostSwitcherSheetTest, TheTestShowsItsResultAndNothingIsSaved)
{
    HostSwitcherSheet* sheet = present();
    // The latch holds the first connection open, so the sheet can be checked while its test is
    // still running.
    std::latch release(1);
    auto backend = std::make_shared<test::ScriptedBackend>();
    // The steps are used one for each connection: the first waits and then succeeds, the second
    // throws.
    backend->scriptConnect({ [&release] { release.wait(); },
        [] { throw std::runtime_error("ssh: connect to host box port 22: Connection refused"); } });
    // Both tests get the same backend; a new one each time would start again at the first step.
    fixture.factory->next = [backend] { return backend; };
    sheet->hostField()->setText("box");
    QTest::mouseClick(sheet->testButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isTesting());
    // While a test runs, the progress bar takes the place of the Test button, which returns with
    // the result.
    EXPECT_FALSE(sheet->testButton()->isVisible());
    EXPECT_TRUE(sheet->findChild<QProgressBar*>()->isVisible());
    EXPECT_TRUE(sheet->saveButton()->isEnabled()) << "Save stays enabled during a test";
    // Released only after the checks of the running state; earlier, the test could finish before
    // them.
    release.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isTesting(); }, 5000));
    ASSERT_TRUE(sheet->statusMessage());
    EXPECT_TRUE(sheet->statusMessage()->startsWith("Connected ("));
    // The summary joins computer name, system version and core count. The time is left out of the
    // check because it differs from run to run.
    EXPECT_TRUE(sheet->statusMessage()->endsWith(" ms): " + QString::fromStdString(test::testProfile().computerName)
        + " · " + QString::fromStdString(test::testProfile().osVersion) + " · 4C"));
    EXPECT_TRUE(sheet->statusSuccess());
    EXPECT_TRUE(sheet->testButton()->isVisible());

    store->setLanguageSetting(AppLanguage::polish);
    QTest::mouseClick(sheet->testButton(), Qt::LeftButton);
    // Checked right after the click, before the event loop turns, so the old message must go when
    // the test starts and not when its result comes.
    EXPECT_EQ(sheet->statusMessage(), std::nullopt) << "a new test removes the previous message at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isTesting(); }, 5000));
    EXPECT_EQ(sheet->statusMessage(), "ssh: connect to host box port 22: Connection refused");
    EXPECT_FALSE(sheet->statusSuccess());
    sheet->resetForm();
    EXPECT_EQ(sheet->statusMessage(), std::nullopt);
    // Two tests have run, one good and one failed, and neither saved the host nor connected the
    // store to it.
    EXPECT_TRUE(store->savedRemoteHosts().empty());
    EXPECT_FALSE(store->connectionState().isRemote());
    closeSheet(sheet);
}

TEST_F(HostSwitcherSheetTest, AResultAfterTheSheetClosedReachesNothing)
{
    HostSwitcherSheet* sheet = present();
    // The latch is shared with the connect step, which may still be using it when this function
    // ends.
    auto release = std::make_shared<std::latch>(1);
    auto backend = std::make_shared<test::ScriptedBackend>();
    backend->scriptConnect({ [release] { release->wait(); } });
    fixture.factory->next = [backend] { return backend; };
    sheet->hostField()->setText("box");
    QTest::mouseClick(sheet->testButton(), Qt::LeftButton);
    // The connection is still waiting here, so this also shows that closing doesn't wait for the
    // backend. Releasing the latch first could let the result arrive while the sheet still exists.
    closeSheet(sheet);
    release->count_down();
    // The late result is delivered to a sheet that is gone; the sanitizer would see a write to it.
    QTest::qWait(300);
    // Exactly one disconnect is expected: the session opened by the test is closed even though no
    // sheet is left to ask for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend->disconnectCalls == 1; }, 5000)) << "the test still closed its session";
}

}
}
