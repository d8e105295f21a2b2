#pragma once

#include "app/Views/Components/HoverButton.hpp"

#include "app/State/NavSection.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace orvantis {

class TelemetryStore;

// One page's row of the page list: icon, title, live subtitle and sparkline, or the collapsed tile with
// its badge. Composes its texts when it paints.
class SidebarNavRow final : public HoverButton {
    Q_OBJECT

public:
    SidebarNavRow(TelemetryStore& store, NavSection section, QWidget* parent = nullptr);

    NavSection section() const { return section_; }
    bool isSelected() const;
    // The help text: the title, " — " and the live subtitle.
    QString helpText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    TelemetryStore& store_;
    NavSection section_;
};

// The sidebar's page list: a row per primary page; a click shows that page. A sample schedules one
// repaint of the list; nothing is laid out again.
class SidebarNavList final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarNavList(TelemetryStore& store, QWidget* parent = nullptr);

    const std::vector<SidebarNavRow*>& rows() const { return rows_; }
    SidebarNavRow* row(NavSection section) const;

private:
    void applyCollapsed();

    TelemetryStore& store_;
    std::vector<SidebarNavRow*> rows_;
};

}
