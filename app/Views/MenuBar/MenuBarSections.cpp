/*
 * Builds three blocks of the menu bar dashboard: the busiest processes, the port search and the
 * footer controls. The constructors create the child widgets once and wire their signals, while
 * refresh() reads the TelemetryStore and fills those same widgets in place, hiding rows that have
 * no data. Most texts stay blank until the first refresh(), so that call has to follow
 * construction. Clicks go the other way, into the store or through DashboardActions, and changed
 * labels and rows appear with the next refresh(). The store is held by reference and must outlive
 * the sections.
 */
#include "app/Views/MenuBar/MenuBarSections.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowToolbar.hpp"
#include "app/Views/MenuBar/MenuBarDashboardModel.hpp"
#include "app/Views/MenuBar/MenuBarRows.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvantis {

namespace {

// Lets the store choose between the two wordings. Polish comes first; swapping the arguments would
// compile and show the wrong language.
QString say(const TelemetryStore& store, std::string_view polish, std::string_view english)
{
    return qText(store.text(polish, english));
}

// The colour is written into the style sheet here, so a button made this way keeps it until a new
// style sheet is set. NoFocus leaves keyboard focus where it was when the button is clicked, for
// example in the port search field.
QToolButton* plainButton(QWidget* parent, const QFont& font, const QColor& color)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0 2px; }").arg(color.name()));
    return button;
}

// Sets shape and font only; the colours come from styleGlassButton(). The fixed height of 26
// belongs with the 13px corner radius there: half the height gives fully round ends, so change
// both together.
QToolButton* glassButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(12, 12));
    button->setFont(TextStyles::caption(QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(26);
    return button;
}

// Kept apart from glassButton() so that FooterControls::refresh() can apply it again and pick up
// the current Theme colours. The nine arguments fill %1 to %9 in order: four for the edge, four
// for the fill, one for the text.
void styleGlassButton(QToolButton& button)
{
    const QColor edge = Theme::withOpacity(Theme::primaryLabel(), 0.14);
    const QColor fill = Theme::withOpacity(Theme::primaryLabel(), 0.07);
    button.setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgba(%1,%2,%3,%4); border-radius: 13px;"
                                        " background: rgba(%5,%6,%7,%8); color: %9; padding: 0 10px; }")
                             .arg(edge.red()).arg(edge.green()).arg(edge.blue()).arg(edge.alpha())
                             .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha())
                             .arg(Theme::primaryLabel().name()));
}

QCheckBox* settingBox(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setFont(TextStyles::caption2());
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

}

// The rows are created hidden and stay so until refresh() has an entry for them. openMain is
// called without a check, so the caller must supply it; an empty std::function would throw on the
// click.
TopProcessesSection::TopProcessesSection(TelemetryStore& store, DashboardActions actions, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , actions_(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TextStyles::caption(QFont::DemiBold));
    header->addWidget(title_);
    header->addStretch(1);
    allButton_ = plainButton(this, TextStyles::caption2(QFont::DemiBold), Theme::cpuUser());
    // The section is selected before the window is opened, so the main window already has its
    // target when it comes up.
    connect(allButton_, &QToolButton::clicked, this, [this] {
        store_.setSelectedSection(NavSection::processes);
        actions_.openMain();
    });
    header->addWidget(allButton_);
    column->addLayout(header);
    for (auto& row : rows_) {
        row = new TopProcessRow(this);
        row->hide();
        column->addWidget(row);
        // One set of connections per row is enough for its whole life, because refresh() swaps the
        // row's content and not the widget. The pid arrives by value and so does not depend on the
        // entry the row holds later.
        connect(row, &TopProcessRow::jumpRequested, this, [this](std::int32_t pid) {
            actions_.openMain();
            store_.jumpToProcess(pid);
        });
        // The state travels with the signal, so the action matches the button as the row reported
        // it. State none matches neither branch and does nothing.
        connect(row, &TopProcessRow::stateRequested, this, [this](const ProcessEntry& entry, TopProcessRow::State state) {
            if (state == TopProcessRow::State::resume)
                store_.resumeProcess(entry);
            else if (state == TopProcessRow::State::freeze)
                store_.suspendProcess(entry);
        });
        connect(row, &TopProcessRow::terminateRequested, this,
            [this](const ProcessEntry& entry) { store_.terminateProcess(entry, false); });
    }
}

// Counts with isHidden() and not isVisible(): a child of a closed popup is not visible even when
// its row is filled, while isHidden() tells only whether the row itself was hidden.
int TopProcessesSection::shownRows() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const TopProcessRow* row) { return !row->isHidden(); }));
}

