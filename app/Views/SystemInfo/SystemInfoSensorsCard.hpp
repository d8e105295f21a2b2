#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <map>
#include <string>
#include <vector>

namespace orvantis {

class TelemetryStore;
class SpecTileGrid;
class CapsuleChip;
class PlainDivider;

// One fan: its title and speed, and a bar filled to its speed percentage.
class FanTile : public QWidget {
    Q_OBJECT
public:
    explicit FanTile(QWidget* parent = nullptr);
    void setFan(const FanReading& fan, ResolvedLanguage language);
    const QString& title() const { return title_; }
    const QString& speed() const { return speed_; }
    QRectF barRect() const;
    double barFillWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString speed_;
    double percent_ = 0;
};

// One temperature sensor, coloured by its heat band.
class SensorTile : public QWidget {
    Q_OBJECT
public:
    explicit SensorTile(QWidget* parent = nullptr);
    void setReading(const TemperatureSensorReading& reading, ResolvedLanguage language);
    const QString& category() const { return category_; }
    const QString& label() const { return label_; }
    const QString& temperature() const { return temperature_; }
    QColor colour() const;
    // Where the temperature is drawn (for probes).
    QRectF temperatureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString category_;
    QString label_;
    QString temperature_;
    double celsius_ = 0;
};

// Sensor tiles in as many columns of 155 to 220 as fit, 8 apart, centred.
class SensorFlow : public QWidget {
    Q_OBJECT
public:
    explicit SensorFlow(QWidget* parent = nullptr);
    // Tiles are kept by sensor id: made or deleted only when an id comes or goes.
    void setReadings(const std::vector<TemperatureSensorReading>& readings, ResolvedLanguage language);
    const std::vector<SensorTile*>& tiles() const { return ordered_; }
    int columnCount() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();
    int columnsFor(int width) const;

    std::map<std::string, SensorTile*> byId_;
    std::vector<SensorTile*> ordered_;
};

// Temperatures and cooling: this machine's thermal state, the summary temperatures, one tile per fan and
// up to 24 sensors.
class SensorsFansCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit SensorsFansCard(QWidget* parent = nullptr);
    void refresh(const TelemetryStore& store);
    CapsuleChip* stateChip() const { return chip_; }
    SpecTileGrid* summaryGrid() const { return summary_; }
    const std::vector<FanTile*>& fanTiles() const { return fanOrder_; }
    SensorFlow* sensorFlow() const { return sensors_; }
    bool fansShown() const;
    bool sensorsShown() const;

private:
    void setFans(const std::vector<FanReading>& fans, ResolvedLanguage language);

    CapsuleChip* chip_ = nullptr;
    SpecTileGrid* summary_ = nullptr;
    PlainDivider* fanDivider_ = nullptr;
    QWidget* fanRow_ = nullptr;
    std::map<int, FanTile*> fansById_;
    std::vector<FanTile*> fanOrder_;
    PlainDivider* sensorDivider_ = nullptr;
    SensorFlow* sensors_ = nullptr;
};

}
