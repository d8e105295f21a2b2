#pragma once

#include "core/Models/ProcessHierarchy.hpp"

#include <QAbstractItemModel>

#include <string>
#include <vector>

namespace orvantis {

class TelemetryStore;

// The store's displayed rows as one flat level of nine columns. The store owns order, filter and
// expansion; the model only mirrors its row ids. After the first fill it never resets: an unchanged id
// sequence is one dataChanged, any other a layout change that carries every persistent index to the
// row of the same id, so the current row, the scroll offset and the focus survive each sample.
class ProcessTableModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int columnCount_ = 9;
    enum Role { PidRole = Qt::UserRole + 1 };

    explicit ProcessTableModel(TelemetryStore& store, QObject* parent = nullptr);

    // Takes the store's rows now.
    // With `previousRow`, also gives for each row after the update the row its id had before, or -1.
    void sync(std::vector<int>* previousRow = nullptr);
    // The node shown at a row, null when out of range or not yet synced.
    const ProcessRowNode* node(int row) const;
    // The row of a pid, -1 when it is not listed.
    int rowOf(std::int32_t pid) const;
    static ProcessSortColumn columnAt(int column);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool synced() const;

    TelemetryStore& store_;
    std::vector<std::string> ids_;
    bool filled_ = false;
};

}
