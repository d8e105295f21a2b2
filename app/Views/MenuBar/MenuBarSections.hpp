#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace orvantis {

class PortRow;
class TelemetryStore;
class TopProcessRow;

// What the dashboard's sections call besides the store. `openMain` closes the popup first.
struct DashboardActions {
    std::function<void()> openMain;
    std::function<void()> toggleQuickZelkon;
    QAction* quit = nullptr;
};

// The five busiest processes with jump, freeze or resume and terminate, acting at the first click.
class TopProcessesSection final : public QWidget {
public:
    TopProcessesSection(TelemetryStore& store, DashboardActions actions, QWidget* parent = nullptr);
    void refresh();
    QLabel* title() const { return title_; }
    QToolButton* allButton() const { return allButton_; }
    const std::array<TopProcessRow*, 5>& rows() const { return rows_; }
    int shownRows() const;

private:
    TelemetryStore& store_;
    DashboardActions actions_;
    QLabel* title_ = nullptr;
    QToolButton* allButton_ = nullptr;
    std::array<TopProcessRow*, 5> rows_ {};
};

// The search over the listening ports with a kill button per port.
class PortSearchSection final : public QWidget {
public:
    PortSearchSection(TelemetryStore& store, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* field() const { return field_; }
    const std::array<PortRow*, 4>& rows() const { return rows_; }
    int shownRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TelemetryStore& store_;
    QWidget* searchRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    std::array<PortRow*, 4> rows_ {};
};

// Main window, HUD and palette buttons, the three settings and Quit.
class FooterControls final : public QWidget {
public:
    FooterControls(TelemetryStore& store, DashboardActions actions, QWidget* parent = nullptr);
    void refresh();
    QToolButton* openButton() const { return openButton_; }
    QToolButton* hudButton() const { return hudButton_; }
    QToolButton* paletteButton() const { return paletteButton_; }
    QCheckBox* clickThroughBox() const { return clickThroughBox_; }
    QCheckBox* keepRunningBox() const { return keepRunningBox_; }
    QCheckBox* recordBox() const { return recordBox_; }
    QToolButton* quitButton() const { return quitButton_; }

private:
    TelemetryStore& store_;
    DashboardActions actions_;
    QToolButton* openButton_ = nullptr;
    QToolButton* hudButton_ = nullptr;
    QToolButton* paletteButton_ = nullptr;
    QCheckBox* clickThroughBox_ = nullptr;
    QCheckBox* keepRunningBox_ = nullptr;
    QCheckBox* recordBox_ = nullptr;
    QToolButton* quitButton_ = nullptr;
};

}
