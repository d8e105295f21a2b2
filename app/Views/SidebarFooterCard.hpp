#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace orvantis {

class TelemetryStore;

// The sidebar's bottom block: memory load, cores and uptime of the shown machine, the offered update,
// and the maker mark that leads to the hardware page; collapsed, a tile with the pressure dot and the
// core count. Figures are composed when it paints.
class SidebarFooterCard final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarFooterCard(TelemetryStore& store, QWidget* parent = nullptr);

    // Whether the window can show the update sheet; the update row waits for it.
    void setUpdateSheetAvailable(std::function<bool()> available);
    QAbstractButton* updateButton() const { return update_; }
    QAbstractButton* makerMark() const { return maker_; }
    QWidget* figures() const { return figures_; }

private:
    void refresh();

    TelemetryStore& store_;
    std::function<bool()> updateSheetAvailable_;
    QWidget* card_ = nullptr;
    QWidget* figures_ = nullptr;
    QAbstractButton* update_ = nullptr;
    QAbstractButton* maker_ = nullptr;
};

}
