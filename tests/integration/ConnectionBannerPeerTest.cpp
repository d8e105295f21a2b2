/*
 * Runs the main window against a real SSH server and follows the connection banner through failing
 * connections. The fixture builds the store for that peer, puts a window on it and records the
 * banner's text at every connection state the store publishes. The tests compare this record with
 * the expected sequence, then press the banner's buttons and check the store. One failure is final
 * at once, a refused key; the other, a closed port, goes through reconnection first.
 */
#include "StoreSSHSupport.hpp"

#include "app/Views/MainWindowView.hpp"
#include "app/Views/RemoteConnectionStatusBanner.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// The real window's connection banner while the store connects to the sshd peer of the "sshd" fixture
// and fails: what ssh said reaches the banner, and its buttons act on the store.
namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::waitUntil;

class ConnectionBannerOnPeer : public test::SSHPeerTest
{
protected:
    void SetUp() override
    {
        test::SSHPeerTest::SetUp();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fixture = std::make_unique<test::SSHStoreFixture>(peer);
        store = fixture->makeStore();
        window = std::make_unique<MainWindowView>(*store, [] { });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // After the banner's own handler: the text it shows for each state the store publishes.
        QObject::connect(store.get(), &TelemetryStore::connectionStateChanged, window.get(), [this] {
            // A hidden banner is recorded as an empty string, so a state without a banner still
            // takes a place in the sequence.
            shown.push_back(window->banner()->isHidden() ? QString() : window->banner()->textLabel()->text());
        });
    }
    void TearDown() override
    {
        // The window goes first because it refers to the store. Its end also cuts the recording
        // connection, whose context it is, so switching to local adds nothing to the list. The
        // peer is torn down once nothing uses it.
        window.reset();
        store->switchToLocal();
        store.reset();
        test::SSHPeerTest::TearDown();
    }

    RemoteHostConfig host()
    {
        RemoteHostConfig config = peer.keyHost();
        // The markup in the name shows whether the banner prints it literally or renders it.
        config.displayName = "peer <b>box</b>";
        return config;
    }

    RemoteConnectionStatusBanner& banner() { return *window->banner(); }

    std::unique_ptr<test::SSHStoreFixture> fixture;
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<MainWindowView> window;
    QStringList shown;
};

TEST_F(ConnectionBannerOnPeer, AnUnauthorisedKeyFailsAtOnceWithWhatSSHSaidAndItsButtonsAct)
{
    RemoteHostConfig stranger = host();
    // A key the peer does not accept, in place of the one keyHost() supplies.
    stranger.identityFilePath = (peer.dir / "stranger_ed25519").string();
    store->connectToRemoteHost(stranger);
    ASSERT_TRUE(waitUntil([&] { return test::hasFailed(*store); }, 60s));
    // The whole list is compared, so an extra "Reconnecting" text between the two would fail.
    EXPECT_EQ(shown, QStringList({ QString::fromUtf8("Connecting to SSH host “peer <b>box</b>”…"),
                         QString::fromUtf8("SSH Connection Failed for “peer <b>box</b>”") }))
        << "no reconnection for a refused key";
    EXPECT_EQ(banner().form(), BannerTexts::Form::failure);
    EXPECT_EQ(banner().textLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(banner().fullMessage().startsWith("SSH authentication failed.")) << banner().fullMessage().toStdString();
    EXPECT_TRUE(banner().fullMessage().contains("Permission denied (publickey,password).")) << "ssh's own words";
    // Lets pending events run before the message label is examined.
    QTest::qWait(20);
    EXPECT_TRUE(banner().messageLabel()->text().contains("SSH authentication failed."));
    EXPECT_TRUE(banner().messageLabel()->isVisible());

    // The texts are checked with no event processing in between: a language change must reach the
    // visible banner directly, without a new connection state.
    store->setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(banner().textLabel()->text(), QString::fromUtf8("Błąd połączenia SSH z „peer <b>box</b>”"));
    EXPECT_EQ(banner().retryButton()->text(), QString::fromUtf8("Ponów"));
    EXPECT_EQ(banner().configureButton()->text(), QString::fromUtf8("Konfiguruj SSH…"));
    EXPECT_EQ(banner().localButton()->text(), "Ten komputer");
    store->setLanguageSetting(AppLanguage::english);

    // Retry connects again, and the key is refused again.
    shown.clear();
    QTest::mouseClick(banner().retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 2 && test::hasFailed(*store); }, 60s));
    EXPECT_EQ(shown.front(), QString::fromUtf8("Connecting to SSH host “peer <b>box</b>”…"));
    EXPECT_EQ(shown.back(), QString::fromUtf8("SSH Connection Failed for “peer <b>box</b>”"));

    QTest::mouseClick(banner().configureButton(), Qt::LeftButton);
    EXPECT_TRUE(store->isHostSheetPresented());
    // The sheet must exist before reject() is called on it, the same as a user cancelling.
    ASSERT_NE(window->hostSheet()->sheet(), nullptr);
    window->hostSheet()->sheet()->reject();
    EXPECT_FALSE(banner().isHidden()) << "closing the sheet leaves the failure shown";

    QTest::mouseClick(banner().localButton(), Qt::LeftButton);
    EXPECT_FALSE(store->connectionState().isRemote());
    EXPECT_TRUE(banner().isHidden()) << "no space is taken locally";
}

TEST_F(ConnectionBannerOnPeer, AClosedPortShowsTheReconnectionAttempts)
{
    RemoteHostConfig closed = host();
    // Nothing listens there, so the connection is refused before any authentication.
    closed.port = test::closedPort();
    store->connectToRemoteHost(closed);
    ASSERT_TRUE(waitUntil([&] { return test::hasFailed(*store); }, 60s));
    // Connecting, at least one attempt and the failure make three, which also keeps the indexes
    // below in range. The number of attempts is left open.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[0], QString::fromUtf8("Connecting to SSH host “peer <b>box</b>”…"));
    EXPECT_EQ(shown[1], QString::fromUtf8("Reconnecting SSH to “peer <b>box</b>” (attempt 1)…"));
    EXPECT_EQ(shown.back(), QString::fromUtf8("SSH Connection Failed for “peer <b>box</b>”"));
    EXPECT_TRUE(banner().fullMessage().contains("Connection refused")) << banner().fullMessage().toStdString();
}

}
}
