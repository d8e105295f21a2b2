#pragma once

#include "app/Views/Overview/OverviewModel.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"

#include <QAbstractButton>
#include <QPixmap>

#include <vector>

namespace orvantis {

class TelemetryStore;
class HeatMapMetricBadge;

// One process of a top list: icon, name, pid and user, and its figure as a heat badge. A click shows
// the process in the process table.
class OverviewProcessRow : public QAbstractButton {
    Q_OBJECT
public:
    OverviewProcessRow(OverviewModel::TopMode mode, QWidget* parent);

    void setProcess(const ProcessEntry& entry, const OverviewModel::Badge& badge);
    std::int32_t pid() const { return pid_; }
    QString name() const { return name_; }
    QString detail() const { return detail_; }
    HeatMapMetricBadge* badge() const { return badge_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::int32_t pid_ = 0;
    QString name_;
    QString detail_;
    QString iconKey_;
    QPixmap icon_;
    HeatMapMetricBadge* badge_ = nullptr;
    int badgeWidth_ = 82;
};

// "Highest CPU Usage" or "Highest Memory Usage": up to six reused rows.
class OverviewTopProcessCard : public GlassSectionCard {
    Q_OBJECT
public:
    OverviewTopProcessCard(TelemetryStore& store, OverviewModel::TopMode mode, QWidget* parent = nullptr);

    void refresh();
    std::vector<OverviewProcessRow*> rows() const;

private:
    TelemetryStore& store_;
    OverviewModel::TopMode mode_;
    std::vector<OverviewProcessRow*> rows_;
};

}
