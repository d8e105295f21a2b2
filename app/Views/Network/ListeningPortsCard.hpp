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
class ListeningPortRows;
class ToneLabel;
class PortTableHeader;

// The listening ports card: protocol filter, search, and a table row per socket kept by its id (made once
// it comes into view). Filter and search only move and hide rows; a sample only changes texts and drops
// rows of sockets that went, so the search field's focus, an open menu and a hover survive it. Kill
// requests go to the page, which confirms them.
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
    // The shown rows, in order; makes those not yet made (tests).
    std::vector<ListeningPortRow*> shownRows();
    std::size_t shownCount() const;
    ListeningPortRows* rowsView() const { return rows_; }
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
    ListeningPortRows* rows_ = nullptr;
    ToneLabel* empty_ = nullptr;
    // The store's entries as last applied, one per id, with their case-folded name and bind address.
    std::vector<ListeningPortEntry> entries_;
    std::vector<std::pair<std::string, std::string>> folded_;
    QPointer<QMenu> menu_;
    ResolvedLanguage language_ = ResolvedLanguage::en;
    bool refreshed_ = false;
    std::vector<ContainerInfo> containers_;
};

}
