#pragma once

#include <QToolButton>

class QActionGroup;
class QMenu;

namespace orvantis {

class TelemetryStore;

// The five trailing controls of the toolbar: live/pause, sampling interval, process CPU scale, language
// and appearance. They follow the store and write it; menus are filled when they open.
class ToolbarControls final : public QObject {
    Q_OBJECT

public:
    ToolbarControls(TelemetryStore& store, QWidget* parent);

    QToolButton* livePause() const { return livePause_; }
    QToolButton* interval() const { return interval_; }
    QToolButton* cpuScale() const { return cpuScale_; }
    QToolButton* language() const { return language_; }
    QToolButton* appearance() const { return appearance_; }
    // The symbol the appearance menu shows for the setting in force.
    QString appearanceSymbol() const;
    // Builds the menus' entries as they look when opened.
    void rebuildIntervalMenu();
    void rebuildLanguageMenu();
    void rebuildAppearanceMenu();

private:
    void refresh();
    void refreshIcons();

    TelemetryStore& store_;
    QToolButton* livePause_ = nullptr;
    QToolButton* interval_ = nullptr;
    QToolButton* cpuScale_ = nullptr;
    QToolButton* language_ = nullptr;
    QToolButton* appearance_ = nullptr;
};

}
