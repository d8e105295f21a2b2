#pragma once

#include "app/Views/QuickZelkon/QuickZelkonResults.hpp"
#include "core/Services/QuickZelkonProcessIndex.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace orvantis
{

class QuickZelkonResultModel;
class TelemetryStore;

// The palette's contents: the search field, the results with their keyboard highlight, the empty
// state and the footer hints. Rebuilt on each edit and on the telemetry it lists, only while shown.
class QuickZelkonView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize viewSize { 600, 390 };

    QuickZelkonView(TelemetryStore& store, std::function<void()> onDismiss, std::function<void()> onOpenMain,
        std::function<void()> onToggleHUD, QWidget* parent = nullptr);
    ~QuickZelkonView() override;

    // Puts the text in the field as if typed.
    void setQuery(const QString& text);

    QLineEdit* searchField() const { return field_; }
    QListView* resultList() const { return list_; }
    const std::vector<QuickZelkonResultItem>& results() const;
    // The highlighted row, -1 with no results.
    int effectiveSelection() const;
    bool showsEmptyState() const;
    QString hostLabelText() const;
    QString keyHintsText() const;
    // How many times the result list was built (the benchmark and the hidden-work check read it).
    int buildCount() const { return builds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onQueryEdited();
    void scheduleRebuild(bool processesChanged);
    // After new telemetry the highlighted row keeps the highlight while it is listed; after typing the
    // stored index stands.
    void rebuild(bool keepHighlight);
    void applyHighlight(bool listReplaced = false);
    void scrollToHighlight();
    void runSelected();
    void runRow(int row);
    void updateTexts();

    TelemetryStore& store_;
    QuickZelkonCallbacks callbacks_;
    QuickZelkonProcessIndex index_;
    QuickZelkonResultModel* model_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* chip_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    QLabel* hints_ = nullptr;
    QLabel* host_ = nullptr;
    int selectedIndex_ = 0;
    bool indexStale_ = true;
    bool rebuildPending_ = false;
    bool dirtyWhileHidden_ = true;
    int builds_ = 0;
};

}
