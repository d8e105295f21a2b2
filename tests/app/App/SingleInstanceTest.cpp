/*
 * Runs claims of one folder against each other inside a single process, over lock files and a
 * local socket. The fixture supplies a fresh temporary folder, and each test lets claim() decide
 * whether an instance leads, hands over or gives up. A primary emits reopenRequested from the
 * event loop, so tests that count the signal must spin that loop before they look. Tests that need
 * a special starting state lay out the folder, lock or socket file before the first claim.
 */
#include "app/App/SingleInstance.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestSupport.hpp"

#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantis
{
namespace
{

using Role = SingleInstance::Role;

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { test::widgetApp(); }
    // Only builds the path and creates nothing: some tests make the folder themselves first, the
    // others leave that to claim().
    QString folder() const { return QString::fromStdString((temporary.path() / "Orvantis").string()); }

    test::TemporaryFolder temporary;
};

TEST_F(SingleInstanceTest, TheSecondLaunchHandsOverTheReopenMessageAndTheFirstHearsItOnce)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim(), Role::primary);
    // The spy is attached before the second launch, so no emission can slip past the count.
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(folder());
    EXPECT_EQ(second.claim(), Role::duplicate);
    // wait() notices only emissions made after it starts, so the signal must come from the event
    // loop here, not from inside second.claim().
    EXPECT_TRUE(reopened.wait(2000));
    // More event loop time, so that a repeated delivery would arrive and push the count to 2.
    QTest::qWait(50);
    EXPECT_EQ(reopened.count(), 1);

    struct stat info {
    };
    ASSERT_EQ(::stat(first.socketPath().toLocal8Bit().constData(), &info), 0);
    // The mask keeps the group and other bits: 0600 gives 0 and passes, 0755 leaves 055 and fails.
    EXPECT_EQ(info.st_mode & 0077, 0U) << "the socket is the user's alone";
}

TEST_F(SingleInstanceTest, OnlyTheExactMessageCounts)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim(), Role::primary);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    struct Case {
        QByteArray bytes;
        bool reopens;
    };
    const QByteArray message(SingleInstance::reopenMessage);
    const Case cases[] = {
        { message + "\n", true },
        { message, true }, // closed without a newline
        { message + "x\n", false },
        { "reopen\n", false },
        { message.toUpper() + "\n", false },
        { message + QByteArray(64 * 1024, 'A') + "\n", false }, // longer than the one message: dropped
        { QByteArray(), false },
    };
    for (const Case& item : cases) {
        // The primary and its spy serve all cases, so the count starts again from zero for each.
        reopened.clear();
        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(item.bytes);
        peer.waitForBytesWritten(1000);
        peer.disconnectFromServer();
        // A rejected message gives no signal to wait for, so a fixed time is spent in the event
        // loop, where the primary reads and judges the bytes.
        QTest::qWait(150);
        EXPECT_EQ(reopened.count(), item.reopens ? 1 : 0) << item.bytes.left(60).toStdString();
    }
}

TEST_F(SingleInstanceTest, ALockLeftByADeadCopyIsTakenOverAndReleasingLetsTheNextLaunchLead)
{
    ASSERT_EQ(::mkdir(folder().toLocal8Bit().constData(), 0700), 0);
    const QString lockPath
        = QString::fromStdString((temporary.path() / "Orvantis" / "instance.lock").string());
    // A copy that ends without unlocking (as after kill -9) leaves its lock and its socket file behind.
    test::ChildProcess crashed = test::ChildProcess::fork([&]() -> int {
        // _exit skips the destructor of this lock, which would otherwise unlock and remove the
        // file.
        QLockFile lock(lockPath);
        lock.tryLock(0);
        ::_exit(0);
    });
    ASSERT_EQ(crashed.wait(), 0);
    ASSERT_TRUE(QFile::exists(lockPath));
    // A plain file in the socket's place; the name is taken, and the claim must still succeed.
    temporary.write("Orvantis/instance.socket", "left over");

    SingleInstance next(folder());
    EXPECT_EQ(next.claim(), Role::primary);
    // The instance stays in scope, so the next claim can lead only because of release(), not
    // because of a destructor.
    next.release();
    SingleInstance after(folder());
    EXPECT_EQ(after.claim(), Role::primary);
}

TEST_F(SingleInstanceTest, ACopyThatHoldsTheLockButDoesNotListenIsReportedNotJoined)
{
    ASSERT_EQ(::mkdir(folder().toLocal8Bit().constData(), 0700), 0);
    QLockFile quitting(QString::fromStdString((temporary.path() / "Orvantis" / "instance.lock").string()));
    ASSERT_TRUE(quitting.tryLock(0));
    SingleInstance late(folder());
    EXPECT_EQ(late.claim(300), Role::unanswered);
    quitting.unlock();
    // The same object may claim again after an unanswered try; the earlier result does not stick.
    EXPECT_EQ(late.claim(300), Role::primary);
}

TEST_F(SingleInstanceTest, TheFolderIsMadePrivateAndAFileInItsPlaceIsRefused)
{
    // Deliberately too open, so the check below proves that claim() tightens an existing folder
    // from 0755 to 0700.
    ASSERT_EQ(::mkdir(folder().toLocal8Bit().constData(), 0755), 0);
    SingleInstance instance(folder());
    ASSERT_EQ(instance.claim(), Role::primary);
    struct stat info {
    };
    ASSERT_EQ(::stat(folder().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    const QString notAFolder = QString::fromStdString(temporary.write("plain-file", "x").string());
    SingleInstance refused(notAFolder);
    EXPECT_EQ(refused.claim(), Role::unavailable);
}

}
}
