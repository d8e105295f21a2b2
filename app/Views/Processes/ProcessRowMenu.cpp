/*
 * Builds the context menu for one process row and ties its commands to the store. build copies
 * what it needs out of the node, then adds the groups from top to bottom: expansion, inspector and
 * file, clipboard, freezing, priority, termination. freezeOffer decides which one of three
 * freezing items appears. Termination is handed to the caller's callback and not carried out here,
 * while the other commands act on the store or the clipboard. The state shown is that of the
 * moment of building, so an open menu does not follow later changes.
 */
#include "app/Views/Processes/ProcessRowMenu.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/SymbolIcon.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace orvantis {

// Resume is tested before protection, so a protected process that is stopped can still be
// continued. The store's own frozen set counts too, even when the entry's status does not say
// stopped.
FreezeOffer freezeOffer(const TelemetryStore& store, const ProcessEntry& entry)
{
    if (entry.status == ProcessStatus::stopped || store.frozenByOrvantisPIDs().contains(entry.pid))
        return FreezeOffer::resume;
    if (store.isProtected(entry))
        return FreezeOffer::protectedProcess;
    return FreezeOffer::freeze;
}

namespace ProcessRowMenu {

namespace {

// The names identify the items independently of the language. There is no default case, so a
// compiler can warn about an unhandled tier; such a value would get an empty name.
QString objectNameOf(ProcessPriorityTier tier)
{
    switch (tier) {
    case ProcessPriorityTier::high:
        return QStringLiteral("rowPriorityHigh");
    case ProcessPriorityTier::normal:
        return QStringLiteral("rowPriorityNormal");
    case ProcessPriorityTier::low:
        return QStringLiteral("rowPriorityLow");
    case ProcessPriorityTier::eco:
        return QStringLiteral("rowPriorityEco");
    }
    return {};
}

// Writes to the regular clipboard alone; on X11 the primary selection keeps its content.
void putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

}

// Replaces in place, one UTF-16 unit for one: a line feed between two letters becomes U+FFFD and
// the length stays. The ranges lie below the surrogates, so characters outside the BMP are not
// split.
QString pathForClipboard(std::string_view path)
{
    QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f))
            c = QChar(0xfffd);
    }
    return text;
}

