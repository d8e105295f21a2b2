/*
 * Shows the store's connection state as a tinted strip with a progress or failure form. The
 * store's signals lead to refresh, which turns the state into texts, compares them with the last
 * ones and sets up the child widgets only when something differs. A failure message is cut to fit
 * the label, again after each resize, always from the full text kept in texts_. The buttons only
 * call the store, so the strip itself changes when the store signals back.
 */
#include "app/Views/RemoteConnectionStatusBanner.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/BusySpinner.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

namespace orvantis {

namespace {

QColor tintOf(BannerTexts::Form form)
{
    return form == BannerTexts::Form::failure ? Theme::criticalCoral() : Theme::warningAmber();
}

// The painted triangle of the failure form.
class SymbolView final : public QWidget {
public:
    explicit SymbolView(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::paint(painter, rect(), QStringLiteral("exclamationmark.triangle.fill"), Theme::criticalCoral(), 16);
    }
};

QPushButton* smallButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(TextStyles::caption(QFont::Medium));
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}

// Lays the text out line by line at the given width and joins the lines with explicit newlines, so
// the breaks found here are the ones the label shows. A width or line count of zero or less gives
// an empty string.
QString elideToLines(const QString& text, const QFont& font, double width, int lines)
{
    if (width <= 0 || lines <= 0)
        return QString();
    QTextLayout layout(text, font);
    // A word longer than the line (a key fingerprint, a path) breaks anywhere rather than overflowing.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString shown;
    for (int line = 0;; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        const QString part = text.mid(textLine.textStart(), textLine.textLength());
        if (line == lines - 1) {
            // On the last allowed line, everything from that line's start is passed for eliding,
            // not just the part that fitted. With 50 characters and a last line of 15 starting at
            // 30, 45 < 50 means there is more, so the 20 characters from 30 on are cut to the
            // width with "…".
            const bool more = textLine.textStart() + textLine.textLength() < text.size();
            const QString rest = more ? text.mid(textLine.textStart()) : part;
            QString last = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            // The elider measures the rest on its own and may return it without "…" although the
            // layout had to break it. The mark is then added to the fitted part, and if even that
            // comes back without it, it is appended regardless of width, so a cut text never looks
            // complete.
            if (more && !last.endsWith(QChar(0x2026))) {
                last = QFontMetricsF(font).elidedText(part.trimmed() + QChar(0x2026), Qt::ElideRight, width);
                if (!last.endsWith(QChar(0x2026)))
                    last = part.trimmed() + QChar(0x2026);
            }
            shown += last;
            break;
        }
        // The space at which a line was wrapped belongs to that line; it is dropped because the
        // newline takes its place.
        shown += part.endsWith(QLatin1Char(' ')) ? part.chopped(1) + QLatin1Char('\n') : part + QLatin1Char('\n');
    }
    layout.endLayout();
    // Text that ends before the line limit leaves a newline after its last line, removed here so
    // the label gets no empty line.
    return shown.endsWith(QLatin1Char('\n')) ? shown.chopped(1) : shown;
}

RemoteConnectionStatusBanner::RemoteConnectionStatusBanner(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("connectionBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Maximum makes the size hint the upper limit of the height, so a layout with room to spare
    // does not stretch the strip.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* row = new QHBoxLayout(this);
    // Outer spacing 22 / 10, inner 14 / 10 around the content row.
    row->setContentsMargins(22 + 14, 10 + 10, 22 + 14, 10);
    row->setSpacing(10);

    spinner_ = new BusySpinner(this);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    symbol_ = new SymbolView(this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("bannerText"));
    text_->setTextFormat(Qt::PlainText);
    column->addWidget(text_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("bannerMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(TextStyles::caption2());
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label's own actions become its context menu, in place of the standard one for selectable
    // text.
    message_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(message_);
    copy->setObjectName(QStringLiteral("copyMessage"));
    connect(copy, &QAction::triggered, this, &RemoteConnectionStatusBanner::copyMessage);
    message_->addAction(copy);
    column->addWidget(message_);
    row->addLayout(column, 1);

    retry_ = smallButton(this, "bannerRetry");
    configure_ = smallButton(this, "bannerConfigure");
    local_ = smallButton(this, "bannerLocal");
    row->addSpacing(12);
    row->addWidget(retry_, 0, Qt::AlignVCenter);
    row->addWidget(configure_, 0, Qt::AlignVCenter);
    row->addWidget(local_, 0, Qt::AlignVCenter);
    connect(retry_, &QPushButton::clicked, this, [this] { store_.retryActiveRemoteConnection(); });
    connect(configure_, &QPushButton::clicked, this, [this] { store_.setIsHostSheetPresented(true); });
    connect(local_, &QPushButton::clicked, this, [this] { store_.switchToLocal(); });

    connect(&store_, &TelemetryStore::connectionStateChanged, this, &RemoteConnectionStatusBanner::refresh);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, &RemoteConnectionStatusBanner::refreshLanguage);
    // Gives the buttons and the copy action their first texts and, through refresh, applies the
    // store's present state without waiting for a signal.
    refreshLanguage();
}

QString RemoteConnectionStatusBanner::fullMessage() const
{
    // The text as the store's state gave it, without the line cut and the OutsideText::plain step
    // that the label's text goes through.
    return qText(texts_.message);
}

void RemoteConnectionStatusBanner::copyMessage() const
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(fullMessage());
}

void RemoteConnectionStatusBanner::refreshLanguage()
{
    retry_->setText(qText(store_.text("Ponów", "Retry")));
    configure_->setText(qText(store_.text("Konfiguruj SSH…", "Configure SSH…")));
    local_->setText(qText(store_.text("Ten komputer", "This Computer")));
    // Copy is found by position, so it must stay the first action added to the message label.
    if (QAction* copy = message_->actions().value(0))
        copy->setText(qText(store_.text("Kopiuj", "Copy")));
    refresh();
}

void RemoteConnectionStatusBanner::refresh()
{
    // The comparison has to come before the move below, which overwrites the old texts.
    BannerTexts next = bannerTexts(store_.connectionState(), store_.lang());
    // A connected host's state changes with every sample's latency; the banner then stays hidden.
    const bool changed = next.form != texts_.form || next.text != texts_.text || next.message != texts_.message;
    texts_ = std::move(next);
    const bool failure = texts_.form == BannerTexts::Form::failure;
    // The first call goes on even when the texts equal the default ones in texts_; otherwise the
    // child widgets would keep the visibility they were created with.
    if (!changed && applied_)
        return;
    applied_ = true;
    spinner_->setVisible(texts_.form == BannerTexts::Form::progress);
    symbol_->setVisible(failure);
    // The message, retry and configure belong to the failure form alone. The local button is not
    // switched here, so it can be used while a connection is still being made too.
    message_->setVisible(failure);
    retry_->setVisible(failure);
    configure_->setVisible(failure);
    text_->setFont(TextStyles::caption(failure ? QFont::DemiBold : QFont::Medium));
    text_->setText(OutsideText::plain(texts_.text));
    // Reads form and message from texts_, so it must run after they are replaced.
    layoutMessage();
    setVisible(texts_.form != BannerTexts::Form::none);
    update();
}

void RemoteConnectionStatusBanner::layoutMessage()
{
    if (texts_.form != BannerTexts::Form::failure)
        return;
    // Up to three lines cut with "…"; the whole text stays in the tooltip and in Copy.
    const double width = std::max(40, message_->width());
    message_->setText(elideToLines(OutsideText::plain(texts_.message), message_->font(), width, maxMessageLines));
    message_->setToolTip(OutsideText::toolTip(texts_.message));
}

void RemoteConnectionStatusBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The message's width is known once the row is laid out.
    QTimer::singleShot(0, this, &RemoteConnectionStatusBanner::layoutMessage);
}

void RemoteConnectionStatusBanner::paintEvent(QPaintEvent*)
{
    if (texts_.form == BannerTexts::Form::none)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same 22 and 10 as the outer part of the row's margins. In a strip 600 wide the box runs
    // from 22 to 578 and the content starts at 36, 14 inside it.
    const QRectF box = QRectF(rect()).adjusted(22, 10, -22, 0);
    const QColor tint = tintOf(texts_.form);
    painter.fillPath(Glass::roundedRect(box, 14), Theme::withOpacity(tint, 0.12));
    Glass::strokeInside(painter, box, 14, Theme::withOpacity(tint, 0.32), 1);
}

}
