#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace orvantis
{

// Keeps the program to one running copy per user. A lock file in the user's runtime folder decides who
// is first (two launches at the same moment cannot both win, and a lock left by a crashed copy is taken
// over); the first copy listens on a local socket beside it, and a later launch hands it the reopen
// message and quits.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // unanswered: another copy holds the lock but does not take the message (it is quitting or hung);
    // unavailable: no private folder or lock file could be had.
    enum class Role { primary, duplicate, unanswered, unavailable };

    // The one message a later launch sends; anything else is ignored.
    static constexpr const char* reopenMessage = "vexmoor.Orvantis.reopenMainWindow";

    // `folder` is where the lock and the socket live; empty means the user's runtime folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and listens, or hands the reopen message to the copy that holds it. A copy that
    // holds the lock but does not answer (it is quitting) is waited for up to `patienceMs`.
    Role claim(int patienceMs = 3000);

    // Stops listening and releases the lock, so a launch from now on becomes the primary.
    void release();

    const QString& folder() const { return folder_; }
    QString lockPath() const;
    QString socketPath() const;

    // The user's private runtime folder for the program: $XDG_RUNTIME_DIR/Orvantis when the runtime
    // folder is the user's own, else Qt's per-user runtime location; made with mode 0700.
    static QString defaultFolder();

signals:
    void reopenRequested();

private:
    bool listen();
    bool sendReopen();
    void acceptConnections();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}
