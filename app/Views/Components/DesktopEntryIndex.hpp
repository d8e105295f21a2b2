#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvantis {

// Icon names of installed applications, found from their `.desktop` entries by executable name:
// the basename of `TryExec` and of `Exec`'s program, and `StartupWMClass` (case-insensitive).
// Built once; the first folder that names an executable wins, as in the XDG search order.
class DesktopEntryIndex {
public:
    explicit DesktopEntryIndex(const QStringList& applicationFolders);

    // $XDG_DATA_HOME/applications then each $XDG_DATA_DIRS/applications (with the XDG defaults).
    static QStringList standardApplicationFolders();

    // The entry's Icon value (a theme name or an absolute path) for an executable path or name.
    std::optional<QString> iconFor(const QString& executablePath) const;
    qsizetype size() const { return byExecutable_.size() + byWindowClass_.size(); }

private:
    void addFile(const QString& path);

    QHash<QString, QString> byExecutable_;
    QHash<QString, QString> byWindowClass_;
};

}
