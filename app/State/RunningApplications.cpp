/*
 * Lists the applications that own windows on the X display and tells when the window list changes.
 * readRunningApplications() goes through the client list, finds each window's process, drops the
 * parts of the desktop itself and names the rest from .desktop entries. RunningApplicationsWatcher
 * does not read applications: it compares the root window's client list with the last one seen and
 * calls onChange_ when they differ.
 */
#include "app/State/RunningApplications.hpp"

#include "app/Design/XdgDataFolders.hpp"
#include "app/State/X11Properties.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <set>

namespace orvantis {

namespace {

// WM_CLASS holds two strings, each ended by a zero byte: "xterm\0XTerm\0" splits into "xterm",
// "XTerm" and an empty part, and the second is used. Without a class name the instance name is
// taken; without the property the result is empty.
QString windowClass(xcb_connection_t* connection, xcb_window_t window)
{
    QString result;
    // The length is in 32-bit units, so at most 1024 bytes are read.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (reply != nullptr && reply->format == 8) {
        const QByteArray raw(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        const QList<QByteArray> parts = raw.split('\0');
        // Instance name first, class name second.
        result = QString::fromUtf8(parts.size() > 1 && !parts[1].isEmpty() ? parts[1] : parts.value(0));
    }
    free(reply);
    return result;
}

// Processes that draw the desktop itself, never an application of their own.
bool isDesktopShell(const QString& executableName)
{
    static const std::set<QString> shells { QStringLiteral("gnome-shell"), QStringLiteral("plasmashell"),
        QStringLiteral("kwin_x11"), QStringLiteral("kwin_wayland"), QStringLiteral("mutter"),
        QStringLiteral("xfce4-panel"), QStringLiteral("xfdesktop"), QStringLiteral("xfwm4"),
        QStringLiteral("lxpanel"), QStringLiteral("lxqt-panel"), QStringLiteral("pcmanfm-qt"),
        QStringLiteral("mate-panel"), QStringLiteral("marco"), QStringLiteral("budgie-panel"),
        QStringLiteral("budgie-wm"), QStringLiteral("cinnamon"), QStringLiteral("muffin"),
        QStringLiteral("openbox"), QStringLiteral("tint2"), QStringLiteral("trayer"), QStringLiteral("polybar"),
        QStringLiteral("picom"), QStringLiteral("compton"), QStringLiteral("xcompmgr"), QStringLiteral("plank"),
        QStringLiteral("cairo-dock"), QStringLiteral("docky"), QStringLiteral("nautilus-desktop"),
        QStringLiteral("caja"), QStringLiteral("Xwayland"), QStringLiteral("Xorg") };
    return shells.contains(executableName);
}

struct DesktopEntry {
    QString id;
    QString path;
    QString name;
};

// `.desktop` entries by executable name and by window class (lower case).
class DesktopEntries {
public:
    // Folders are visited in the order of xdgDataFolders() and addFile() keeps the first entry for
    // a key, so an entry in the user's folder wins over a system one.
    DesktopEntries()
    {
        for (const QString& folder : xdgDataFolders()) {
            const QString applications = folder + QStringLiteral("/applications");
            QDirIterator files(applications, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                addFile(applications, files.next());
            }
        }
    }

    // The window class is tried first, since several applications can run through one executable,
    // such as an interpreter. The returned pointer leads into the hash; it stays valid because
    // nothing is inserted after the constructor.
    const DesktopEntry* find(const QString& executableName, const QString& windowClass) const
    {
        if (auto it = byClass_.find(windowClass.toLower()); !windowClass.isEmpty() && it != byClass_.end()) {
            return &*it;
        }
        if (auto it = byExecutable_.find(executableName); it != byExecutable_.end()) {
            return &*it;
        }
        return nullptr;
    }

private:
    void addFile(const QString& folder, const QString& path)
    {
        // Never blocks (a FIFO named *.desktop) and never reads past the cap (a link to a device).
        const auto bytes = linux_text::readFile(QFile::encodeName(path).toStdString(), desktopEntryLimit);
        if (!bytes) {
            return;
        }
        DesktopEntry entry;
        entry.path = path;
        // The id is the path below applications/ without the 8 characters of ".desktop" and with
        // dashes for slashes: "kde/editor.desktop" gives "kde-editor".
        entry.id = path.mid(folder.size() + 1).chopped(8).replace(QLatin1Char('/'), QLatin1Char('-'));
        QString exec;
        QString windowClass;
        bool inEntry = false;
        for (const QByteArray& raw : QByteArray::fromStdString(*bytes).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Only this group counts. Others, such as "[Desktop Action new]", have a Name and
                // an Exec of their own that would replace the application's.
                inEntry = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (!inEntry || equals <= 0) {
                continue;
            }
            const QString key = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1).trimmed();
            // The key has to match in full, so a translated "Name[pl]" is passed over and the
            // untranslated name is kept.
            if (key == QLatin1String("Name")) {
                entry.name = value;
            } else if (key == QLatin1String("Exec")) {
                exec = value;
            } else if (key == QLatin1String("StartupWMClass")) {
                windowClass = value;
            }
        }
        // Takes the first word of Exec without quotes and folder, to match what executableName()
        // returns: "/usr/bin/editor %U" gives "editor".
        const QString program = QFileInfo(exec.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'))).fileName();
        if (!program.isEmpty() && !byExecutable_.contains(program)) {
            byExecutable_.insert(program, entry);
        }
        if (!windowClass.isEmpty() && !byClass_.contains(windowClass.toLower())) {
            byClass_.insert(windowClass.toLower(), entry);
        }
    }

