#pragma once

#include "app/Views/Components/CoalescedViewRefresh.hpp"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace orvantis {

class FooterControls;
class PortSearchSection;
class SparklineCanvas;
class SymbolTextLabel;
class TelemetryStore;
class TopProcessesSection;

// The tray popup's content: the shown host with a host menu, CPU and memory tiles with sparklines,
// the network and temperature line, the five busiest processes, the port search and the footer.
// 356 px wide, as tall as its content; it redraws from the store's signals only while shown.
class MenuBarDashboardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 356;

    // `dismiss` closes the popup; it runs before anything that brings another window forward.
    MenuBarDashboardView(TelemetryStore& store, std::function<void()> onOpenMain,
        std::function<void()> onToggleQuickZelkon, std::function<void()> dismiss, QAction* quitAction,
        QWidget* parent = nullptr);

    void refresh();
    // Takes the content's height at the fixed width.
    void fitToContent();

    QLabel* hostNameLabel() const { return hostName_; }
    QLabel* cpuBrandLabel() const { return cpuBrand_; }
    QToolButton* hostMenuButton() const { return hostButton_; }
    QMenu* hostMenu() const { return hostMenu_; }
    // Fills the host menu as it looks when opened.
    void rebuildHostMenu();
    QWidget* cpuTile() const { return cpuTile_; }
    QWidget* memoryTile() const { return memoryTile_; }
    SymbolTextLabel* networkLabel() const { return network_; }
    SymbolTextLabel* rightLabel() const { return right_; }
    TopProcessesSection* topProcesses() const { return top_; }
    PortSearchSection* portSearch() const { return ports_; }
    FooterControls* footer() const { return footer_; }

signals:
    // The content's height changed; the popup resizes to it.
    void contentResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshFigures();
    void refreshHeader();
    void refreshStrip();

    TelemetryStore& store_;
    std::function<void()> onOpenMain_;
    std::function<void()> onToggleQuickZelkon_;
    std::function<void()> dismiss_;
    QWidget* hostIcon_ = nullptr;
    QLabel* hostName_ = nullptr;
    QLabel* cpuBrand_ = nullptr;
    QToolButton* hostButton_ = nullptr;
    QMenu* hostMenu_ = nullptr;
    QWidget* cpuTile_ = nullptr;
    QWidget* memoryTile_ = nullptr;
    SymbolTextLabel* network_ = nullptr;
    SymbolTextLabel* right_ = nullptr;
    TopProcessesSection* top_ = nullptr;
    PortSearchSection* ports_ = nullptr;
    FooterControls* footer_ = nullptr;
    CoalescedViewRefresh refresher_;
};

}
