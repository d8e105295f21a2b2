#pragma once

#include "app/Views/ChromeTexts.hpp"

#include <QWidget>

class QLabel;
class QPushButton;

namespace orvantis {

class TelemetryStore;
class BusySpinner;

// The strip above the page while a saved SSH host is connecting, reconnecting or has failed; hidden
// (taking no space) otherwise. Its buttons call the store.
class RemoteConnectionStatusBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxMessageLines = 3;

    explicit RemoteConnectionStatusBanner(TelemetryStore& store, QWidget* parent = nullptr);

    BannerTexts::Form form() const { return texts_.form; }
    QLabel* textLabel() const { return text_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* configureButton() const { return configure_; }
    QPushButton* localButton() const { return local_; }
    // The whole message, as Copy puts it on the clipboard.
    QString fullMessage() const;
    void copyMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshLanguage();
    void layoutMessage();

    TelemetryStore& store_;
    BannerTexts texts_;
    bool applied_ = false;
    BusySpinner* spinner_ = nullptr;
    QWidget* symbol_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* configure_ = nullptr;
    QPushButton* local_ = nullptr;
};

// The message cut to `lines` lines of `width` pixels, the last ending in "…" when cut.
QString elideToLines(const QString& text, const QFont& font, double width, int lines);

}
