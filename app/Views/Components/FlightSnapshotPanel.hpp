#pragma once

#include "app/Design/CachedSurface.hpp"
#include "core/Models/FlightFrame.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <array>
#include <optional>

namespace orvantis {

class TelemetryStore;
class FlightProcessChip;
class GlassButton;

// The 76 px strip under every time-travel chart: whether the frame is live, previewed or pinned, its
// time, a summary line and the first five processes of the metric as chips. A chip of a process that is
// still running (its pid is in the store's process list) jumps to it in the process table; one of an
// ended process is disabled. The owner keeps all state: it passes what to show with setContent and
// hears the unpin button and the pointer entering and leaving.
class FlightSnapshotPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelHeight = 76;
    static constexpr std::size_t chipCount = FlightFrame::maxTopEntries;

    struct Content {
        std::optional<FlightFrame> frame;
        FlightMetricKind metric = FlightMetricKind::cpu;
        QColor accent;
        bool isPinned = false;
        bool isLiveDefault = true;
    };

    FlightSnapshotPanel(TelemetryStore& store, QWidget* parent = nullptr);

    // Also re-reads which processes are alive and the language.
    void setContent(Content content);
    const Content& content() const { return content_; }
    QString headerText() const;
    QString summaryText() const;
    // The visible chips, in list order.
    std::vector<QAbstractButton*> chips() const;
    QAbstractButton* unpinButton() const;
    QSize sizeHint() const override;

signals:
    void unpinRequested();
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutChildren();
    QRectF headerRect() const;

    TelemetryStore& store_;
    Content content_;
    std::array<FlightProcessChip*, chipCount> chips_{};
    GlassButton* unpin_ = nullptr;
    int shownChips_ = 0;
    CachedSurface chrome_;
};

// One process of a snapshot: name, an "exit" badge once it has ended, and its value.
class FlightProcessChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit FlightProcessChip(QWidget* parent);

    void setProcess(QString name, QString value, bool alive, QColor accent, QString exitedBadge);
    std::int32_t pid = 0;
    bool isAlive() const { return alive_; }
    QString name() const { return name_; }
    QString valueText() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QString value_;
    QString exitedBadge_;
    QColor accent_;
    bool alive_ = false;
};


}
