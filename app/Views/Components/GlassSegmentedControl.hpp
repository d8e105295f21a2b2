#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace orvantis {

// The capsule segmented picker. Segments are given as labels with optional icon names (empty for
// none). A click on any segment, the selected one included, selects it and emits segmentClicked.
class GlassSegmentedControl : public QWidget {
    Q_OBJECT
public:
    GlassSegmentedControl(QStringList labels, QStringList iconNames, QColor accent, QWidget* parent = nullptr);

    // New texts for the same segments (a language change); the selection stays.
    void setLabels(QStringList labels);
    const QStringList& labels() const { return labels_; }
    void setAccent(const QColor& accent);
    // The owner's write: a selection outside the segments highlights none. Does not emit.
    void setSelectedIndex(std::optional<int> index);
    std::optional<int> selectedIndex() const { return selected_; }
    int count() const { return static_cast<int>(labels_.size()); }
    // A segment's capsule, which takes clicks over its whole area.
    QRectF segmentRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void segmentClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hasIcon(int index) const;
    double segmentWidth(int index) const;
    double segmentHeight() const;
    int segmentAt(const QPointF& point) const;

    QStringList labels_;
    QStringList iconNames_;
    QColor accent_;
    std::optional<int> selected_;
    int pressedSegment_ = -1;
    QRectF highlight_;
    QVariantAnimation* animation_ = nullptr;
};

}
