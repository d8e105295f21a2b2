#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orvantis {

class TelemetryStore;
class GlassSegmentedControl;
class CapsuleButton;

// The filter bar above the process table: the search field and the category choice, then the display
// mode, expand or collapse all, the subtree sum and the row count. It keeps no state: every control
// shows a store member and writes it back, and the store rebuilds the rows at once.
class ProcessFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit ProcessFilterBar(TelemetryStore& store, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QToolButton* clearButton() const { return clear_; }
    GlassSegmentedControl* categoryControl() const { return category_; }
    GlassSegmentedControl* modeControl() const { return mode_; }
    CapsuleButton* expandButton() const { return expand_; }
    CapsuleButton* subtreeSumButton() const { return subtreeSum_; }
    QLabel* rowCountLabel() const { return rowCount_; }

    // Takes every control's value from the store.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTexts();

    TelemetryStore& store_;
    QWidget* searchCapsule_ = nullptr;
    QLabel* magnifier_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    GlassSegmentedControl* category_ = nullptr;
    GlassSegmentedControl* mode_ = nullptr;
    CapsuleButton* expand_ = nullptr;
    CapsuleButton* subtreeSum_ = nullptr;
    QLabel* rowCount_ = nullptr;
};

}
