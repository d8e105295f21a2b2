#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QToolButton;

namespace orvantis {

// A symbol and one line of text, painted; the text is elided to the width it gets.
class SymbolTextLabel final : public QWidget {
public:
    SymbolTextLabel(QString symbol, QFont font, QWidget* parent = nullptr);
    void setContent(const QString& text, const QColor& textColor, const QColor& symbolColor);
    void setSymbol(const QString& symbol);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QFont font_;
    QString text_;
    QColor textColor_;
    QColor symbolColor_;
};

// One of the five busiest processes: a jump area (icon, name, CPU), a freeze or resume button when
// one applies and the terminate button. A fixed widget that is filled in place each sample.
class TopProcessRow final : public QWidget {
    Q_OBJECT

public:
    enum class State { resume, freeze, none };

    explicit TopProcessRow(QWidget* parent = nullptr);
    void setContent(const ProcessEntry& entry, double cpu, const QString& cpuText, State state,
        const QString& stateToolTip, const QString& terminateToolTip);
    const ProcessEntry& entry() const { return entry_; }
    QWidget* jumpArea() const { return jumpArea_; }
    QToolButton* stateButton() const { return stateButton_; }
    QToolButton* terminateButton() const { return terminateButton_; }
    State state() const { return state_; }
    QString nameText() const;
    QString cpuText() const;

signals:
    void jumpRequested(std::int32_t pid);
    void stateRequested(const ProcessEntry& entry, State state);
    void terminateRequested(const ProcessEntry& entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProcessEntry entry_;
    QPixmap icon_;
    State state_ = State::none;
    QWidget* jumpArea_ = nullptr;
    QToolButton* stateButton_ = nullptr;
    QToolButton* terminateButton_ = nullptr;
};

// One listening port: ":port", the process name, "PID n" and Kill.
class PortRow final : public QWidget {
    Q_OBJECT

public:
    explicit PortRow(QWidget* parent = nullptr);
    void setContent(const ListeningPortEntry& entry, const QString& killText);
    const ListeningPortEntry& entry() const { return entry_; }
    QToolButton* killButton() const { return killButton_; }
    QString nameText() const;
    QString portText() const;

signals:
    void killRequested(const ListeningPortEntry& entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ListeningPortEntry entry_;
    QWidget* texts_ = nullptr;
    QToolButton* killButton_ = nullptr;
};

// Paints the faint rounded background of the dashboard's rows and tiles.
void paintRowBackground(QWidget& widget, double radius, double opacity);

}
