#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Network/NetworkPageModel.hpp"

#include <QPointer>

#include <string>
#include <unordered_map>
#include <vector>

class QLineEdit;
#include <QMenu>
class QVBoxLayout;

namespace orvantis {

class TelemetryStore;
class GlassButton;
class GlassSegmentedControl;
class ListeningPortRow;
class ToneLabel;
class PortTableHeader;

// The listening ports card: protocol filter, search, and a table row per socket kept by its id. Filter
// and search only hide and show rows; a sample only changes texts, adds rows that appeared and removes
// rows that went, so the search field's focus, an open menu and a hover survive it. Kill requests go to
// the page, which confirms them.
class ListeningPortsCard : public GlassSectionCard {
    Q_OBJECT
public:
    ListeningPortsCard(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    NetworkPageModel::PortProtocolFilter protocolFilter() const { return filter_; }
    void setProtocolFilter(NetworkPageModel::PortProtocolFilter filter);
    QLineEdit* searchField() const { return search_; }
    GlassSegmentedControl* filterPicker() const { return picker_; }
    GlassButton* refreshButton() const { return refreshButton_; }
    // The shown rows, in order.
    std::vector<ListeningPortRow*> shownRows() const;
    ListeningPortRow* row(const std::string& id) const;
    bool showsEmptyText() const;
    QMenu* openMenu() const { return menu_; }

signals:
    void killRequested(const ListeningPortEntry& entry, bool force);

private:
    void applyFilter();
    void perform(NetworkPageModel::PortAction action, const ListeningPortEntry& entry);
    void showMenu(const ListeningPortEntry& entry, const QPoint& globalPosition);

    TelemetryStore& store_;
    NetworkPageModel::PortProtocolFilter filter_ = NetworkPageModel::PortProtocolFilter::all;
    GlassSegmentedControl* picker_ = nullptr;
    GlassButton* refreshButton_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* table_ = nullptr;
    PortTableHeader* tableHeader_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    ToneLabel* empty_ = nullptr;
    std::unordered_map<std::string, ListeningPortRow*> rows_;
    std::vector<ListeningPortRow*> order_;
    QPointer<QMenu> menu_;
    ResolvedLanguage language_ = ResolvedLanguage::en;
};

}
