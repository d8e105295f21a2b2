#pragma once

#include "app/Views/Components/HoverButton.hpp"

#include <QAbstractButton>

class QMenu;

namespace orvantis {

class TelemetryStore;

// The sidebar's top block: which machine the window shows (this computer or a saved SSH host) and the
// state of its connection; a click opens the menu that switches the machine or opens the host sheet.
// Its texts are composed when it paints, so a sample only schedules a repaint.
class SidebarNodeSelector final : public HoverButton {
    Q_OBJECT

public:
    explicit SidebarNodeSelector(TelemetryStore& store, QWidget* parent = nullptr);

    QMenu* menu() const { return menu_; }
    // The menu's entries, as they are made when it opens.
    void rebuildMenu();
    bool isRemote() const;
    QString nameText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void refreshTexts();
    void openMenu();

    TelemetryStore& store_;
    QMenu* menu_ = nullptr;
};

}