    QHash<QString, DesktopEntry> byExecutable_;
    QHash<QString, DesktopEntry> byClass_;
};

// The exe link of another user's process usually cannot be read; comm can, but the kernel cuts it
// to 15 characters. When both fail the name is empty.
QString executableName(std::int32_t pid)
{
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty()) {
        return QFileInfo(target).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

}

RunningAppsMap readRunningApplications()
{
    RunningAppsMap apps;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return apps;
    }
    const xcb_atom_t typeAtom = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const std::set<xcb_atom_t> shellTypes { internAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK"),
        internAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP") };
    // Read on the first call that has an X connection and kept until the program ends, so entries
    // installed later are not seen.
    static const DesktopEntries entries;

    for (const std::uint32_t window : clientList(connection)) {
        const std::optional<std::int32_t> owner = windowProcessID(connection, window);
        if (!owner) {
            continue;
        }
        const std::int32_t pid = *owner;
        bool shellWindow = false;
        // A window may name several types; one dock or desktop type among them is enough to leave
        // it out.
        for (const std::uint32_t type : cardinalProperty(connection, window, typeAtom, XCB_ATOM_ATOM)) {
            shellWindow = shellWindow || shellTypes.contains(type);
        }
        const QString executable = executableName(pid);
        if (shellWindow || isDesktopShell(executable)) {
            continue;
        }
        const QString wmClass = windowClass(connection, window);
        RunningAppMetadata app;
        app.pid = pid;
        app.isRegularApp = true;
        if (const DesktopEntry* entry = entries.find(executable, wmClass)) {
            app.localizedName = entry->name.toStdString();
            app.bundleIdentifier = entry->id.toStdString();
            app.bundlePath = entry->path.toStdString();
        } else {
            // Without a desktop entry the window class serves as the name, then the executable;
            // identifier and path are not set.
            app.localizedName = (wmClass.isEmpty() ? executable : wmClass).toStdString();
        }
        // The map has one item per process, so for a process with several windows the last one in
        // the list decides the name.
        apps.insert_or_assign(pid, std::move(app));
    }
    return apps;
}

RunningApplicationsWatcher::RunningApplicationsWatcher(std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , onChange_(std::move(onChange))
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    clientListAtom_ = internAtom(connection, "_NET_CLIENT_LIST");
    // The starting point for check(), which reports only a difference from this list.
    lastClients_ = cardinalProperty(connection, root_, clientListAtom_, XCB_ATOM_WINDOW);
    // Property changes of the root window come to this connection only if it asked for them; the
    // event mask is this client's own, so what Qt asked for is kept.
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root_), nullptr);
    if (attributes != nullptr && (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
        // The request replaces the whole mask, so the bits already set have to be sent again.
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    std::free(attributes);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

RunningApplicationsWatcher::~RunningApplicationsWatcher()
{
    // root_ is non-zero only when the constructor found a connection and so installed the filter.
    // The application object may already be gone when the program ends.
    if (root_ != 0 && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool RunningApplicationsWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // checkScheduled_ merges a burst: ten changes before the timer runs lead to one read.
    if (property->window != root_ || property->atom != clientListAtom_ || checkScheduled_)
        return false;
    // Read on a later turn: no request waits for its reply inside the event dispatch.
    checkScheduled_ = true;
    // With this as the timer's context, the call is dropped if the watcher is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before check(), so a change that is handled while onChange_ runs can schedule
        // the next read.
        checkScheduled_ = false;
        check();
    });
    return false;
}

void RunningApplicationsWatcher::check()
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return;
    std::vector<unsigned> clients = cardinalProperty(connection, root_, clientListAtom_, XCB_ATOM_WINDOW);
    // The lists are compared in order, so the same windows in another order count as a change too.
    if (clients != lastClients_) {
        // Stored before the call, so a check() that runs during onChange_ compares with the new
        // list and does not report the same change twice.
        lastClients_ = std::move(clients);
        onChange_();
    }
}

}
