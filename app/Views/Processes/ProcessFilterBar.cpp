/*
 * Connects the search, category and display controls to the store in a one-way loop. User input
 * only calls store setters; the store's signals then run refresh(), which copies the store's state
 * back into the widgets. So a change made elsewhere shows up here just like one made in the bar.
 * Texts that depend on the language alone are set in refreshTexts(), which runs before refresh()
 * both at construction and on a language change.
 */
#include "app/Views/Processes/ProcessFilterBar.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/SymbolIcon.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Processes/CapsuleButton.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// The search field's capsule of regular glass.
class SearchCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Glass::paintGlass(painter, Glass::capsule(QRectF(rect())), Theme::primaryLabel(), 0.04);
    }
};

// Keeps the order of the option list, so a segment's index is also the index of its option; the
// click handlers and indexOf() rely on that.
template <typename Options>
QStringList titles(const Options& options, ResolvedLanguage language)
{
    QStringList list;
    for (const auto option : options)
        list << qText(localizedTitle(option, language));
    return list;
}

// The reverse of the lookup in the click handlers: the third option gives 2, and a value that is
// not in the list gives -1.
template <typename Options, typename Value>
int indexOf(const Options& options, Value value)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == value)
            return static_cast<int>(i);
    return -1;
}

}

ProcessFilterBar::ProcessFilterBar(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processFilterBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    searchCapsule_ = new SearchCapsule(this);
    auto* field = new QHBoxLayout(searchCapsule_);
    field->setContentsMargins(12, 8, 12, 8);
    field->setSpacing(8);
    magnifier_ = new QLabel(searchCapsule_);
    field->addWidget(magnifier_);
    search_ = new QLineEdit(searchCapsule_);
    search_->setObjectName(QStringLiteral("processSearchField"));
    search_->setFrame(false);
    search_->setAttribute(Qt::WA_TranslucentBackground);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Lets eventFilter() see Escape before the line edit handles the key.
    search_->installEventFilter(this);
    field->addWidget(search_, 1);
    clear_ = new QToolButton(searchCapsule_);
    clear_->setObjectName(QStringLiteral("processSearchClear"));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus in the field, so the user can go on typing
    // after clearing.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setIconSize(QSize(14, 14));
    field->addWidget(clear_);
    first->addWidget(searchCapsule_, 1);
    category_ = new GlassSegmentedControl(titles(allProcessCategories, store_.lang()), {}, Theme::cpuUser(), this);
    category_->setObjectName(QStringLiteral("processCategoryControl"));
    first->addWidget(category_, 0, Qt::AlignVCenter);
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    QStringList modeSymbols;
    for (const ProcessDisplayMode mode : allProcessDisplayModes)
        modeSymbols << qText(systemImage(mode));
    mode_ = new GlassSegmentedControl(titles(allProcessDisplayModes, store_.lang()), modeSymbols, Theme::ramApp(), this);
    mode_->setObjectName(QStringLiteral("processDisplayModeControl"));
    second->addWidget(mode_, 0, Qt::AlignVCenter);
    expand_ = new CapsuleButton(TextStyles::caption(QFont::DemiBold), 11, 6, this);
    expand_->setObjectName(QStringLiteral("processExpandAll"));
    second->addWidget(expand_, 0, Qt::AlignVCenter);
    subtreeSum_ = new CapsuleButton(TextStyles::caption(QFont::DemiBold), 11, 6, this);
    subtreeSum_->setObjectName(QStringLiteral("processSubtreeSum"));
    subtreeSum_->setLeadingGlyph(QStringLiteral("Σ"), TextStyles::caption(QFont::Bold));
    second->addWidget(subtreeSum_, 0, Qt::AlignVCenter);
    second->addStretch(1);
    rowCount_ = new QLabel(this);
    rowCount_->setObjectName(QStringLiteral("processRowCount"));
    rowCount_->setTextFormat(Qt::PlainText);
    rowCount_->setFont(TextStyles::caption(QFont::Medium));
    second->addWidget(rowCount_, 0, Qt::AlignVCenter);
    rows->addLayout(second);

    // Every edit goes to the store whole, with no delay; the store rebuilds the rows at once.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { store_.setProcessSearchText(text.toStdString()); });
    // Only the store is cleared here. The field empties when processSearchTextChanged brings
    // refresh() round, which also hides this button.
    connect(clear_, &QToolButton::clicked, this, [this] { store_.setProcessSearchText({}); });
    // The segment index picks the option from the same list that supplied the titles; at() throws
    // if the two ever fall out of step.
    connect(category_, &GlassSegmentedControl::segmentClicked, this,
        [this](int index) { store_.setProcessCategory(allProcessCategories.at(static_cast<std::size_t>(index))); });
    connect(mode_, &GlassSegmentedControl::segmentClicked, this,
        [this](int index) { store_.setProcessDisplayMode(allProcessDisplayModes.at(static_cast<std::size_t>(index))); });
    // One open row is enough to make this a collapse: with 1 of 20 groups open, the click closes
    // that one and does not open the other 19. refresh() picks the caption by the same test.
    connect(expand_, &QAbstractButton::clicked, this, [this] {
        if (store_.expandedProcessIDs().empty())
            store_.expandAllProcesses();
        else
            store_.collapseAllProcesses();
    });
    // The new value comes from the store, not from the button's check mark, which a click also
    // flips by itself; refresh() then sets the mark from the store.
    connect(subtreeSum_, &QAbstractButton::clicked, this,
        [this] { store_.setAggregateSubtreeMetrics(!store_.aggregateSubtreeMetrics()); });

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // Works from anywhere in the window, not only while the bar has the focus.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, the next key typed replaces it.
        search_->selectAll();
    });

    // These signals cover the store values that refresh() reads, apart from the language. Its
    // arguments are dropped, as refresh() takes none.
    const auto watch = [this](auto signal) { connect(&store_, signal, this, &ProcessFilterBar::refresh); };
    watch(&TelemetryStore::processSearchTextChanged);
    watch(&TelemetryStore::processCategoryChanged);
    watch(&TelemetryStore::processDisplayModeChanged);
    watch(&TelemetryStore::aggregateSubtreeMetricsChanged);
    watch(&TelemetryStore::expandedProcessIDsChanged);
    watch(&TelemetryStore::displayedRowNodesChanged);
    // Both steps are needed: the expand button's caption and the row count are translated in
    // refresh(), the rest in refreshTexts().
    connect(&store_, &TelemetryStore::languageSettingChanged, this, [this] {
        refreshTexts();
        refresh();
    });
    refreshTexts();
    refresh();
}

