/*
 * Intercepts ShortcutOverride, the event Qt sends to the focused widget before it matches a key
 * against shortcuts. eventFilter() picks out that event, and isEditingKeyFor() decides in two
 * steps: whether the widget takes typed text, then whether the key edits it. No state is kept
 * between events, and whatever is not claimed goes on to normal handling.
 */
#include "app/App/TextInputShortcutFilter.hpp"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <array>

namespace orvantis
{

namespace
{

// A null widget fails every cast and gives false. Line edits and spin boxes count even when
// read-only, while combo boxes must be editable and the two text areas writable.
bool isTextInput(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
        return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return false;
}

// The standard keys of editing text; Quit, Close, Find and the other program keys stay with the program.
constexpr std::array editingKeys {
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::DeleteCompleteLine,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
};

}

bool TextInputShortcutFilter::isEditingKeyFor(const QWidget* widget, const QKeyEvent& event)
{
    if (!isTextInput(widget)) {
        return false;
    }
    // Backspace and Delete with any modifiers edit the text, and so does Ctrl+K (cut to the end of line).
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) {
        return true;
    }
    // The keypad flag is dropped so that it cannot spoil the exact comparison with Ctrl;
    // Ctrl+Shift+K does not match here.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_K && modifiers == Qt::ControlModifier) {
        return true;
    }
    for (const QKeySequence::StandardKey key : editingKeys) {
        // matches() asks for the platform's own bindings, so one entry can cover several key
        // combinations.
        if (event.matches(key)) {
            return true;
        }
    }
    return false;
}

bool TextInputShortcutFilter::eventFilter(QObject* watched, QEvent* event)
{
    // An application-wide filter also sees objects that are not widgets, so the type test must
    // precede the cast to QWidget below.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (isEditingKeyFor(static_cast<QWidget*>(watched), *keyEvent)) {
            // Accepted, the key goes to the input as a key press instead of to a shortcut.
            keyEvent->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}
