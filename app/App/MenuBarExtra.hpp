#pragma once

#include "core/Models/TelemetryModels.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace orvantis
{

class MenuBarDashboardView;
class TelemetryStore;

// The menu-bar extra as a tray item: its icon shows the rounded total CPU percentage, its tooltip the
// label "CPU n%", a click opens or closes the popup where the menu-bar dashboard lives, and its menu
// offers Quit. Without a tray host nothing shows; the icon appears once a host starts.
class MenuBarExtra final : public QObject
{
    Q_OBJECT

public:
    // The dashboard brings the main window forward and toggles the palette through the two actions.
    MenuBarExtra(TelemetryStore& store, QAction* quitAction, std::function<void()> onOpenMain = {},
        std::function<void()> onToggleQuickZelkon = {}, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // The rounded total CPU percentage, halves upward; 0 before the first sample.
    static int roundedCPUPercent(const std::optional<CPUSnapshot>& cpu);
    // "CPU 42%".
    static QString label(const std::optional<CPUSnapshot>& cpu);

    QSystemTrayIcon& trayIcon() { return tray_; }
    QWidget* popup() const { return popup_; }
    // The dashboard inside the popup; none before the popup is first opened.
    MenuBarDashboardView* dashboard() const;
    void togglePopup();

private:
    void refreshIcon();

    void placePopup();

    TelemetryStore& store_;
    QAction* quitAction_ = nullptr;
    std::function<void()> onOpenMain_;
    std::function<void()> onToggleQuickZelkon_;
    QSystemTrayIcon tray_;
    QMenu* menu_ = nullptr;
    QPointer<QWidget> popup_;
    int shownPercent_ = -1;
};

}
