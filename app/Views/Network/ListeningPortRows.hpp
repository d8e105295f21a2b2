#pragma once

#include "app/Views/Network/NetworkPageModel.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvantis {

class ListeningPortRow;

// The rows of the port table, stacked 2 apart inside a 6 inset. A row is made when its place first comes
// into view and is kept by the socket's id until the socket goes; filtering only moves and hides the
// rows made so far, so a long list and a search over it stay cheap.
class ListeningPortRows : public QWidget {
    Q_OBJECT
public:
    // Makes the row of a socket the first time it is needed.
    using RowFactory = std::function<ListeningPortRow*(QWidget* parent)>;
    // Gives a new row its entry's texts.
    using RowUpdater = std::function<void(ListeningPortRow* row, const ListeningPortEntry& entry)>;

    ListeningPortRows(RowFactory factory, RowUpdater updater, QWidget* parent = nullptr);

    // The shown entries, in order (the owner keeps them alive until the next call).
    void setShown(std::vector<const ListeningPortEntry*> shown);
    // Drops the rows of sockets that are gone.
    void retain(const std::unordered_map<std::string, const ListeningPortEntry*>& live);
    std::size_t shownCount() const { return shown_.size(); }
    // The row at a shown position, made if need be.
    ListeningPortRow* rowAt(std::size_t index);
    ListeningPortRow* madeRow(const std::string& id) const;
    std::size_t madeCount() const { return rows_.size(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QRect slot(std::size_t index) const;
    bool needsRowsIn(const QRect& area) const;

    RowFactory factory_;
    RowUpdater updater_;
    std::vector<const ListeningPortEntry*> shown_;
    std::unordered_map<std::string, ListeningPortRow*> rows_;
    bool placeScheduled_ = false;
    int rowHeight_ = 0;
};

}
