/*
 * A fixed-size panel with a search field above a list of rows built from the typed text and the
 * store. Typing rebuilds the rows at once and highlights the first; store signals are gathered
 * into one later rebuild that finds the highlighted row again by id, or are just noted while the
 * panel is hidden and handled when it is shown. The field keeps the focus: an event filter on it
 * takes the arrows and Escape, while Return and clicks run a row. After every change of rows or
 * index, applyHighlight brings the model's highlighted row in line with the stored index.
 */
#include "app/Views/QuickZelkon/QuickZelkonView.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/PanelSurface.hpp"
#include "app/Views/QuickZelkon/QuickZelkonResultList.hpp"
#include "app/Views/QuickZelkon/QuickZelkonSelection.hpp"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

namespace orvantis
{

namespace
{

constexpr double cornerRadius = 18;

// Called from paint handlers, so the early return matters: setting a palette asks for another
// repaint, and doing so on every paint would keep the widget repainting.
void recolour(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    if (widget->palette().color(role) == color) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The palette's emblem with the magnifying glass laid over its centre.
class PaletteEmblem final : public QWidget
{
public:
    explicit PaletteEmblem(QWidget* parent)
        : QWidget(parent)
    {
        // The side follows the title3 font height, the style the search field also uses, so emblem
        // and typed text grow together.
        const int side = static_cast<int>(QFontMetricsF(TextStyles::title3(QFont::DemiBold)).height());
        setFixedSize(side, side);
        setAccessibleName(QStringLiteral("Quick Zelkon"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // Painted first and faint, because the magnifying glass must lie on top of it. The glass
        // takes its smaller size from the subheadline font's ascent.
        Symbols::paint(painter, box, QStringLiteral("command"), Theme::withOpacity(Theme::cpuUser(), 0.35),
            box.height());
        const double glass = QFontMetricsF(TextStyles::subheadline(QFont::DemiBold)).ascent();
        Symbols::paint(painter, box, QStringLiteral("magnifyingglass"), Theme::cpuUser(), glass);
    }
};

// "⌥Space" on a faint capsule.
class HotKeyChip final : public QLabel
{
public:
    explicit HotKeyChip(QWidget* parent)
        : QLabel(QStringLiteral("\u2325Space"), parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(TextStyles::caption2(QFont::DemiBold));
        // Room for the capsule around the text; the capsule fills the whole widget, margins
        // included.
        setContentsMargins(8, 3, 8, 3);
        setAlignment(Qt::AlignCenter);
        setAccessibleName(text());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        recolour(this, QPalette::WindowText, Theme::secondaryLabel());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Glass::capsule(QRectF(rect())), Theme::withOpacity(Theme::primaryLabel(), 0.08));
        // Ends this painter before QLabel opens its own: Qt allows only one active painter on a
        // widget at a time. The text then lands on top of the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

class Divider final : public QWidget
{
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::withOpacity(Theme::secondaryLabel(), 0.25));
    }
};

// Plain text is forced because QLabel otherwise guesses the format, and a host name containing
// tags would be drawn as markup.
QLabel* plainLabel(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

}

// Builds the widgets, connects the signals and fills in the texts, but builds no rows. The store
// is kept by reference and must outlive the view.
QuickZelkonView::QuickZelkonView(TelemetryStore& store, std::function<void()> onDismiss,
    std::function<void()> onOpenMain, std::function<void()> onToggleHUD, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , callbacks_ { std::move(onDismiss), std::move(onOpenMain), std::move(onToggleHUD) }
{
    setObjectName(QStringLiteral("quickZelkonView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(viewSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 14, 16, 14);
    header->setSpacing(10);
    header->addWidget(new PaletteEmblem(this));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("quickZelkonSearch"));
    field_->setFrame(false);
    field_->setFont(TextStyles::title3());
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter sees key presses before the line edit does, which is how Up, Down and Escape
    // reach the list and the panel while the field has the focus.
    field_->installEventFilter(this);
    header->addWidget(field_, 1);
    chip_ = new HotKeyChip(this);
    header->addWidget(chip_);
    column->addLayout(header);
    column->addWidget(new Divider(this));

    results_ = new QStackedWidget(this);
    auto* empty = new QWidget(results_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    emptyTitle_ = plainLabel(empty, TextStyles::subheadline(QFont::Medium));
    emptyHint_ = plainLabel(empty, TextStyles::caption());
    for (QLabel* label : { emptyTitle_, emptyHint_ }) {
        label->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(label);
    }
    emptyColumn->addStretch(1);
    // Must be added before the list: page 0 is the empty message and page 1 the list, and both
    // rebuild() and showsEmptyState() use those numbers.
    results_->addWidget(empty);

    model_ = new QuickZelkonResultModel(this);
    auto* listHost = new QWidget(results_);
    auto* listColumn = new QVBoxLayout(listHost);
    listColumn->setContentsMargins(8, 8, 8, 8);
    list_ = new QListView(listHost);
    listColumn->addWidget(list_);
    list_->setObjectName(QStringLiteral("quickZelkonResults"));
    list_->setModel(model_);
    list_->setItemDelegate(new QuickZelkonRowDelegate(list_));
    // A click on a row leaves the focus in the field, so typing and the arrows go on working.
    list_->setFocusPolicy(Qt::NoFocus);
    // The view's own selection stays off; the highlight is the model's highlighted row, painted by
    // the delegate.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for all, so the delegate must give every row
    // the same height.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two around each row and eight around the list: four between rows, ten at the edges.
    list_->setSpacing(2);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    // The list and its viewport paint no background, so the panel surface drawn by paintEvent
    // shows through.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { runRow(index.row()); });
    results_->addWidget(listHost);
    column->addWidget(results_, 1);
    column->addWidget(new Divider(this));

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(14, 8, 14, 8);
    footer->setSpacing(12);
    hints_ = plainLabel(this, TextStyles::caption2());
    footer->addWidget(hints_);
    footer->addStretch(1);
    host_ = plainLabel(this, TextStyles::caption2(QFont::DemiBold));
    host_->setObjectName(QStringLiteral("quickZelkonHost"));
    footer->addWidget(host_);
    column->addLayout(footer);

    // textEdited reports only the user's edits, not setText(), which is why setQuery() calls the
    // handler itself.
    connect(field_, &QLineEdit::textEdited, this, &QuickZelkonView::onQueryEdited);
    connect(field_, &QLineEdit::returnPressed, this, &QuickZelkonView::runSelected);

    // Only this signal marks the index stale. The ones below change what the rows show or which
    // rows there are, but not the process list that is indexed.
    connect(&store_, &TelemetryStore::processesChanged, this, [this] { scheduleRebuild(true); });
    // `auto` over a braced list needs one common type, so a signal can join only if its member
    // pointer has the same type as the rest.
    for (auto signal : { &TelemetryStore::listeningPortsChanged, &TelemetryStore::topCPUProcessesChanged,
             &TelemetryStore::hudClickThroughChanged, &TelemetryStore::isHudVisibleChanged,
             &TelemetryStore::frozenByOrvantisPIDsChanged, &TelemetryStore::useNormalizedCPUScaleChanged,
             &TelemetryStore::savedRemoteHostsChanged }) {
        connect(&store_, signal, this, [this] { scheduleRebuild(false); });
    }
    // These two also change the fixed texts or the host label, which a rebuild of the rows does
    // not touch.
    for (auto signal : { &TelemetryStore::languageSettingChanged, &TelemetryStore::activeRemoteHostIDChanged }) {
        connect(&store_, signal, this, [this] {
            updateTexts();
            scheduleRebuild(false);
        });
    }
    // Comes last because it writes to the field, the list and the labels created above.
    updateTexts();
}

QuickZelkonView::~QuickZelkonView() = default;

const std::vector<QuickZelkonResultItem>& QuickZelkonView::results() const
{
    return model_->items();
}

int QuickZelkonView::effectiveSelection() const
{
    return QuickZelkonSelection::effective(selectedIndex_, model_->rowCount());
}

bool QuickZelkonView::showsEmptyState() const
{
    return results_->currentIndex() == 0;
}

QString QuickZelkonView::hostLabelText() const
{
    return host_->text();
}

QString QuickZelkonView::keyHintsText() const
{
    return hints_->text();
}

// Sets all the text outside the rows. It reads the language and the active host from the store
// each time, so it can be called again after either changes.
void QuickZelkonView::updateTexts()
{
    field_->setPlaceholderText(qText(store_.text("Quick Zelkon \u2014 proces, :8080, ssh <host>, > freeze, > kill, > hud\u2026",
        "Quick Zelkon \u2014 process, :8080, ssh <host>, > freeze, > kill, > hud\u2026")));
    field_->setAccessibleName(qText(store_.text("Szukaj w Quick Zelkon", "Search Quick Zelkon")));
    list_->setAccessibleName(qText(store_.text("Wyniki", "Results")));
    emptyTitle_->setText(qText(store_.text("Brak pasujących wyników", "No matching commands or processes")));
    emptyHint_->setText(qText(store_.text("Spróbuj np. `:3000`, `ssh prod`, `> freeze chrome`, `> hud ai`",
        "Try `:3000`, `ssh prod`, `> freeze chrome`, `> hud ai`")));
    hints_->setText(QStringLiteral("\u2191\u2193 ") + qText(store_.text("wybierz", "select"))
        + QStringLiteral(" \u00B7 \u23CE ") + qText(store_.text("wykonaj", "run")) + QStringLiteral(" \u00B7 Esc ")
        + qText(store_.text("zamknij", "close")));
    // No active remote host means the local machine, and the label then says so.
    const std::optional<RemoteHostConfig> host = store_.activeRemoteHost();
    const QString hostName = host ? OutsideText::plain(host->displayName) : qText(store_.text("Lokalnie", "Local"));
    // The host name is the user's own text: keep it on one line and clear of the hints.
    host_->setText(OutsideText::oneLine(hostName, host_->font(), 240));
    host_->setAccessibleName(host_->text());
}

void QuickZelkonView::setQuery(const QString& text)
{
    field_->setText(text);
    onQueryEdited();
}

// Rebuilds at once instead of through the timer, so Return pressed right after a letter runs a row
// that belongs to the new text. The highlight starts again at the first row.
void QuickZelkonView::onQueryEdited()
{
    selectedIndex_ = 0;
    rebuild(false);
}

void QuickZelkonView::scheduleRebuild(bool processesChanged)
{
    // Noted before the early returns below, so a sample that arrives while the panel is hidden or
    // a rebuild is pending still renews the index.
    if (processesChanged) {
        indexStale_ = true;
    }
    // A hidden panel does no work per sample; showEvent() catches up with a single rebuild.
    if (!isVisible()) {
        dirtyWhileHidden_ = true;
        return;
    }
    if (rebuildPending_) {
        return;
    }
    // Several values of one sample arrive together: one rebuild for all of them.
    rebuildPending_ = true;
    // A zero timer fires once the current event has been handled, and with `this` as its context
    // it is dropped if the view is destroyed first. The flag is cleared before rebuilding, so a
    // signal raised during the rebuild can schedule another.
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild(true);
    });
}

// Brings the index, rows, stored index, page and highlight up to date, in that order. With
// `keepHighlight` the highlight follows its row: if row 1 is proc-20 and the new sample lists
// proc-20 first, the stored index becomes 0. Without it the stored index stays as it is.
void QuickZelkonView::rebuild(bool keepHighlight)
{
    // Letters typed between two samples reuse the same index.
    if (indexStale_) {
        index_ = QuickZelkonProcessIndex(store_.processes());
        indexStale_ = false;
    }
    ++builds_;
    dirtyWhileHidden_ = false;
    const int highlighted = effectiveSelection();
    // Copied into a string before setItems() runs, since the item it comes from may be replaced
    // there. An empty id tells following() to keep the stored index.
    const std::string highlightedID
        = keepHighlight && highlighted >= 0 ? model_->items()[std::size_t(highlighted)].id : std::string();
    const bool replaced
        = model_->setItems(buildQuickZelkonResults(field_->text().toStdString(), store_, index_, callbacks_));
    selectedIndex_ = QuickZelkonSelection::following(highlightedID, model_->items(), selectedIndex_);
    results_->setCurrentIndex(model_->rowCount() == 0 ? 0 : 1);
    applyHighlight(replaced);
}

// Scrolls only if the highlighted row changed or the list was replaced. A refresh in place leaves
// the scroll position alone, so a user who scrolled away is not pulled back by every sample.
void QuickZelkonView::applyHighlight(bool listReplaced)
{
    const int row = effectiveSelection();
    const bool moved = row != model_->highlightedRow();
    model_->setHighlightedRow(row);
    if (row >= 0 && (moved || listReplaced)) {
        scrollToHighlight();
    }
}

void QuickZelkonView::scrollToHighlight()
{
    const int row = effectiveSelection();
    if (row == 0) {
        // Centring the first row before the list has its size would leave it half scrolled away.
        list_->scrollToTop();
    } else if (row > 0) {
        list_->scrollTo(model_->index(row), QAbstractItemView::PositionAtCenter);
    }
}

void QuickZelkonView::runSelected()
{
    runRow(effectiveSelection());
}

// Shared by Return and clicks. The range check also covers the -1 that effectiveSelection() gives
// for an empty list, so Return then does nothing.
void QuickZelkonView::runRow(int row)
{
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    // The action may change the store and so the list it came from: run a copy.
    const std::function<void()> action = model_->items()[std::size_t(row)].action;
    if (action) {
        action();
    }
}

// Returning true keeps a key from the line edit. Other keys, Return among them, pass on to the
// field, which edits its text or emits returnPressed.
bool QuickZelkonView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int count = model_->rowCount();
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            // Counts from the rows now in the model and changes only the stored index;
            // applyHighlight() then repaints and scrolls.
            selectedIndex_ = QuickZelkonSelection::movedUp(selectedIndex_, count);
            applyHighlight();
            return true;
        case Qt::Key_Down:
            selectedIndex_ = QuickZelkonSelection::movedDown(selectedIndex_, count);
            applyHighlight();
            return true;
        case Qt::Key_Escape:
            if (callbacks_.onDismiss) {
                callbacks_.onDismiss();
            }
            // Escape is used up even without a dismiss callback.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickZelkonView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Rebuilds without following an id, so the highlight keeps its position in the list, not its
    // row.
    if (dirtyWhileHidden_) {
        rebuild(false);
    }
    // Needed even after a rebuild or when nothing changed: applyHighlight() does not scroll for an
    // unmoved row, and scrolling done while hidden may have used a list without its final size.
    scrollToHighlight();
    field_->setFocus(Qt::OtherFocusReason);
}

void QuickZelkonView::paintEvent(QPaintEvent*)
{
    // Colours are read from the theme at each paint, so a theme change needs only a repaint. The
    // transparent base lets the panel surface show behind the field.
    recolour(field_, QPalette::Text, Theme::primaryLabel());
    recolour(field_, QPalette::PlaceholderText, Theme::secondaryLabel());
    recolour(field_, QPalette::Base, Qt::transparent);
    for (QLabel* label : { emptyTitle_, hints_, host_ }) {
        recolour(label, QPalette::WindowText, Theme::secondaryLabel());
    }
    recolour(emptyHint_, QPalette::WindowText, Theme::withOpacity(Theme::secondaryLabel(), 0.8));
    paintPanelSurface(*this, cornerRadius, 235, 0.14);
}

}
