/*
 * Turns button clicks into store calls or termination requests for the process held in entry_. The
 * constructor makes and connects the buttons once, and setEntry() then replaces entry_ and sets
 * labels, looks and enabled states from the store. Click handlers read entry_ when they run, so
 * they need no new connections when the process changes. The two freeze paths, label and click,
 * ask the same ProcessPageModel function, and the priority menu is filled anew on opening and on
 * updates while it is open.
 */
#include "app/Views/Processes/InspectorActions.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/ProcessPageModel.hpp"
#include "core/Models/ProcessPriorityTier.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace orvantis {

namespace {

using Style = ProcessPageButton::Style;

// The symbol name is read as Latin-1, so it has to stay within that character set.
ProcessPageButton* makeButton(Style style, const char* symbol, QWidget* parent)
{
    auto* button = new ProcessPageButton(style, QString::fromLatin1(symbol), TextStyles::subheadline(QFont::Medium), parent);
    button->setStretch(true);
    return button;
}

QIcon symbolIcon(const QString& name)
{
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined content, so it is cleared before the symbol is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(0, 0, 32, 32), name, Theme::primaryLabel(), 24);
    // Ends painting before the pixmap is handed to the icon, since a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

}

// The store is kept by reference and must outlive this widget. The callback is called without a
// check, so it must hold a function: an empty std::function throws when called.
InspectorActions::InspectorActions(TelemetryStore& store, TerminateRequest onRequestTerminate, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onRequestTerminate_(std::move(onRequestTerminate))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    reveal_ = makeButton(Style::glass, "folder", this);
    stack->addWidget(reveal_);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);
    freeze_ = makeButton(Style::glass, "snowflake", this);
    priority_ = makeButton(Style::glass, "slider.horizontal.3", this);
    // One menu is kept for the widget's lifetime; rebuildMenu() replaces just its actions.
    menu_ = new QMenu(this);
    middle->addWidget(freeze_);
    middle->addWidget(priority_);
    stack->addLayout(middle);

    auto* ending = new QHBoxLayout;
    ending->setSpacing(8);
    end_ = makeButton(Style::glass, "xmark.circle", this);
    force_ = makeButton(Style::prominent, "exclamationmark.octagon.fill", this);
    force_->setStyle(Style::prominent, Theme::criticalCoral());
    ending->addWidget(end_);
    ending->addWidget(force_);
    stack->addLayout(ending);

    group_ = makeButton(Style::prominent, "rectangle.stack.badge.minus", this);
    group_->setStyle(Style::prominent, Theme::warningAmber());
    stack->addWidget(group_);

    connect(reveal_, &QAbstractButton::clicked, this, [this] { store_.revealInFinder(entry_); });
    // The action is worked out again at the click from the store's present state, not from the
    // label, which dates from the last setEntry(). Resume leads to resumeProcess(), any other
    // result to suspendProcess().
    connect(freeze_, &QAbstractButton::clicked, this, [this] {
        if (ProcessPageModel::freezeButton(entry_, store_.frozenByOrvantisPIDs().contains(entry_.pid), store_.isProtected(entry_))
            == ProcessPageModel::FreezeButton::resume)
            store_.resumeProcess(entry_);
        else
            store_.suspendProcess(entry_);
    });
    connect(priority_, &QAbstractButton::clicked, this, [this] {
        // Filled before popup() so that the check mark shows the tier the store holds now. The
        // point (0, height) is the button's lower left corner, which makes the menu open beneath
        // it.
        rebuildMenu();
        menu_->popup(priority_->mapToGlobal(QPoint(0, priority_->height())));
    });
    // The arguments are force and group, in that order: end passes neither, force just the first,
    // group just the second. Nothing is ended here; the callback receives the request.
    connect(end_, &QAbstractButton::clicked, this, [this] { onRequestTerminate_(false, false); });
    connect(force_, &QAbstractButton::clicked, this, [this] { onRequestTerminate_(true, false); });
    connect(group_, &QAbstractButton::clicked, this, [this] { onRequestTerminate_(false, true); });
}