void TopProcessesSection::refresh()
{
    // Changes one role in a copy of the label's palette and leaves the others alone. Doing it on
    // each refresh lets the title follow the current theme.
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    title_->setPalette(palette);
    title_->setText(say(store_, "Top 5 procesów (CPU)", "Top 5 Processes (CPU)"));
    allButton_->setText(say(store_, "Wszystkie →", "All →"));
    allButton_->setAccessibleName(allButton_->text());
    const std::vector<ProcessEntry>& top = store_.topCPUProcesses();
    const ResolvedLanguage language = store_.lang();
    const QString resume = say(store_, "Wznów", "Resume");
    const QString freeze = say(store_, "Zamroź", "Freeze");
    const QString terminate = say(store_, "Zakończ proces", "Terminate process");
    // Walks the fixed rows and not the process list, so leftovers from a longer list are cleared.
    // With 3 processes, rows 0 to 2 are filled and rows 3 and 4 hidden; with 8, the first five are
    // shown in the store's order.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i >= top.size()) {
            rows_[i]->hide();
            continue;
        }
        const ProcessEntry& entry = top[i];
        // The same scaled value goes to the row as a number and as text with one decimal, so the
        // two cannot disagree.
        const double cpu = MenuBarDashboardModel::rowCPU(entry, store_.useNormalizedCPUScale());
        const auto state = MenuBarDashboardModel::stateButton(entry, store_.frozenByOrvantisPIDs(), store_.isProtected(entry));
        // Translates the model's enum into the row's own. Any value other than resume or freeze
        // becomes none.
        const TopProcessRow::State rowState = state == MenuBarDashboardModel::StateButton::resume ? TopProcessRow::State::resume
            : state == MenuBarDashboardModel::StateButton::freeze                                 ? TopProcessRow::State::freeze
                                                                                                  : TopProcessRow::State::none;
        // Only resume gets the resume tooltip; freeze and none both receive the freeze text.
        rows_[i]->setContent(entry, cpu, qText(Formatters::percent(cpu, 1, language)), rowState,
            rowState == TopProcessRow::State::resume ? resume : freeze, terminate);
        rows_[i]->show();
    }
}

// The search row is a plain QWidget whose background is painted through eventFilter(). The four
// port rows start hidden, and typing runs the same refresh() that the owner calls for new data.
PortSearchSection::PortSearchSection(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    searchRow_ = new QWidget(this);
    searchRow_->installEventFilter(this);
    auto* row = new QHBoxLayout(searchRow_);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    auto* glass = new SymbolTextLabel(QStringLiteral("magnifyingglass"), TextStyles::caption2(), searchRow_);
    // The empty text leaves just the magnifier symbol. Its colour is set here and is not touched
    // by refresh().
    glass->setContent({}, Theme::secondaryLabel(), Theme::secondaryLabel());
    row->addWidget(glass);
    field_ = new QLineEdit(searchRow_);
    field_->setObjectName(QStringLiteral("portQueryField"));
    field_->setFrame(false);
    field_->setFont(TextStyles::caption());
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(field_, 1);
    column->addWidget(searchRow_);
    // Typing filters at once, with no delay and no minimum length.
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    for (auto& portRow : rows_) {
        portRow = new PortRow(this);
        portRow->hide();
        column->addWidget(portRow);
        // A port entry is not what terminateProcess() takes, so its pid is looked up in the
        // store's current process list. If no process there has that pid any more, the click does
        // nothing.
        connect(portRow, &PortRow::killRequested, this, [this](const ListeningPortEntry& port) {
            const std::vector<ProcessEntry>& processes = store_.processes();
            const auto found = std::find_if(
                processes.begin(), processes.end(), [&](const ProcessEntry& entry) { return entry.pid == port.pid; });
            if (found != processes.end())
                store_.terminateProcess(*found, false);
        });
    }
}

// Filters run before the widget handles the event, so the rounded background is drawn first.
// Returning false passes the event on; true would swallow it and stop the row's normal handling.
bool PortSearchSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchRow_ && event->type() == QEvent::Paint)
        paintRowBackground(*searchRow_, 8, 0.05);
    return false;
}

// Uses isHidden() for the same reason as the process rows: the count holds while the popup is
// closed.
int PortSearchSection::shownRows() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const PortRow* row) { return !row->isHidden(); }));
}

// Runs on each keystroke as well as on new data. It changes the placeholder but not the typed
// text, so it does not set off textChanged and call itself again.
void PortSearchSection::refresh()
{
    field_->setPlaceholderText(say(store_, "Szukaj portu (:8080) lub procesu…", "Search port (:8080) or process…"));
    field_->setAccessibleName(field_->placeholderText());
    const auto ports = MenuBarDashboardModel::portRows(field_->text(), store_.listeningPorts());
    const QString kill = say(store_, "Zabij", "Kill");
    // Row i shows match i. With 1 match, rows 1 to 3 are hidden; with 6, the last two have no row
    // and are left out.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i < ports.size()) {
            rows_[i]->setContent(ports[i], kill);
            rows_[i]->show();
        } else {
            rows_[i]->hide();
        }
    }
}

