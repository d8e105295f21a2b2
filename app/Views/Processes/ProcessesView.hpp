#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace orvantis {

class TelemetryStore;
class ProcessPageAlerts;
class ProcessTableCard;
class ProcessKpiStrip;
class TerminationToast;
class ProcessInspectorView;
class PageRefresh;
class SpringAnimation;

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
    ProcessKpiStrip* kpiStrip() const { return kpiStrip_; }
    // Present while the store has a banner / an inspected process of the list.
    TerminationToast* toast() const { return toast_; }
    ProcessInspectorView* inspector() const { return inspector_; }
    // True while the inspector, the dock or the toast is still moving in or out.
    bool isMoving() const;
    // Refreshes run so far, and the pending one run now (tests, benchmarks).
    int refreshCount() const;
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void updateDock();
    void placeDock();
    void updateToast();
    void updateInspector();
    void inspectorMoved(double shown);
    void inspectorSettled();
    void dockMoved(double shown);
    void toastMoved(double shown);
    void toastSettled();
    void placeToast();
    // Animations run only on a page that is on screen; elsewhere the end state is set at once.
    bool animates() const;

    TelemetryStore& store_;
    QWidget* column_ = nullptr;
    ProcessKpiStrip* kpiStrip_ = nullptr;
    QWidget* toastHolder_ = nullptr;
    TerminationToast* toast_ = nullptr;
    // What stays on screen of a toast or an inspector while it leaves: a picture of it, nothing live.
    QLabel* leavingToast_ = nullptr;
    QLabel* leavingInspector_ = nullptr;
    SpringAnimation* inspectorMotion_ = nullptr;
    SpringAnimation* dockMotion_ = nullptr;
    SpringAnimation* toastMotion_ = nullptr;
    bool dockWanted_ = false;
    // How far the dock and the toast are in, 0 to 1 (a spring passes 1 a little).
    double dockShown_ = 1;
    double toastShown_ = 1;
    ProcessInspectorView* inspector_ = nullptr;
    PageRefresh* refresh_ = nullptr;
    QVBoxLayout* filterSlot_ = nullptr;
    QWidget* filterBar_ = nullptr;
    ProcessTableCard* tableCard_ = nullptr;
    QWidget* dock_ = nullptr;
    QWidget* inspectorPlace_ = nullptr;
    ProcessPageAlerts* alerts_ = nullptr;
    std::optional<RowTap> lastRowTap_;
};

}
