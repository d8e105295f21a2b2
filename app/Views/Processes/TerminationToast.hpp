#pragma once

#include "app/State/TelemetryStore.hpp"

#include <QColor>
#include <QWidget>

class QLabel;

namespace orvantis {

class ProcessPageButton;

// The store's latest action outcome: green with a check for a success, amber with a warning sign
// otherwise; a force quit offer when an ordinary termination left the process running; a close button.
class TerminationToast : public QWidget {
    Q_OBJECT
public:
    explicit TerminationToast(TelemetryStore& store, QWidget* parent = nullptr);

    void setBanner(const TelemetryStore::TerminationBanner& banner);
    QColor accent() const { return accent_; }
    QString symbol() const { return symbol_; }
    QLabel* messageLabel() const { return message_; }
    ProcessPageButton* forceButton() const { return force_; }
    ProcessPageButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMessage();

    TelemetryStore& store_;
    std::optional<ProcessEntry> retry_;
    QString text_;
    QColor accent_;
    QString symbol_;
    QWidget* icon_ = nullptr;
    QLabel* message_ = nullptr;
    ProcessPageButton* force_ = nullptr;
    ProcessPageButton* close_ = nullptr;
};

}
