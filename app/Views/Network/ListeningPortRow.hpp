#pragma once

#include "app/Views/Network/NetworkPageModel.hpp"

#include <QPixmap>
#include <QWidget>

#include <string>

class QAbstractButton;

namespace orvantis {

class GlassButton;
class ProminentGlassButton;

// The column widths the header and every row share; the process column takes what is left.
namespace PortColumns {
inline constexpr int port = 72;
inline constexpr int protocol = 58;
inline constexpr int bindAddress = 118;
inline constexpr int pid = 64;
inline constexpr int actions = 304;
inline constexpr int spacing = 10;
inline constexpr int paddingX = 10;
}

// One listening socket: port, protocol, bind address, the owner with its icon and container badge, the
// pid and the action buttons. The row paints its cells; its buttons are made once it first comes into
// view, so a long table scrolled out of sight costs one widget a row. A new sample only changes texts.
// Buttons and the context menu report through the signals.
class ListeningPortRow : public QWidget {
    Q_OBJECT
public:
    explicit ListeningPortRow(QWidget* parent = nullptr);

    // True when something shown changed.
    bool setEntry(const ListeningPortEntry& entry, const NetworkPageModel::PortRow& row, ResolvedLanguage language);
    const ListeningPortEntry& entry() const { return entry_; }
    const NetworkPageModel::PortRow& row() const { return row_; }
    // The case-folded name and bind address the search tests.
    const std::string& foldedName() const { return foldedName_; }
    const std::string& foldedBind() const { return foldedBind_; }

    // The buttons (made on first use).
    QAbstractButton* browserButton();
    QAbstractButton* curlButton();
    QAbstractButton* processButton();
    QAbstractButton* endButton();
    QAbstractButton* forceButton();
    bool hasButtons() const { return force_ != nullptr; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void actionRequested(NetworkPageModel::PortAction action, const ListeningPortEntry& entry);
    void contextMenuRequested(const ListeningPortEntry& entry, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void placeButtons();
    void ensureButtons();
    void applyButtonTexts();

    ListeningPortEntry entry_;
    NetworkPageModel::PortRow row_;
    ResolvedLanguage language_ = ResolvedLanguage::en;
    std::string foldedName_;
    std::string foldedBind_;
    QPixmap icon_;
    GlassButton* browser_ = nullptr;
    GlassButton* curl_ = nullptr;
    GlassButton* process_ = nullptr;
    GlassButton* end_ = nullptr;
    ProminentGlassButton* force_ = nullptr;
};

}
