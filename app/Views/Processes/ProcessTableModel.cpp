/*
 * Keeps a list of row ids that mirrors the store's displayed rows, and reads cell contents from
 * the store each time a view asks. The store may change its rows before sync runs, so row counts
 * and index bounds come from the ids, which are what the views were last told. While the two lists
 * differ in length, node returns null, rowOf returns -1 and data yields empty values.
 */
#include "app/Views/Processes/ProcessTableModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"

#include <unordered_map>

namespace orvantis {

ProcessTableModel::ProcessTableModel(TelemetryStore& store, QObject* parent)
    : QAbstractItemModel(parent)
    , store_(store)
{
}

ProcessSortColumn ProcessTableModel::columnAt(int column)
{
    // A negative column casts to a huge index, so the range check of at covers it too.
    return allProcessSortColumns.at(static_cast<std::size_t>(column));
}

bool ProcessTableModel::synced() const
{
    // Compares counts, not ids: equal counts mean that a row below ids_.size() is also a valid
    // position in the store's rows.
    return store_.displayedRowNodes().size() == ids_.size();
}

void ProcessTableModel::sync(std::vector<int>* previousRow)
{
    const std::vector<ProcessRowNode>& rows = store_.displayedRowNodes();
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const ProcessRowNode& row : rows)
        ids.push_back(row.id);
    if (previousRow != nullptr) {
        // Built from the old ids before they are replaced, as the keys only view those strings.
        // Old rows a, b, c and new rows c, a, d give previousRow 2, 0, -1.
        std::unordered_map<std::string_view, int> oldRowOf;
        oldRowOf.reserve(ids_.size());
        for (std::size_t row = 0; row < ids_.size(); ++row)
            oldRowOf.emplace(ids_[row], static_cast<int>(row));
        previousRow->assign(ids.size(), -1);
        for (std::size_t row = 0; row < ids.size(); ++row)
            if (const auto found = oldRowOf.find(ids[row]); found != oldRowOf.end())
                (*previousRow)[row] = found->second;
    }

    // The first fill has no earlier rows to carry over, and it counts as done even when it is
    // empty.
    if (!filled_) {
        beginResetModel();
        ids_ = std::move(ids);
        filled_ = true;
        endResetModel();
        return;
    }
    if (ids == ids_) {
        // With no rows there is no valid corner index to report.
        if (!ids_.empty())
            emit dataChanged(index(0, 0), index(static_cast<int>(ids_.size()) - 1, columnCount_ - 1));
        return;
    }
    // Views may save what they hold as persistent indexes on this signal, so the list of them is
    // read only afterwards.
    emit layoutAboutToBeChanged();
    std::unordered_map<std::string_view, int> newRowOf;
    newRowOf.reserve(ids.size());
    for (std::size_t row = 0; row < ids.size(); ++row)
        newRowOf.emplace(ids[row], static_cast<int>(row));
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // With old rows a, b, c and new rows c, a, d, an index on row 0 moves to row 1. An id that has
    // gone gives an invalid index, which drops the persistent one.
    for (const QModelIndex& old : from) {
        const auto found = old.row() < static_cast<int>(ids_.size()) ? newRowOf.find(ids_[static_cast<std::size_t>(old.row())])
                                                                      : newRowOf.end();
        to.push_back(found == newRowOf.end() ? QModelIndex() : createIndex(found->second, old.column()));
    }
    // The map's keys view the new ids, which move into the model only after the lookups.
    ids_ = std::move(ids);
    // Must run before layoutChanged, when views look up their saved indexes again.
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

const ProcessRowNode* ProcessTableModel::node(int row) const
{
    if (row < 0 || row >= static_cast<int>(ids_.size()) || !synced())
        return nullptr;
    // Points into the store's vector, so it must not be kept past a change of the rows.
    return &store_.displayedRowNodes()[static_cast<std::size_t>(row)];
}

int ProcessTableModel::rowOf(std::int32_t pid) const
{
    if (!synced())
        return -1;
    const std::vector<ProcessRowNode>& rows = store_.displayedRowNodes();
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row].entry.pid == pid)
            return static_cast<int>(row);
    return -1;
}

QModelIndex ProcessTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= static_cast<int>(ids_.size()) || column >= columnCount_)
        return {};
    return createIndex(row, column);
}

QModelIndex ProcessTableModel::parent(const QModelIndex&) const
{
    return {};
}

int ProcessTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int ProcessTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ProcessTableModel::data(const QModelIndex& index, int role) const
{
    // Invalid, out-of-range and not yet synced cells end here, so the code below can rely on the
    // node.
    const ProcessRowNode* row = index.isValid() ? node(index.row()) : nullptr;
    if (row == nullptr)
        return {};
    if (role == PidRole)
        return row->entry.pid;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ProcessTableCells::cellAlignment(columnAt(index.column())));
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // The texts the cells show, for accessibility and tests; the delegate paints from the node.
    const ResolvedLanguage language = store_.lang();
    switch (columnAt(index.column())) {
    case ProcessSortColumn::name:
        return OutsideText::plain(row->entry.name);
    case ProcessSortColumn::pid:
        return QString::number(row->entry.pid);
    case ProcessSortColumn::status:
        return qText(localizedTitle(row->entry.status, language));
    case ProcessSortColumn::cpu:
        return ProcessTableCells::cpuText(store_.displayCPU(*row), language);
    case ProcessSortColumn::memory:
        return ProcessTableCells::memoryText(store_.displayMemoryBytes(*row), language);
    case ProcessSortColumn::diskIO:
        return ProcessTableCells::diskText(store_.displayDiskBytesPerSec(*row), language);
    case ProcessSortColumn::energy:
        return ProcessTableCells::energyText(store_.displayPowerWatts(*row));
    case ProcessSortColumn::threads:
        return QString::number(store_.displayThreadCount(*row));
    case ProcessSortColumn::user:
        return OutsideText::plain(row->entry.userName);
    }
    return {};
}

QVariant ProcessTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return ProcessTableCells::headerTitle(columnAt(section), store_.lang());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ProcessTableCells::headerAlignment(columnAt(section)));
    return {};
}

}
