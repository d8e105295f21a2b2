/*
 * Elects one primary process per folder with a lock file and lets later launches reach it over a
 * local socket. claim() secures the folder, then alternates between trying the lock and sending
 * the message until it has a role or runs out of patience. In the primary, acceptConnections()
 * checks each peer's user, buffers a bounded line and emits reopenRequested() on an exact match.
 * The lock must be held before listen() runs, because listen() removes whatever socket file it
 * finds.
 */
#include "app/App/SingleInstance.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

// The 33 characters of the message plus its newline, 34 bytes.
constexpr int maximumMessageBytes
    = static_cast<int>(std::char_traits<char>::length(SingleInstance::reopenMessage)) + 1;
constexpr int silentPeerTimeoutMs = 2000;

// A folder only this user can enter, made when missing; false when it is someone else's or not a folder.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is no failure here; the checks below decide whether it is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {
    };
    // lstat() does not follow a symbolic link, so a link in the folder's place fails the directory
    // test.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return false;
    }
    // An own folder with wider permissions, say 0755, is tightened to 0700 rather than refused.
    return (info.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

// Compares the user id the kernel recorded for the connection; a missing descriptor or a failed
// query counts as a different user.
bool peerIsSameUser(const QLocalSocket& socket)
{
    struct ucred credentials {
    };
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == ::getuid();
}

}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , folder_(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info {
    };
    const bool runtimeIsOwn = !runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
    if (!runtimeIsOwn) {
        // Qt makes and checks a private per-user folder when the variable is missing or unsafe.
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    return QDir(runtime).filePath(QStringLiteral("Orvantis"));
}

QString SingleInstance::lockPath() const
{
    return QDir(folder_).filePath(QStringLiteral("instance.lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(folder_).filePath(QStringLiteral("instance.socket"));
}

SingleInstance::Role SingleInstance::claim(int patienceMs)
{
    if (!ensurePrivateFolder(folder_)) {
        return Role::unavailable;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Stale only when the holder is gone, never by age: a copy may run for weeks.
    lock_->setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock_->tryLock(0)) {
            return listen() ? Role::primary : Role::unavailable;
        }
        // Only LockFailedError means another holder. Other errors, such as missing permission,
        // would not go away by waiting.
        if (lock_->error() != QLockFile::LockFailedError) {
            lock_.reset();
            return Role::unavailable;
        }
        // When sending fails, the next round tries the lock again, so this launch becomes primary
        // if the holder quits meanwhile.
        if (sendReopen()) {
            lock_.reset();
            return Role::duplicate;
        }
        // Checked after a full round, so even a patience of 0 gets one try at both lock and
        // message.
        if (waited.elapsed() >= patienceMs) {
            lock_.reset();
            return Role::unanswered;
        }
        QThread::msleep(50);
    }
}

void SingleInstance::release()
{
    // The socket goes before the lock. The other way round, a new primary could already be
    // listening on the same path during this teardown.
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

bool SingleInstance::listen()
{
    // The lock is ours, so any socket file left here belongs to a copy that is gone.
    QLocalServer::removeServer(socketPath());
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* peer = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!peerIsSameUser(*peer)) {
            peer->abort();
            continue;
        }
        // With the peer as context, the timer is dropped if the peer is deleted first.
        QTimer::singleShot(silentPeerTimeoutMs, peer, [peer] { peer->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        auto judge = [this, peer, buffer](bool atEnd) {
            const qsizetype newline = buffer->indexOf('\n');
            if (newline < 0 && !atEnd) {
                return;
            }
            const QByteArray message = newline < 0 ? *buffer : buffer->left(newline);
            // Emptied before abort(), which can fire the disconnected handler below; leftover
            // bytes would be judged a second time.
            buffer->clear();
            peer->abort();
            if (message == reopenMessage) {
                emit reopenRequested();
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, [peer, buffer, judge] {
            // Reads only up to the limit: with 10 bytes buffered, at most 24 more.
            buffer->append(peer->read(maximumMessageBytes - buffer->size()));
            if (peer->bytesAvailable() > 0) {
                // Longer than the one message there is: not ours to read.
                buffer->clear();
                peer->abort();
                return;
            }
            judge(buffer->size() >= maximumMessageBytes);
        });
        connect(peer, &QLocalSocket::disconnected, this, [buffer, judge] {
            // A peer that hangs up without a newline is still judged on what it sent.
            if (!buffer->isEmpty()) {
                judge(true);
            }
        });
    }
}

bool SingleInstance::sendReopen()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(500)) {
        return false;
    }
    socket.write(reopenMessage);
    socket.write("\n");
    // True means the bytes were written to the socket, not that the primary has acted on them.
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}

}
