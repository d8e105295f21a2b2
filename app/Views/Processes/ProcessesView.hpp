#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class QVBoxLayout;

namespace orvantis {

class TelemetryStore;
class ProcessPageAlerts;
class ProcessTableCard;

// The process page: a column (key figures, filter bar, termination toast, process table card, and the
// action dock floating over its bottom) beside the inspector panel. Made by the main window for each
// visit; its alerts and the last row tap live only as long as it does.
class ProcessesView : public QWidget {
    Q_OBJECT
public:
    // The last single tap on a row, by which the table recognises a double tap.
    struct RowTap {
        std::int32_t pid = 0;
        std::chrono::steady_clock::time_point at;
    };

    static constexpr int inspectorWidth = 330;

    explicit ProcessesView(TelemetryStore& store, QWidget* parent = nullptr);
    ~ProcessesView() override;

    // Slots the table's parts go in; the page takes ownership and replaces what was there.
    // The filter bar sits under the key figures.
    void setFilterBar(QWidget* filterBar);
    QWidget* filterBar() const { return filterBar_; }
    // The column header and rows, inside the table card.
    void setTableContent(QWidget* content);
    ProcessTableCard* tableCard() const { return tableCard_; }
    // Floats over the bottom of the column, 10 px above its edge, at its own size hint (at most the
    // column's width), shown only while the store has a selected process.
    void setActionDock(QWidget* dock);
    QWidget* actionDock() const { return dock_; }

    // Asks the user to confirm ending the process (with its descendants when `group`); the confirmed
    // action is the store's, on this copy of the entry. A new request replaces a waiting one.
    void requestTermination(const ProcessEntry& entry, bool force, bool group);
    ProcessPageAlerts& alerts() const { return *alerts_; }

    std::optional<RowTap>& lastRowTap() { return lastRowTap_; }

    QWidget* column() const { return column_; }
    QWidget* inspectorPlace() const { return inspectorPlace_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDock();
    void placeDock();
    void updateInspectorPlace();

    TelemetryStore& store_;
    QWidget* column_ = nullptr;
    QVBoxLayout* filterSlot_ = nullptr;
    QWidget* filterBar_ = nullptr;
    ProcessTableCard* tableCard_ = nullptr;
    QWidget* dock_ = nullptr;
    QWidget* inspectorPlace_ = nullptr;
    QVBoxLayout* inspectorSlot_ = nullptr;
    ProcessPageAlerts* alerts_ = nullptr;
    std::optional<RowTap> lastRowTap_;
};

}
