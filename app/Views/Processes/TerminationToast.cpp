/*
 * Shows the outcome of an action as a single row and turns its two buttons into calls on the
 * store. setBanner copies what it needs from the banner into members, and the icon and the
 * background read them when they paint, so a new banner needs just new members and a repaint. The
 * buttons don't hide the toast themselves: they change the store, and the toast's owner decides
 * whether it stays.
 */
#include "app/Views/Processes/TerminationToast.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Processes/InspectorParts.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/ProcessPageTexts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace orvantis {

namespace {

class SymbolIcon final : public QWidget {
public:
    explicit SymbolIcon(TerminationToast& toast)
        : QWidget(&toast)
        , toast_(toast)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(rect()), toast_.symbol(), toast_.accent(), 15);
    }

private:
    TerminationToast& toast_;
};


}

TerminationToast::TerminationToast(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("terminationToast"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    icon_ = new SymbolIcon(*this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    message_ = new QLabel(this);
    // Left to itself, QLabel guesses whether a text is rich text, and a message holding something
    // like <b> would be shown as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(TextStyles::subheadline(QFont::Medium));
    // The text's own width doesn't count in the layout, so a long message can't push the buttons
    // out; the label gets what they leave.
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(message_, 1);
    force_ = new ProcessPageButton(ProcessPageButton::Style::prominent, QStringLiteral("exclamationmark.octagon.fill"),
                                   TextStyles::caption(QFont::DemiBold), this);
    force_->setStyle(ProcessPageButton::Style::prominent, Theme::criticalCoral());
    row->addWidget(force_);
    close_ = new ProcessPageButton(ProcessPageButton::Style::plain, QStringLiteral("xmark"), TextStyles::caption(QFont::Bold),
                                   this);
    row->addWidget(close_);
    // Reads retry_ at the click, so it acts on the entry of the banner shown then.
    connect(force_, &QAbstractButton::clicked, this, [this] {
        if (retry_)
            store_.terminateProcess(*retry_, true);
    });
    connect(close_, &QAbstractButton::clicked, this, [this] { store_.setTerminationBanner(std::nullopt); });
}

void TerminationToast::setBanner(const TelemetryStore::TerminationBanner& banner)
{
    accent_ = banner.isSuccess ? Theme::liveGreen() : Theme::warningAmber();
    symbol_ = banner.isSuccess ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
    text_ = ProcessPageTexts::visible(banner.message);
    retry_ = banner.retryForceEntry;
    force_->setVisible(retry_.has_value());
    force_->setLabel(qText(store_.text("Wymuś (SIGKILL)", "Force Quit (SIGKILL)")));
    close_->setAccessibleName(qText(store_.text("Zamknij", "Close")));
    // The label may show a shortened text; a screen reader gets it whole.
    message_->setAccessibleName(text_);
    showMessage();
    // Repaints the icon too, as it is a child inside the repainted area.
    update();
}

// Starts from the full text_, not from what the label shows, so widening brings back words cut
// earlier.
void TerminationToast::showMessage()
{
    message_->setText(InspectorParts::clampLines(text_, message_->font(), message_->width(), 2));
}

void TerminationToast::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showMessage();
}

void TerminationToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glass::paintGlass(painter, Glass::roundedRect(QRectF(rect()), 14), accent_, 0.16);
}

}
