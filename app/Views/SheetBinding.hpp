#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

namespace orvantis {

// Makes the dialog of a sheet over `window`.
using SheetFactory = std::function<QDialog*(QWidget* window)>;

// A store flag bound both ways to a window-modal dialog: setting the flag opens a dialog made by the
// factory, closing the dialog by any means writes false, and clearing the flag closes it. Without a
// factory the flag is written back false, so it never claims a sheet that is not shown.
class SheetBinding final : public QObject {
    Q_OBJECT

public:
    SheetBinding(QWidget* window, std::function<bool()> isPresented, std::function<void(bool)> setPresented);

    void setFactory(SheetFactory factory);
    bool hasFactory() const { return static_cast<bool>(factory_); }
    // The open dialog; none while the sheet is closed.
    QDialog* sheet() const { return sheet_; }

    // Follows the flag; connected to its change signal.
    void sync();

private:
    QWidget* window_;
    std::function<bool()> isPresented_;
    std::function<void(bool)> setPresented_;
    SheetFactory factory_;
    QPointer<QDialog> sheet_;
};

}
