#pragma once

#include "app/Design/CachedSurface.hpp"
#include "app/Design/TextCache.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Views/Components/HoverButton.hpp"

#include "app/State/NavSection.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvantis {

class TelemetryStore;
class PageRefresh;

// The texts of the page list's rows, laid out once for all of them: their figures move with every
// sample and repeat often.
struct SidebarRowTexts {
    TextCache title{TextStyles::subheadline(QFont::Medium), 64};
    TextCache selectedTitle{TextStyles::subheadline(QFont::DemiBold), 64};
    TextCache subtitle{TextStyles::caption2(), 1024};
};

// One page's row of the page list: icon, title, live subtitle and sparkline, or the collapsed tile with
// its badge. A sample marks it stale; it composes its figures once and repaints only when they changed.
class SidebarNavRow final : public HoverButton {
    Q_OBJECT

public:
    SidebarNavRow(TelemetryStore& store, NavSection section, SidebarRowTexts& texts, QWidget* parent = nullptr);

    NavSection section() const { return section_; }
    bool isSelected() const;
    // The help text: the title, " — " and the live subtitle.
    QString helpText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF labelRect() const;
    // Where the expanded row draws each of its parts, with or without a sparkline.
    struct Parts {
        QRectF icon;
        QRectF spark;
        QRectF title;
        QRectF subtitle;
    };
    Parts parts(bool withSpark) const;

    // The store changed something the row may show: compose it again before it is next drawn.
    void markStale() { stale_ = true; }
    // Composes a stale row and schedules its repaint when what it shows changed.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    // What the row shows, in the form it has now.
    struct Shown {
        QString title;
        QString subtitle;
        std::optional<std::string> badge;
        std::vector<double> spark;
        bool selected = false;
        bool collapsed = false;
        bool operator==(const Shown&) const = default;
    };
    Shown compose() const;
    // Composes when stale; true when what is shown changed.
    bool recompose();

    TelemetryStore& store_;
    NavSection section_;
    SidebarRowTexts& texts_;
    CachedSurface background_;
    Shown shown_;
    bool stale_ = true;
};

// The sidebar's page list: a row per primary page; a click shows that page. The signals of one sample
// give one refresh, in which only the rows whose figures changed repaint; nothing is laid out again, and
// a hidden list does nothing until it is shown.
class SidebarNavList final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarNavList(TelemetryStore& store, QWidget* parent = nullptr);

    const std::vector<SidebarNavRow*>& rows() const { return rows_; }
    SidebarNavRow* row(NavSection section) const;

private:
    void applyCollapsed();

    TelemetryStore& store_;
    std::unique_ptr<SidebarRowTexts> texts_;
    std::vector<SidebarNavRow*> rows_;
    PageRefresh* refresh_ = nullptr;
};

}
