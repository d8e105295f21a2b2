#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QScrollArea;

namespace orvantis {

class TelemetryStore;
class SparklineCanvas;
class ProcessPageButton;
class InspectorDetails;
class InspectorActions;
class DeveloperContextSection;
namespace InspectorParts {
class ElidedLabel;
}

// The side panel that shows one process: header, live CPU, memory and disk cards, details, related
// processes, developer context and actions. One persistent widget fed the latest entry each sample;
// a new pid resets the context section and asks the store for that process's context.
class ProcessInspectorView : public QWidget {
    Q_OBJECT
public:
    using TerminateRequest = std::function<void(bool force, bool group)>;
    static constexpr int panelWidth = 330;

    ProcessInspectorView(TelemetryStore& store, TerminateRequest onRequestTerminate, std::function<void()> onClose,
                         QWidget* parent = nullptr);

    void setEntry(const ProcessEntry& entry);
    const ProcessEntry& entry() const { return entry_; }

    QString nameText() const;
    QString subtitleText() const;
    ProcessPageButton* closeButton() const { return close_; }
    // Live metric cards: 0 CPU, 1 memory, 2 disk.
    QString metricValue(std::size_t card) const;
    SparklineCanvas* sparkline(std::size_t card) const;
    InspectorDetails* details() const { return details_; }
    InspectorActions* actions() const { return actions_; }
    DeveloperContextSection* contextSection() const { return context_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct MetricCard {
        QLabel* title = nullptr;
        QLabel* value = nullptr;
        SparklineCanvas* sparkline = nullptr;
    };

    TelemetryStore& store_;
    std::function<void()> onClose_;
    ProcessEntry entry_;
    bool hasEntry_ = false;
    QLabel* icon_ = nullptr;
    QString iconPath_;
    InspectorParts::ElidedLabel* name_ = nullptr;
    QLabel* subtitle_ = nullptr;
    ProcessPageButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::array<MetricCard, 3> cards_{};
    InspectorDetails* details_ = nullptr;
    DeveloperContextSection* context_ = nullptr;
    InspectorActions* actions_ = nullptr;
};

}