// Must run once before the buttons are used, as labels and target come from here. It may be called
// repeatedly for the same process, since it sets states outright and adds no connections.
void InspectorActions::setEntry(const ProcessEntry& entry)
{
    entry_ = entry;
    reveal_->setLabel(qText(store_.text("Pokaż w menedżerze plików", "Reveal in File Manager")));
    // Without an executable path there is no file to show, so the button is disabled.
    reveal_->setEnabled(!entry.executablePath.empty());

    const bool frozenByUs = store_.frozenByOrvantisPIDs().contains(entry.pid);
    // The same button serves all three states, so each case sets label, symbol, style, tooltip,
    // accessible name and enabled state. Leaving one out would let the value of the previous
    // process or sample remain, such as a button still disabled after a protected process.
    switch (ProcessPageModel::freezeButton(entry, frozenByUs, store_.isProtected(entry))) {
    case ProcessPageModel::FreezeButton::resume:
        freeze_->setLabel(qText(store_.text("Wznów", "Resume")));
        freeze_->setSymbol(QStringLiteral("play.fill"));
        freeze_->setStyle(Style::prominent, Theme::cpuUser());
        freeze_->setToolTip(qText(store_.text("Wznów zatrzymany proces", "Resume suspended process")));
        freeze_->setAccessibleName(qText(store_.text("Wznów proces", "Resume process")));
        freeze_->setEnabled(true);
        break;
    case ProcessPageModel::FreezeButton::protectedProcess:
        freeze_->setLabel(qText(store_.text("Chroniony", "Protected")));
        freeze_->setSymbol(QStringLiteral("lock.shield"));
        freeze_->setStyle(Style::glass);
        freeze_->setToolTip(
            qText(store_.text("Proces systemowy chroniony przed zamrożeniem", "System process protected from freezing")));
        freeze_->setAccessibleName(qText(store_.text("Proces chroniony przed zamrożeniem", "Process protected from freezing")));
        freeze_->setEnabled(false);
        break;
    case ProcessPageModel::FreezeButton::freeze:
        freeze_->setLabel(qText(store_.text("Zamroź", "Freeze")));
        freeze_->setSymbol(QStringLiteral("snowflake"));
        freeze_->setStyle(Style::glass);
        freeze_->setToolTip(qText(store_.text("Wstrzymaj proces (SIGSTOP)", "Freeze process (SIGSTOP)")));
        freeze_->setAccessibleName(qText(store_.text("Zamroź proces", "Freeze process")));
        freeze_->setEnabled(true);
        break;
    }

    const auto tier = store_.priorityByPID().find(entry.pid);
    // A pid without an entry in the store's map counts as normal, so a process with no recorded
    // tier is labelled and checked as normal.
    const ProcessPriorityTier current = tier == store_.priorityByPID().end() ? ProcessPriorityTier::normal : tier->second;
    priority_->setLabel(QStringLiteral("QoS: ") + qText(localizedTitle(current, store_.lang())));
    priority_->setAccessibleName(qText(store_.text("Priorytet CPU i QoS", "CPU Priority and QoS")));
    // An open menu would keep the old check mark, or that of the previous process. A closed one is
    // left alone, because the click fills it before showing it.
    if (menu_->isVisible())
        rebuildMenu();

    end_->setLabel(qText(store_.text("Zakończ", "End Task")));
    force_->setLabel(qText(store_.text("Wymuś", "Force Quit")));
    const std::vector<ProcessEntry> children = store_.childProcesses(entry.pid);
    // A process without children has no group to end, so the button is hidden and its old label is
    // not updated. Otherwise the number in brackets comes from groupCount(), given the row's node
    // and the number of children.
    group_->setVisible(!children.empty());
    if (!children.empty())
        group_->setLabel(qText(store_.text("Zakończ całą grupę (", "End Process Group ("))
                         + QString::number(ProcessPageModel::groupCount(store_.rowNode(entry.pid), children.size()))
                         + QLatin1Char(')'));
}

void InspectorActions::rebuildMenu()
{
    // clear() deletes the actions the menu owns, and their connections go with them, so repeated
    // rebuilds do not stack up handlers.
    menu_->clear();
    const auto found = store_.priorityByPID().find(entry_.pid);
    const ProcessPriorityTier current = found == store_.priorityByPID().end() ? ProcessPriorityTier::normal : found->second;
    for (ProcessPriorityTier tier : allProcessPriorityTiers) {
        QAction* action = menu_->addAction(
            symbolIcon(tier == current ? QStringLiteral("checkmark") : QStringLiteral("gauge.with.dots.needle.33percent")),
            qText(localizedTitle(tier, store_.lang())));
        // The tier is captured by value, as the loop variable is gone by the time of the click,
        // while entry_ is read at that moment. setEntry() refreshes an open menu, so the check
        // mark and the target belong to the same process.
        connect(action, &QAction::triggered, this, [this, tier] { store_.setProcessPriority(entry_, tier); });
    }
}

}