void ProcessFilterBar::refreshTexts()
{
    const ResolvedLanguage language = store_.lang();
    category_->setLabels(titles(allProcessCategories, language));
    mode_->setLabels(titles(allProcessDisplayModes, language));
    search_->setPlaceholderText(
        qText(store_.text("Szukaj procesu, PID, użytkownika lub ścieżki…", "Search by process name, PID, user, or path…")));
    search_->setAccessibleName(qText(store_.text("Szukaj procesów", "Search processes")));
    clear_->setAccessibleName(qText(store_.text("Wyczyść wyszukiwanie", "Clear search")));
    category_->setAccessibleName(qText(store_.text("Kategoria", "Category")));
    mode_->setAccessibleName(qText(store_.text("Widok", "Display mode")));
    // The symbol is left empty because the constructor already gave this button the Σ glyph to
    // lead its text.
    subtreeSum_->setContent({}, qText(store_.text("Suma grupy", "Subtree Sum")));
    subtreeSum_->setToolTip(qText(store_.text("Sumuj CPU, RAM i wątki dla całej grupy lub poddrzewa",
        "Sum CPU, RAM, and threads across the entire group or subtree")));
    magnifier_->setPixmap(symbolIcon(QStringLiteral("magnifyingglass"), Theme::secondaryLabel(), 16).pixmap(16, 16));
    clear_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), Theme::secondaryLabel(), 14));
}

// Brings the widgets in line with the store. It can run any number of times and calls no store
// setter, so a store signal cannot start an endless round.
void ProcessFilterBar::refresh()
{
    const QString text = QString::fromStdString(store_.processSearchText());
    // Written back only when it differs, so the cursor and an ongoing edit stay.
    if (search_->text() != text) {
        // Silences the field while its text is replaced from code, so the change is not reported
        // as if the user had typed it.
        const QSignalBlocker blocker(search_);
        search_->setText(text);
    }
    // Follows the store's text, so the button is there only when a search can be cleared.
    clear_->setVisible(!text.isEmpty());
    category_->setSelectedIndex(indexOf(allProcessCategories, store_.processCategory()));
    mode_->setSelectedIndex(indexOf(allProcessDisplayModes, store_.processDisplayMode()));

    // The flat list has no groups to open or sum, so both buttons leave the row in that mode.
    const bool grouped = store_.processDisplayMode() != ProcessDisplayMode::flat;
    expand_->setVisible(grouped);
    subtreeSum_->setVisible(grouped);
    const bool noneExpanded = store_.expandedProcessIDs().empty();
    expand_->setContent(noneExpanded ? QStringLiteral("rectangle.expand.vertical") : QStringLiteral("rectangle.compress.vertical"),
        noneExpanded ? qText(store_.text("Rozwiń wszystkie", "Expand All")) : qText(store_.text("Zwiń wszystkie", "Collapse All")));
    const bool summing = store_.aggregateSubtreeMetrics();
    subtreeSum_->setLook(summing ? CapsuleButton::Look::tinted : CapsuleButton::Look::plain, Theme::ramApp(), 0.26);
    subtreeSum_->setContentColor(summing ? Theme::primaryLabel() : Theme::secondaryLabel());
    // Has to come before setChecked(), which does nothing on a button that is not checkable.
    subtreeSum_->setCheckable(true);
    subtreeSum_->setChecked(summing);

    // Counts the rows displayed now, after search, category and closed groups have had their
    // effect, and not all processes of the sample.
    rowCount_->setText(ProcessTableCells::rowCountText(store_.displayedRowNodes().size(), store_.lang()));
    QPalette palette = rowCount_->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    rowCount_->setPalette(palette);
}

// Escape in a filled field clears the search and stops there. In an empty field it is passed on,
// so the key keeps whatever meaning it has around the bar.
bool ProcessFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !search_->text().isEmpty()) {
        // Goes through the store like the clear button, so the rows and the field change together.
        store_.setProcessSearchText({});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}
