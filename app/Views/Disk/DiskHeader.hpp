#pragma once

#include <QWidget>

namespace orvantis {

class TelemetryStore;
class CapsuleBadge;
class PageTitleBlock;
class RatePairBlock;

// The disk page's title with its health and temperature badges, the drive's product line, and the
// read and write rates with their operation counts.
class DiskHeader : public QWidget {
    Q_OBJECT
public:
    explicit DiskHeader(QWidget* parent = nullptr);

    void refresh(const TelemetryStore& store);
    PageTitleBlock* titleBlock() const { return title_; }
    // Hidden when there is nothing to show.
    CapsuleBadge* healthBadge() const { return health_; }
    CapsuleBadge* temperatureBadge() const { return temperature_; }
    RatePairBlock* rates() const { return rates_; }

private:
    PageTitleBlock* title_ = nullptr;
    CapsuleBadge* health_ = nullptr;
    CapsuleBadge* temperature_ = nullptr;
    RatePairBlock* rates_ = nullptr;
};

}