// Both callbacks in actions are called unchecked and must be set, while a null quit action is
// allowed and makes the Quit button do nothing.
FooterControls::FooterControls(TelemetryStore& store, DashboardActions actions, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , actions_(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    openButton_ = glassButton(this);
    openButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(openButton_, &QToolButton::clicked, this, [this] { actions_.openMain(); });
    buttons->addWidget(openButton_, 1);
    hudButton_ = glassButton(this);
    // Reads the visibility at the moment of the click, so the toggle is right even if the HUD
    // changed since the last refresh().
    connect(hudButton_, &QToolButton::clicked, this, [this] { store_.setIsHudVisible(!store_.isHudVisible()); });
    buttons->addWidget(hudButton_);
    paletteButton_ = glassButton(this);
    // This text and tooltip are the same in both languages, so they are set once here; refresh()
    // renews only the icon and style.
    paletteButton_->setText(QStringLiteral("⌥Space"));
    paletteButton_->setToolTip(QStringLiteral("Quick Zelkon (⌥Space)"));
    paletteButton_->setAccessibleName(paletteButton_->toolTip());
    connect(paletteButton_, &QToolButton::clicked, this, [this] { actions_.toggleQuickZelkon(); });
    buttons->addWidget(paletteButton_);
    column->addLayout(buttons);

    clickThroughBox_ = settingBox(this);
    // The boxes listen to clicked, which Qt emits for user action but not for setChecked(). With
    // toggled, refresh() would write the values it has just read back into the store.
    connect(clickThroughBox_, &QCheckBox::clicked, this, [this](bool on) { store_.setHudClickThrough(on); });
    column->addWidget(clickThroughBox_);
    keepRunningBox_ = settingBox(this);
    connect(keepRunningBox_, &QCheckBox::clicked, this, [this](bool on) { store_.setKeepRunningInMenuBar(on); });
    column->addWidget(keepRunningBox_);
    recordBox_ = settingBox(this);
    connect(recordBox_, &QCheckBox::clicked, this, [this](bool on) { store_.setRecordFlightInBackground(on); });
    column->addWidget(recordBox_);

    auto* quitRow = new QHBoxLayout();
    quitRow->addStretch(1);
    quitButton_ = plainButton(this, TextStyles::caption2(QFont::DemiBold), Theme::secondaryLabel());
    connect(quitButton_, &QToolButton::clicked, this, [this] {
        if (actions_.quit)
            actions_.quit->trigger();
    });
    quitRow->addWidget(quitButton_);
    column->addLayout(quitRow);
}

void FooterControls::refresh()
{
    // Read once, so the button's text, its icon and the visibility of the click-through box agree
    // within one refresh.
    const bool hud = store_.isHudVisible();
    openButton_->setText(say(store_, "Otwórz okno", "Open Window"));
    openButton_->setIcon(symbolIcon(QStringLiteral("macwindow"), Theme::primaryLabel(), 12));
    hudButton_->setText(hud ? say(store_, "Ukryj HUD", "Hide HUD") : QStringLiteral("HUD PiP"));
    hudButton_->setIcon(symbolIcon(hud ? QStringLiteral("pip.exit") : QStringLiteral("pip.enter"), Theme::primaryLabel(), 12));
    paletteButton_->setIcon(symbolIcon(QStringLiteral("command"), Theme::primaryLabel(), 12));
    // Icons and style sheets hold fixed colours, so both are rebuilt on each refresh to follow the
    // theme.
    for (QToolButton* button : { openButton_, hudButton_, paletteButton_ })
        styleGlassButton(*button);
    openButton_->setAccessibleName(openButton_->text());
    hudButton_->setAccessibleName(hudButton_->text());

    clickThroughBox_->setText(say(store_, "HUD Click-Through (przepuszczaj kliknięcia)", "HUD Click-Through (pass mouse through)"));
    // The box also stays while click-through is on with the HUD hidden, so the setting can still
    // be switched off. It disappears only when both are off.
    clickThroughBox_->setVisible(hud || store_.hudClickThrough());
    clickThroughBox_->setChecked(store_.hudClickThrough());
    keepRunningBox_->setText(
        say(store_, "Działaj w pasku menu po zamknięciu okna", "Keep running in menu bar when window closed"));
    keepRunningBox_->setChecked(store_.keepRunningInMenuBar());
    recordBox_->setText(say(store_, "Nagrywaj Flight Recorder w tle", "Record Flight Recorder in background"));
    recordBox_->setChecked(store_.recordFlightInBackground());
    // Has to come after the setText() calls above, since it copies the texts just set.
    for (QCheckBox* box : { clickThroughBox_, keepRunningBox_, recordBox_ })
        box->setAccessibleName(box->text());
    quitButton_->setText(say(store_, "Zakończ Orvantis", "Quit Orvantis"));
    quitButton_->setAccessibleName(quitButton_->text());
}

}
