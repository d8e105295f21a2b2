#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QLabel;

namespace orvantis {

class TelemetryStore;
class ProcessPageButton;
namespace InspectorParts {
class ElidedLabel;
}

// The inspector's details: ten cells, the start time, the bundle id, the related processes (whose rows
// move the inspector to them) and the executable path. Updated in place for every sample.
class InspectorDetails : public QWidget {
    Q_OBJECT
public:
    explicit InspectorDetails(TelemetryStore& store, QWidget* parent = nullptr);

    void setEntry(const ProcessEntry& entry);

    QString cellValue(std::size_t index) const;
    QString relatedTitle() const;
    QString relatedMemory() const;
    // The listed related processes' pids, in order.
    std::vector<std::int32_t> relatedPIDs() const;
    QAbstractButton* relatedRow(std::size_t index) const;
    QLabel* startedLabel() const { return started_; }
    QLabel* pathLabel() const { return path_; }

private:
    struct Cell {
        QLabel* title = nullptr;
        InspectorParts::ElidedLabel* value = nullptr;
    };
    struct RelatedRow {
        QAbstractButton* button = nullptr;
        InspectorParts::ElidedLabel* name = nullptr;
        QLabel* pid = nullptr;
        QLabel* memory = nullptr;
        std::int32_t target = 0;
    };

    TelemetryStore& store_;
    std::array<Cell, 10> cells_{};
    QWidget* startedRow_ = nullptr;
    QLabel* startedTitle_ = nullptr;
    QLabel* started_ = nullptr;
    QWidget* bundleRow_ = nullptr;
    InspectorParts::ElidedLabel* bundle_ = nullptr;
    QWidget* related_ = nullptr;
    QLabel* relatedTitle_ = nullptr;
    QLabel* relatedMemory_ = nullptr;
    std::vector<RelatedRow> relatedRows_;
    QWidget* pathBox_ = nullptr;
    QLabel* pathTitle_ = nullptr;
    QLabel* path_ = nullptr;
};

}