// The menu deletes itself on closing, so the returned pointer must not be kept beyond that. The
// store is captured by reference and has to outlive the menu; the callback is copied into the
// actions.
QMenu* build(TelemetryStore& store, const ProcessRowNode& node, TerminationRequest onTerminate, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("processRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions run after this function has returned, when the node may be gone, so they capture
    // this copy or the pid.
    const ProcessEntry entry = node.entry;
    const std::int32_t pid = entry.pid;
    const auto text = [&store](std::string_view polish, std::string_view english) { return qText(store.text(polish, english)); };
    const auto icon = [](const char* name) { return symbolIcon(QString::fromLatin1(name), Theme::primaryLabel(), 16); };
    // A null symbol adds an item without an icon. The name is for lookup and is not shown.
    const auto add = [&](QMenu* into, const char* symbol, const QString& title, const char* name) {
        QAction* action = symbol ? into->addAction(icon(symbol), title) : into->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    if (node.isExpandable) {
        QAction* group = add(menu, node.isExpanded ? "chevron.up" : "chevron.down",
            node.isExpanded ? text("Zwiń grupę", "Collapse Group") : text("Rozwiń grupę", "Expand Group"), "rowGroup");
        // The menu is the connection's context object here and below, so the connections end with
        // it.
        QObject::connect(group, &QAction::triggered, menu, [&store, pid] { store.toggleProcessExpanded(pid); });
        menu->addSeparator();
    }
    QObject::connect(add(menu, "info.circle", text("Inspektor szczegółów", "Process Inspector"), "rowInspector"),
        &QAction::triggered, menu, [&store, pid] {
            // The process is selected as well as inspected, so the table's selection matches the
            // inspector.
            store.setSelectedProcessID(pid);
            store.setInspectedProcessID(pid);
        });
    // A remote macOS host keeps its own file manager's name.
    const QString reveal = store.isAppleHost() ? text("Pokaż w Finderze", "Reveal in Finder")
                                               : text("Pokaż w menedżerze plików", "Reveal in File Manager");
    QAction* revealAction = add(menu, "folder", reveal, "rowReveal");
    // The item stays in place but disabled when the path is empty, which keeps the menu's layout
    // the same.
    revealAction->setEnabled(!entry.executablePath.empty());
    QObject::connect(revealAction, &QAction::triggered, menu, [&store, entry] { store.revealInFinder(entry); });
    menu->addSeparator();

    const QString pidText = QString::number(pid);
    QObject::connect(add(menu, "doc.on.doc", text("Kopiuj PID (", "Copy PID (") + pidText + QLatin1Char(')'), "rowCopyPID"),
        &QAction::triggered, menu, [pidText] { putOnClipboard(pidText); });
    QAction* copyPath = add(menu, "link", text("Kopiuj ścieżkę", "Copy Path"), "rowCopyPath");
    copyPath->setEnabled(!entry.executablePath.empty());
    QObject::connect(copyPath, &QAction::triggered, menu,
        [path = pathForClipboard(entry.executablePath)] { putOnClipboard(path); });
    menu->addSeparator();

    // Exactly one item comes out of this switch, decided at building time.
    switch (freezeOffer(store, entry)) {
    case FreezeOffer::resume:
        QObject::connect(add(menu, "play.fill", text("Wznów proces (Resume)", "Resume Process"), "rowResume"),
            &QAction::triggered, menu, [&store, entry] { store.resumeProcess(entry); });
        break;
    case FreezeOffer::protectedProcess: {
        // A text line, not a command.
        QAction* line = add(menu, nullptr, text("Zamroź (chroniony systemowo)", "Freeze (System Protected)"), "rowProtected");
        line->setEnabled(false);
        break;
    }
    case FreezeOffer::freeze:
        QObject::connect(add(menu, "snowflake", text("Zamroź proces (Freeze)", "Freeze Process"), "rowFreeze"),
            &QAction::triggered, menu, [&store, entry] { store.suspendProcess(entry); });
        break;
    }

    QMenu* priority = menu->addMenu(icon("slider.horizontal.3"), text("Priorytet CPU / QoS", "CPU Priority / QoS"));
    priority->setObjectName(QStringLiteral("rowPriority"));
    // The submenu and the action that opens it are separate objects, so both are named.
    priority->menuAction()->setObjectName(QStringLiteral("rowPriority"));
    const auto tier = store.priorityByPID().find(pid);
    // A pid without an entry in the map counts as normal, so the checkmark then stands at that
    // tier.
    const ProcessPriorityTier current = tier != store.priorityByPID().end() ? tier->second : ProcessPriorityTier::normal;
    for (const ProcessPriorityTier option : allProcessPriorityTiers) {
        QAction* action = priority->addAction(
            icon(option == current ? "checkmark" : "gauge.with.dots.needle.33percent"), qText(localizedTitle(option, store.lang())));
        action->setObjectName(objectNameOf(option));
        // Repeats the checkmark as a property, so the current tier can be read without comparing
        // icons.
        action->setProperty("isCurrentTier", option == current);
        QObject::connect(action, &QAction::triggered, menu, [&store, entry, option] { store.setProcessPriority(entry, option); });
    }
    menu->addSeparator();

    QObject::connect(add(menu, "xmark.circle", text("Zakończ zadanie", "End Task"), "rowEndTask"), &QAction::triggered, menu,
        [onTerminate, entry] { onTerminate(entry, false, false); });
    if (node.descendantCount >= 1) {
        // The count includes the process itself: 3 descendants show as 4. A row without
        // descendants gets no group item.
        const QString count = QString::number(node.descendantCount + 1);
        QObject::connect(add(menu, "rectangle.stack.badge.minus",
                             text("Zakończ całą grupę (", "End Process Group (") + count + QLatin1Char(')'), "rowEndGroup"),
            &QAction::triggered, menu, [onTerminate, entry] { onTerminate(entry, false, true); });
    }
    // Force applies to the single process here; the menu offers no forced end for a group.
    QObject::connect(add(menu, "exclamationmark.octagon", text("Wymuś zakończenie", "Force Quit"), "rowForceQuit"),
        &QAction::triggered, menu, [onTerminate, entry] { onTerminate(entry, true, false); });
    return menu;
}

}

}
