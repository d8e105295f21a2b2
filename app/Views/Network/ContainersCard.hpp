#pragma once

#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"
#include "core/Models/ContainerInfo.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace orvantis {

class TelemetryStore;
class GlassButton;

// One running container: state dot, name with its runtime, image and status, published ports, and
// the restart and stop buttons.
class ContainerRowView : public FilledPlate {
    Q_OBJECT
public:
    explicit ContainerRowView(QWidget* parent);
    void setContainer(const ContainerInfo& container);
    const ContainerInfo& container() const { return container_; }
    StateDot* dot() const { return dot_; }
    CapsuleBadge* runtimeBadge() const { return runtime_; }
    QString detailText() const;
    QString portsText() const;
    GlassButton* restartButton() const { return restart_; }
    ProminentGlassButton* stopButton() const { return stop_; }

signals:
    void controlRequested(const ContainerInfo& container, const std::string& action);

private:
    ContainerInfo container_;
    StateDot* dot_ = nullptr;
    ToneLabel* name_ = nullptr;
    CapsuleBadge* runtime_ = nullptr;
    ToneLabel* detail_ = nullptr;
    ToneLabel* ports_ = nullptr;
    GlassButton* restart_ = nullptr;
    ProminentGlassButton* stop_ = nullptr;
};

// The running containers of the shown host, kept by container id, with a refresh button.
class ContainersCard : public GlassSectionCard {
    Q_OBJECT
public:
    ContainersCard(TelemetryStore& store, QWidget* parent = nullptr);
    void refresh();
    std::vector<ContainerRowView*> rows() const { return order_; }
    GlassButton* refreshButton() const { return refreshButton_; }

private:
    TelemetryStore& store_;
    GlassButton* refreshButton_ = nullptr;
    std::unordered_map<std::string, ContainerRowView*> rows_;
    std::vector<ContainerRowView*> order_;
};

}
