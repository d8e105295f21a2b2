#pragma once

#include <QDialog>

class QLabel;

namespace orvantis
{

class TelemetryStore;

// The About panel: the program's name, version with build number, the credits and the rights line in
// the interface language. One non-modal panel, reused and raised by each About command.
class AboutPanel final : public QDialog
{
    Q_OBJECT

public:
    explicit AboutPanel(TelemetryStore& store, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QLabel* creditsLabel() const { return credits_; }
    QLabel* rightsLabel() const { return rights_; }

    // Shows the panel, or brings the one already shown forward.
    void present();

private:
    void refreshTexts();

    TelemetryStore& store_;
    QLabel* version_ = nullptr;
    QLabel* credits_ = nullptr;
    QLabel* rights_ = nullptr;
};

}
