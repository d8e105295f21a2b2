#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Updates/UpdateModels.hpp"

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace orvantis
{

class BusySpinner;
class GlassButton;
class TelemetryStore;

// The update sheet: the header with the check button, one status block for the store's update state,
// and the footer with the automatic-check box and "Close" (Escape). 500 wide, as tall as its content.
// It keeps no state of its own; closing it cancels nothing the store runs.
class UpdateSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;
    // The notes, and a failure message taller than this, scroll within it.
    static constexpr int cappedTextHeight = 110;

    explicit UpdateSheet(TelemetryStore& store, QWidget* parent = nullptr);
    ~UpdateSheet() override;

    GlassButton* checkButton() const { return checkButton_; }
    BusySpinner* headerSpinner() const { return headerSpinner_; }
    QWidget* statusBlock() const { return status_; }
    QCheckBox* autoCheckBox() const { return autoCheck_; }
    GlassButton* closeButton() const { return close_; }
    // How many times the status block was built anew (progress updates in place).
    int statusBuilds() const { return statusBuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What decides the status block's content; progress is updated in place.
    struct BlockKey {
        std::size_t stateCase = 0;
        std::optional<AvailableUpdate> update;
        std::string detail;
        bool hasOffer = false;
        ResolvedLanguage language = ResolvedLanguage::en;
        bool operator==(const BlockKey&) const = default;
    };

    void buildHeader(QVBoxLayout* layout);
    void buildFooter(QVBoxLayout* layout);
    void refresh();
    void refreshHeader();
    void rebuildStatus();
    void updateProgressInPlace();
    void fitHeight();
    BlockKey currentKey() const;
    QWidget* statusContent();
    QWidget* infoCard(const QString& icon, const QColor& color, const QString& title, const QString& subtitle,
        bool capSubtitle);
    QWidget* withButtons(QWidget* card, QWidget* first, QWidget* second);
    QWidget* neutralCard(QWidget* content);
    QWidget* spinnerRow(const QString& title, const QString& subtitle);
    QWidget* downloadColumn(const UpdateStates::Downloading& state);
    QWidget* availableCard(const AvailableUpdate& update);
    QString text(std::string_view polish, std::string_view english) const;

    TelemetryStore& store_;
    std::optional<BlockKey> shownKey_;
    int statusBuilds_ = 0;

    QLabel* title_ = nullptr;
    QLabel* versionLine_ = nullptr;
    GlassButton* checkButton_ = nullptr;
    BusySpinner* headerSpinner_ = nullptr;
    QVBoxLayout* statusHost_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* percent_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* bytes_ = nullptr;
    QCheckBox* autoCheck_ = nullptr;
    GlassButton* close_ = nullptr;
};

}
