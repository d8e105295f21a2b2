#pragma once

#include "app/Views/Processes/ProcessRowMenu.hpp"
#include "app/Views/Processes/ProcessesView.hpp"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>



namespace orvantis {

class TelemetryStore;
class ProcessTableModel;
class ProcessTableView;

// The content of the process table card: the header of nine sort buttons, then the rows or the
// empty state. It follows the store in place while shown, does nothing while hidden and
// catches up when shown. A click selects; a second click on the same row within the double-click
// window opens the inspector. The row menu files terminations through `onTerminate`.
class ProcessTableContent : public QWidget {
    Q_OBJECT
public:
    explicit ProcessTableContent(TelemetryStore& store, QWidget* parent = nullptr);
    ~ProcessTableContent() override;

    ProcessTableView* view() const { return view_; }
    ProcessTableModel* model() const { return model_; }
    QWidget* emptyState() const { return empty_; }
    // The last row menu opened, while it exists.
    QMenu* rowMenu() const { return menu_; }
    // The last single click; the page's own when the page gave it (setRowTapState), else the content's.
    const std::optional<ProcessesView::RowTap>& lastRowTap() const { return *rowTap_; }
    void setRowTapState(std::optional<ProcessesView::RowTap>& state) { rowTap_ = &state; }

    TerminationRequest onTerminate;
    // The monotonic clock of the click rule (a test may replace it).
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

    // Runs the click rule for a row, as a click on it does.
    void clickRow(int row);
    // Opens the row menu of a row at a global point.
    QMenu* openRowMenu(int row, QPoint globalPos);
    // Takes the store's rows now (tests, benchmarks).
    void syncNow();
    // Scrolls the selected row to the middle, on the next turn of the event loop.
    void scrollToSelectedIfNeeded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isShown() const;
    // `animated`: a change of the expanded groups moves the rows to their new places.
    void rowsChanged(bool animated = false);
    void followSelection();
    void refreshTexts();

    TelemetryStore& store_;
    ProcessTableModel* model_ = nullptr;
    ProcessTableView* view_ = nullptr;
    QWidget* empty_ = nullptr;
    QPointer<QMenu> menu_;
    std::optional<ProcessesView::RowTap> ownRowTap_;
    std::optional<ProcessesView::RowTap>* rowTap_ = &ownRowTap_;
    bool stale_ = true;
    std::set<std::int32_t> expandedSeen_;
};

}
