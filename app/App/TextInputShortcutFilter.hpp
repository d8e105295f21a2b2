#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace orvantis
{

// Lets a focused text input keep its editing keys: without it Ctrl+Backspace typed into a search field
// would run End Task on the selected process, and Ctrl+K would open the host sheet instead of cutting
// to the end of the line. Installed on the application.
class TextInputShortcutFilter final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the key belongs to a text input while `widget` has the focus.
    static bool isEditingKeyFor(const QWidget* widget, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}
