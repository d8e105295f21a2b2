/*
 * Builds the port table card and keeps it in step with the store. refresh copies the ports into
 * entries_, keeps their folded search texts at the same indexes in folded_, and updates the rows
 * already made. applyFilter then hands rows_ pointers into entries_; typing and the protocol
 * picker repeat only this last step. Row buttons and menu items meet in perform, which calls the
 * store or emits killRequested. Replacing entries_ ends the life of those pointers, so such a
 * refresh has to finish with applyFilter.
 */
#include "app/Views/Network/ListeningPortsCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Network/ListeningPortRow.hpp"
#include "app/Views/Network/ListeningPortRows.hpp"
#include "core/Formatting/LocalizedText.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace orvantis {

using NetworkPageModel::PortAction;
using NetworkPageModel::PortColumn;
using NetworkPageModel::PortProtocolFilter;

// A symbol drawn at a fixed size.
class SymbolMark : public QWidget {
public:
    SymbolMark(QString name, int size, QWidget* parent)
        : QWidget(parent)
        , name_(std::move(name))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(rect()), name_, Theme::secondaryLabel(), height());
    }

private:
    QString name_;
};

// The table's column titles on a plate rounded at the top only, aligned with the rows' cells.
class PortTableHeader : public QWidget {
public:
    explicit PortTableHeader(QWidget* parent)
        : QWidget(parent)
    {
        // One line of text with 9 above and below.
        setFixedHeight(QFontMetrics(TextStyles::caption(QFont::DemiBold)).height() + 18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The titles are looked up while painting, so a repaint is enough to translate them.
    void setLanguage(ResolvedLanguage language)
    {
        language_ = language;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // All four corners are rounded first; joining a plain rectangle over the lower half then
        // squares the bottom two, where the rows follow on.
        QPainterPath shape;
        shape.addRoundedRect(bounds, 14, 14);
        QPainterPath bottom;
        bottom.addRect(bounds.adjusted(0, bounds.height() / 2, 0, 0));
        painter.fillPath(shape.united(bottom), Theme::withOpacity(Theme::primaryLabel(), 0.04));
        painter.setFont(TextStyles::caption(QFont::DemiBold));
        painter.setPen(Theme::secondaryLabel());
        // Rows sit 6 in from the table and pad their cells by 10.
        const double inset = 6 + PortColumns::paddingX;
        double x = inset;
        const double h = bounds.height();
        // Draws one title and moves x past it. x is captured by reference, so the cells measured
        // from the right can set it anew.
        const auto cell = [&](PortColumn column, double width, Qt::Alignment align) {
            painter.drawText(QRectF(x, 0, width, h), align | Qt::AlignVCenter, NetworkPageModel::columnTitle(column, language_));
            x += width + PortColumns::spacing;
        };
        cell(PortColumn::port, PortColumns::port, Qt::AlignLeft);
        cell(PortColumn::protocol, PortColumns::protocol, Qt::AlignLeft);
        cell(PortColumn::bindAddress, PortColumns::bindAddress, Qt::AlignLeft);
        // From here the columns are measured from the right edge, as in the rows. At width 858
        // actions start at 538 and the pid at 464; process starts at 294 and gets 464 - 10 - 294 =
        // 160, the same as in a row 846 wide.
        const double actionsLeft = width() - inset - PortColumns::actions;
        const double pidLeft = actionsLeft - PortColumns::spacing - PortColumns::pid;
        cell(PortColumn::process, std::max(pidLeft - PortColumns::spacing - x, 0.0), Qt::AlignLeft);
        // Set outright because the process width is held at zero in a narrow table, and x would
        // then no longer lead to the pid column.
        x = pidLeft;
        cell(PortColumn::pid, PortColumns::pid, Qt::AlignRight);
        x = actionsLeft;
        cell(PortColumn::actions, PortColumns::actions, Qt::AlignRight);
        painter.fillRect(QRectF(0, h - 1, bounds.width(), 1), Theme::withOpacity(Theme::primaryLabel(), 0.25 * 0.3));
    }

private:
    ResolvedLanguage language_ = ResolvedLanguage::en;
};

ListeningPortsCard::ListeningPortsCard(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("bolt.horizontal.circle.fill"), Theme::netUp(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("listeningPortsCard"));
    auto* trailing = new QWidget(this);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // refresh replaces these titles with translated ones in the order of allPortProtocolFilters.
    // The click handler below uses the segment's index in that array, so the two orders must
    // agree.
    picker_ = new GlassSegmentedControl({QStringLiteral("All"), QStringLiteral("TCP"), QStringLiteral("UDP")}, {},
                                        Theme::netUp(), trailing);
    picker_->setObjectName(QStringLiteral("portProtocolFilter"));
    picker_->setSelectedIndex(0);
    refreshButton_ = new GlassButton(QStringLiteral("arrow.clockwise"), TextStyles::caption(QFont::DemiBold), trailing);
    refreshButton_->setObjectName(QStringLiteral("portsRefreshButton"));
    row->addWidget(picker_, 0, Qt::AlignVCenter);
    row->addWidget(refreshButton_, 0, Qt::AlignVCenter);
    setHeaderTrailing(trailing);
    connect(picker_, &GlassSegmentedControl::segmentClicked, this, [this](int index) {
        setProtocolFilter(NetworkPageModel::allPortProtocolFilters[static_cast<std::size_t>(index)]);
    });
    // Only asks the store for new data; the table changes when refresh next runs.
    connect(refreshButton_, &GlassButton::clicked, this, [this] { store_.refreshListeningPorts(); });

    contentLayout()->setSpacing(10);
    auto* searchRow = new FilledPlate(10, 0.05, this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(new SymbolMark(QStringLiteral("magnifyingglass"), 14, searchRow), 0, Qt::AlignVCenter);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("portSearchField"));
    search_->setFrame(false);
    search_->setClearButtonEnabled(true);
    search_->setAttribute(Qt::WA_TranslucentBackground);
    // The field draws no background of its own, so the plate around it shows through.
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchLayout->addWidget(search_, 1);
    contentLayout()->addWidget(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    table_ = new FilledPlate(14, 0.02, this);
    static_cast<FilledPlate*>(table_)->setBorderOpacity(0.08);
    auto* tableLayout = new QVBoxLayout(table_);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    tableHeader_ = new PortTableHeader(table_);
    tableLayout->addWidget(tableHeader_);
    // The rows are made on demand, so the card passes in how to make and how to fill one. The
    // signals are connected once here, since a row is kept until its socket goes.
    rows_ = new ListeningPortRows(
        [this](QWidget* parent) {
            auto* row = new ListeningPortRow(parent);
            row->setObjectName(QStringLiteral("portRow"));
            connect(row, &ListeningPortRow::actionRequested, this, &ListeningPortsCard::perform);
            connect(row, &ListeningPortRow::contextMenuRequested, this, &ListeningPortsCard::showMenu);
            return row;
        },
        [this](ListeningPortRow* row, const ListeningPortEntry& entry) {
            // May run long after the refresh that brought the entry, when scrolling first reaches
            // it, so it reads the language and container current at that time.
            row->setEntry(entry, NetworkPageModel::portRow(entry, store_.container(entry)), language_);
        },
        table_);
    tableLayout->addWidget(rows_);
    contentLayout()->addWidget(table_);

    empty_ = new ToneLabel(TextStyles::caption(), ToneLabel::Tone::secondary, this);
    empty_->setObjectName(QStringLiteral("portsEmptyText"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 16, 0, 16);
    contentLayout()->addWidget(empty_);
}

// Serves picker clicks and direct calls alike, which is why it also moves the picker to match. The
// filter has to be in allPortProtocolFilters, or the index would lie past the last segment.
void ListeningPortsCard::setProtocolFilter(PortProtocolFilter filter)
{
    filter_ = filter;
    const int index = static_cast<int>(std::ranges::find(NetworkPageModel::allPortProtocolFilters, filter) -
                                       NetworkPageModel::allPortProtocolFilters.begin());
    if (picker_->selectedIndex() != index)
        picker_->setSelectedIndex(index);
    applyFilter();
}

// Makes each shown row that does not exist yet, in view or not, so on a long list it gives up the
// saving of making rows on demand.
std::vector<ListeningPortRow*> ListeningPortsCard::shownRows()
{
    std::vector<ListeningPortRow*> shown;
    for (std::size_t i = 0; i < rows_->shownCount(); ++i)
        shown.push_back(rows_->rowAt(i));
    return shown;
}

std::size_t ListeningPortsCard::shownCount() const { return rows_->shownCount(); }

// Asks for the label's own state, so the answer holds even while the card is off screen.
bool ListeningPortsCard::showsEmptyText() const { return !empty_->isHidden(); }

void ListeningPortsCard::refresh()
{
    // The first call counts as a language change; otherwise an empty port list in the default
    // language would return early and leave the title and the empty text unset.
    const bool languageChanged = store_.lang() != language_ || !refreshed_;
    language_ = store_.lang();
    refreshed_ = true;
    setSubtitle(NetworkPageModel::portsSubtitle(language_));
    QStringList segments;
    for (const PortProtocolFilter filter : NetworkPageModel::allPortProtocolFilters)
        segments << NetworkPageModel::segmentTitle(filter, language_);
    // The control is left alone when its titles are the same.
    if (picker_->labels() != segments)
        picker_->setLabels(segments);
    picker_->setAccessibleName(language_ == ResolvedLanguage::pl ? QStringLiteral("Protokół") : QStringLiteral("Protocol"));
    refreshButton_->setLabel(NetworkPageModel::refreshLabel(language_));
    search_->setPlaceholderText(NetworkPageModel::searchPlaceholder(language_));
    search_->setAccessibleName(NetworkPageModel::searchPlaceholder(language_));
    empty_->setPlain(NetworkPageModel::noPorts(language_));
    tableHeader_->setLanguage(language_);

    // The container badges and the likely-HTTP test follow the container list.
    const bool containersChanged = store_.containers() != containers_;
    if (containersChanged)
        containers_ = store_.containers();
    const std::vector<ListeningPortEntry>& ports = store_.listeningPorts();
    // Nothing that feeds the rows has changed, so they keep their texts and the filter result
    // stands.
    if (!languageChanged && !containersChanged && ports == entries_)
        return;

    // Maps each id to its old index, which serves both entries_ and folded_.
    std::unordered_map<std::string, std::size_t> previous;
    previous.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        previous.emplace(entries_[i].id, i);
    std::vector<ListeningPortEntry> entries;
    std::vector<std::pair<std::string, std::string>> folded;
    std::vector<std::string> changed;
    entries.reserve(ports.size());
    folded.reserve(ports.size());
    std::unordered_map<std::string, const ListeningPortEntry*> live;
    for (const ListeningPortEntry& entry : ports) {
        // The first entry of an id wins and later ones are skipped, since rows are kept by id. The
        // pointer stays null for now because the entries have no final address yet.
        if (!live.emplace(entry.id, nullptr).second)
            continue;
        const auto old = previous.find(entry.id);
        const bool same = old != previous.end() && entries_[old->second] == entry;
        // An unchanged entry takes over its folded texts instead of folding them again. Moving
        // them out is fine: an id passes here once, and folded_ is replaced below.
        if (same)
            folded.push_back(std::move(folded_[old->second]));
        else
            folded.emplace_back(localized_text::caseFolded(entry.processName), localized_text::caseFolded(entry.bindAddress));
        // A new language or container list can alter the texts of a row whose entry is the same,
        // so then all ids are listed.
        if (!same || languageChanged || containersChanged)
            changed.push_back(entry.id);
        entries.push_back(entry);
    }
    // The two vectors are replaced together to keep their indexes in step. The pointers that rows_
    // still holds from the last filter end here, so no row may be laid out before applyFilter
    // passes new ones.
    entries_ = std::move(entries);
    folded_ = std::move(folded);
    // The vector no longer grows, so the addresses can be taken now.
    for (const ListeningPortEntry& entry : entries_)
        live[entry.id] = &entry;
    // Looks only at the ids, and so does not touch the old pointers.
    rows_->retain(live);
    // Made rows take the new texts, shown or filtered out.
    for (const std::string& id : changed) {
        // A row not made yet is skipped; it gets its texts from the updater when it is made.
        if (ListeningPortRow* row = rows_->madeRow(id))
            row->setEntry(*live[id], NetworkPageModel::portRow(*live[id], store_.container(*live[id])), language_);
    }
    applyFilter();
}

void ListeningPortsCard::applyFilter()
{
    // The search text is parsed once and then tested against each entry.
    const NetworkPageModel::PortQuery query = NetworkPageModel::portQuery(search_->text().toStdString());
    std::vector<const ListeningPortEntry*> shown;
    shown.reserve(entries_.size());
    // Counts by index because the folded texts of entry i are in folded_[i].
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ListeningPortEntry& entry = entries_[i];
        if (NetworkPageModel::passesProtocol(entry, filter_) &&
            NetworkPageModel::matchesSearch(query, entry, folded_[i].first, folded_[i].second))
            shown.push_back(&entry);
    }
    // Taken before the list is moved away, as it is needed three times below.
    const std::size_t count = shown.size();
    rows_->setShown(std::move(shown));
    setTitle(NetworkPageModel::portsTitle(count, language_));
    // Exactly one of the table and the empty text is shown, whether the list is empty or the
    // filter left nothing.
    table_->setVisible(count > 0);
    empty_->setVisible(count == 0);
}

// The two ways to end a process are only reported, with true for a forced quit; the receiver of
// killRequested decides what follows.
void ListeningPortsCard::perform(PortAction action, const ListeningPortEntry& entry)
{
    switch (action) {
    case PortAction::openInBrowser:
        store_.openPortInBrowser(entry);
        break;
    case PortAction::copyCurl:
        store_.copyCurlCommand(entry);
        break;
    case PortAction::openInProcesses:
        store_.jumpToProcess(entry.pid);
        break;
    case PortAction::endTask:
        emit killRequested(entry, false);
        break;
    case PortAction::forceQuit:
        emit killRequested(entry, true);
        break;
    }
}

void ListeningPortsCard::showMenu(const ListeningPortEntry& entry, const QPoint& globalPosition)
{
    // An open menu is closed first, so a second right-click does not leave two on screen.
    if (menu_)
        menu_->close();
    auto* menu = new QMenu(this);
    // Each menu is built for one entry and deletes itself on closing, so none pile up under the
    // card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("portRowMenu"));
    for (const NetworkPageModel::MenuItem& item : NetworkPageModel::contextMenu(entry, language_)) {
        if (item.separatorBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(item.title);
        if (item.destructive)
            action->setProperty("destructive", true);
        // The entry as it was when the menu opened.
        connect(action, &QAction::triggered, this, [this, kind = item.action, entry] { perform(kind, entry); });
    }
    menu_ = menu;
    // popup returns at once, so refreshes go on while the menu is open and can replace entries_.
    // That is why each action above holds its own copy of the entry.
    menu->popup(globalPosition);
}

}
