/*
 * Finds the icon for a running program by way of the desktop entries that launch it. The
 * constructor walks the given folders once and addFile records each entry's icon under its program
 * names and its window class; iconFor then only looks in those two tables. The first entry to
 * claim a name keeps it, so the order of the folders sets their priority.
 */
#include "app/Views/Components/DesktopEntryIndex.hpp"

#include "app/Design/XdgDataFolders.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace orvantis {

namespace {

// The program of an Exec line: the first word (quotes allowed), skipping an `env VAR=value` prefix.
QString execProgram(const QString& exec)
{
    // For `env LANG=C "/opt/My App/app" %U` the words are env, LANG=C, /opt/My App/app and %U, and
    // the third is returned. Quotes are dropped and keep spaces inside a word; an unclosed one
    // runs to the end of the line. A line with nothing after the prefix gives an empty string.
    QStringList words;
    QString current;
    bool quoted = false;
    for (const QChar c : exec) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                words << std::exchange(current, QString());
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words << current;
    qsizetype index = 0;
    if (index < words.size() && QFileInfo(words[index]).fileName() == QLatin1String("env")) {
        ++index;
        while (index < words.size() && words[index].contains(QLatin1Char('=')))
            ++index;
    }
    return index < words.size() ? words[index] : QString();
}

}

DesktopEntryIndex::DesktopEntryIndex(const QStringList& applicationFolders)
{
    for (const QString& folder : applicationFolders) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            addFile(files.next());
    }
}

QStringList DesktopEntryIndex::standardApplicationFolders()
{
    QStringList folders;
    for (const QString& folder : xdgDataFolders())
        folders << folder + QStringLiteral("/applications");
    return folders;
}

void DesktopEntryIndex::addFile(const QString& path)
{
    // Never blocks (a FIFO named *.desktop) and never reads past the cap (a link to a device).
    const auto bytes = linux_text::readFile(QFile::encodeName(path).toStdString(), desktopEntryLimit);
    if (!bytes)
        return;
    bool inEntry = false;
    QString icon;
    QString exec;
    QString tryExec;
    QString windowClass;
    const QList<QByteArray> lines = QByteArray::fromStdString(*bytes).split('\n');
    for (const QByteArray& rawLine : lines) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as an entry's extra actions, can have Icon and Exec keys of their
            // own, which must not replace the main ones.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys are compared whole, so a translated `Icon[de]` is passed over. A repeated key keeps
        // its last value.
        if (key == QLatin1String("Icon"))
            icon = value;
        else if (key == QLatin1String("Exec"))
            exec = execProgram(value);
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
        else if (key == QLatin1String("StartupWMClass"))
            windowClass = value;
    }
    // Leaves before claiming any name, so a later entry for the same program can still supply an
    // icon.
    if (icon.isEmpty())
        return;
    for (const QString& program : {tryExec, exec}) {
        // Stored without the folder, as iconFor looks names up. A missing key gives an empty name
        // and is skipped.
        const QString name = QFileInfo(program).fileName();
        if (!name.isEmpty() && !byExecutable_.contains(name))
            byExecutable_.insert(name, icon);
    }
    if (!windowClass.isEmpty() && !byWindowClass_.contains(windowClass.toLower()))
        byWindowClass_.insert(windowClass.toLower(), icon);
}

std::optional<QString> DesktopEntryIndex::iconFor(const QString& executablePath) const
{
    const QString name = QFileInfo(executablePath).fileName();
    if (name.isEmpty())
        return std::nullopt;
    if (const auto found = byExecutable_.constFind(name); found != byExecutable_.cend())
        return *found;
    // Window classes are stored in lower case, so this fallback ignores case, while the program
    // name above must match exactly.
    if (const auto found = byWindowClass_.constFind(name.toLower()); found != byWindowClass_.cend())
        return *found;
    return std::nullopt;
}

}
