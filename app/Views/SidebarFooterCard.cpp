/*
 * Builds the sidebar's bottom block from nested widgets: a glass card holding the figures and the
 * update row, with the maker's mark below it. The figures draw from a composed snapshot. A store
 * signal marks it stale, and whichever comes first, a refresh or a paint, composes it again and
 * compares it with the last one, so that an unchanged card costs no repaint and a moved uptime
 * costs one row. Changes of form, language or offer take the wider path of
 * SidebarFooterCard::refresh, which also resets margins, visibility and size hints. Clicks only
 * write to the store.
 */
#include "app/Views/SidebarFooterCard.hpp"

#include "app/Design/CachedSurface.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextCache.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/ChromeTexts.hpp"

#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <chrono>

namespace orvantis {

namespace {

// The glow reaches 4 pixels past the solid dot and fades from 0.7 opacity at the centre to nothing
// at its rim: a diameter of 8 gives a dot of radius 4 in a glow of radius 8. The painter is left
// with no pen and with the dot's brush, so callers must set their pen before they draw text.
void paintGlowingDot(QPainter& painter, const QPointF& centre, double diameter, const QColor& color)
{
    QRadialGradient glow(centre, diameter / 2 + 4);
    glow.setColorAt(0, Theme::withOpacity(color, 0.7));
    glow.setColorAt(1, Theme::withOpacity(color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, diameter / 2 + 4, diameter / 2 + 4);
    painter.setBrush(color);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

// The card's figures: the pressure, cores and uptime rows, or the collapsed tile.
class FooterFigures final : public QWidget {
public:
    FooterFigures(TelemetryStore& store, QWidget* parent)
        : QWidget(parent)
        , store_(store)
    {
        setObjectName(QStringLiteral("footerFigures"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QSize sizeHint() const override
    {
        // The tile's height follows its drawing from the top: 10 of padding, the 9-pixel dot, a
        // gap of 6, one line of text and 10 of padding again, the two paddings being the 20 here.
        if (store_.isSidebarCollapsed())
            return QSize(52, 9 + 6 + QFontMetrics(TextStyles::system(10)).height() + 20);
        const int line = QFontMetrics(TextStyles::caption2()).height();
        // The height must hold what rowRect and the dividers place. With a text line of 13 it is 3
        // * 13 + 42 = 81, while the last divider lies at 3 * 13 + 25 = 64, which leaves 16 pixels
        // free under it.
        return QSize(200, 3 * line + 4 * 10 + 2);
    }

    // The store changed a figure the card may show: compose them again, and repaint only what changed.
    // A hidden card only notes it.
    void refresh()
    {
        // Set before the visibility test, so that a hidden card keeps the mark and composes at its
        // next paint instead of for every sample nobody sees.
        stale_ = true;
        if (!isVisible())
            return;
        // Composing here rather than in the paint event is what allows a partial repaint: the area
        // has to be known before Qt is asked to paint.
        switch (recompose()) {
        case Change::none:
            break;
        case Change::uptime:
            // The collapsed tile shows no uptime; the expanded card repaints that row alone.
            if (!collapsed_)
                update(rowRect(2).toAlignedRect());
            break;
        case Change::all:
            update();
            break;
        }
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // Time has passed while the card was hidden even if no signal came, so the uptime must be
        // composed again before the first paint.
        stale_ = true;
    }

    void paintEvent(QPaintEvent* event) override
    {
        // Painted before the refresh after a sample: the part outside this area is drawn next.
        if (recompose() != Change::none)
            update();
        const FooterTexts& texts = shown_;
        const QColor pressure = Theme::pressureColor(texts.level);

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (collapsed_) {
            // The tile keeps its width of 52 and is centred in whatever width the widget has; a
            // widget of 60 puts its left edge at 4.
            const QRectF tile(QPointF((width() - 52) / 2.0, 0), QSizeF(52, height()));
            Glass::paintCachedGlass(painter, tile, 14, pressure, 0.1, Glass::Interaction::none);
            // The dot of diameter 9 begins 10 below the tile's top, which puts its centre at 14.5
            // and its lower edge at 19. The text then starts 6 lower, at 25.
            paintGlowingDot(painter, QPointF(tile.center().x(), tile.top() + 10 + 4.5), 9, pressure);
            painter.setPen(Theme::secondaryLabel());
            tileText_.draw(painter, QRectF(tile.left(), tile.top() + 10 + 9 + 6, tile.width(), tileText_.metrics().height()),
                Qt::AlignHCenter, qText(texts.cores) + QLatin1Char('C'));
            return;
        }
        // Only the expanded card looks at the dirty region. An uptime step asks for the third row
        // alone, and the tests below then skip the other rows and the dividers.
        const QRegion& dirty = event->region();
        const double line = labelText_.metrics().height();
        const auto divider = [&](double y) {
            const QRectF rule(0, y, width(), 1);
            if (dirty.intersects(rule.toAlignedRect()))
                painter.fillRect(rule, Theme::withOpacity(Theme::secondaryLabel(), 0.35));
        };
        // Draws one row if the dirty region touches it. The symbol is a square as high as the text
        // line and moves the title 5 pixels past it; the figure is aligned to the right edge of
        // the same rectangle, so a long title and a long figure would share the space between
        // them.
        const auto row = [&](int index, const QString& symbol, const QString& title, const QString& figure,
                             const QColor& colour) {
            const QRectF at = rowRect(index);
            if (!dirty.intersects(at.toAlignedRect()))
                return;
            double x = 0;
            if (!symbol.isEmpty()) {
                Symbols::paint(painter, QRectF(0, at.top(), line, line), symbol, Theme::secondaryLabel(), line * 0.85);
                x = line + 5;
            }
            painter.setPen(Theme::secondaryLabel());
            labelText_.draw(painter, at.adjusted(x, 0, 0, 0), Qt::AlignLeft, title);
            painter.setPen(colour);
            valueText_.drawWords(painter, at, Qt::AlignRight, figure);
        };
        if (dirty.intersects(rowRect(0).toAlignedRect()))
            paintGlowingDot(painter, QPointF(4, line / 2), 8, pressure);
        // The first row passes no symbol and no title, as the glowing dot takes the symbol's
        // place. The dot ends at x = 8 and its glow at 12, so the title is drawn separately from
        // 16 on, behind the same dirty test.
        row(0, QString(), QString(), qText(texts.word), pressure);
        if (dirty.intersects(rowRect(0).toAlignedRect())) {
            painter.setPen(Theme::secondaryLabel());
            labelText_.draw(painter, rowRect(0).adjusted(16, 0, 0, 0), Qt::AlignLeft, loadTitle_);
        }
        divider(line + 5);
        row(1, QStringLiteral("cpu"), qText(store_.text("Rdzenie", "Cores")), qText(texts.cores), Theme::primaryLabel());
        row(2, QStringLiteral("clock"), qText(store_.text("Czas pracy", "Uptime")), qText(texts.uptime),
            Theme::primaryLabel());
        divider(3 * line + 20 + 5);
    }

private:
    // Tells refresh how much to repaint. A paint event treats both kinds of change alike and asks
    // for the whole widget, since its own area may cover just a part of it.
    enum class Change { none, uptime, all };

    // The expanded card's rows: the memory load, the cores and the uptime, with a divider after the
    // first and after the last.
    QRectF rowRect(int index) const
    {
        // Rows are one text line high with 10 pixels between them, and a divider sits 5 pixels
        // into a gap. With a line of 13 the rows start at 0, 23 and 46, and the dividers lie at 18
        // and 64.
        const double line = labelText_.metrics().height();
        static constexpr double tops[] = {0, 10, 20};
        return QRectF(0, index * line + tops[index], width(), line);
    }

    // Composes the figures when stale; says what the card shows that changed.
    Change recompose()
    {
        // The flag is cleared by the first caller after a signal, so the change is reported once:
        // if a paint event takes it, the refresh that follows gets none.
        if (!stale_)
            return Change::none;
        stale_ = false;
        FooterTexts next = footerTexts(store_, std::chrono::system_clock::now());
        const bool collapsed = store_.isSidebarCollapsed();
        // The titles of the other two rows are read from the store while painting and are not
        // compared. This title stands in for them: when the language changes it, the whole card is
        // repainted.
        const QString loadTitle = qText(store_.text("Obciążenie RAM:", "Memory Load:"));
        // An empty title means that nothing has been composed yet, so the first call never counts
        // as unchanged. After that the tile's help text stands for the figures in the comparison;
        // a figure missing from it would not trigger a repaint by itself.
        if (!loadTitle_.isEmpty() && next.tileHelp == shown_.tileHelp && next.level == shown_.level
            && collapsed == collapsed_ && loadTitle == loadTitle_)
            return Change::none;
        // Must be worked out before the snapshot is overwritten below. The help text or another
        // compared value is known to differ here, so if level, word, cores, form and title are all
        // equal, the uptime is taken as what moved.
        const bool onlyUptime = !loadTitle_.isEmpty() && next.level == shown_.level && next.word == shown_.word
            && next.cores == shown_.cores && collapsed == collapsed_ && loadTitle == loadTitle_;
        shown_ = std::move(next);
        collapsed_ = collapsed;
        loadTitle_ = loadTitle;
        // The tile has no room for the figures, so its tooltip lists them; the expanded card shows
        // them already and explains them instead.
        const QString help = qText(collapsed_ ? shown_.tileHelp : shown_.explanation);
        if (toolTip() != help)
            setToolTip(help);
        // Readable by a screen reader as text: every figure the card shows.
        const QString figures = qText(shown_.tileHelp);
        if (accessibleDescription() != figures)
            setAccessibleDescription(figures);
        const QString name = loadTitle_ + QLatin1Char(' ') + qText(shown_.word);
        if (accessibleName() != name)
            setAccessibleName(name);
        return onlyUptime ? Change::uptime : Change::all;
    }

    TelemetryStore& store_;
    FooterTexts shown_;
    bool collapsed_ = false;
    QString loadTitle_;
    bool stale_ = true;
    TextCache labelText_{TextStyles::caption2(), 16};
    // The uptime moves on every second, drawn word by word: its words of a day are kept.
    TextCache valueText_{TextStyles::caption2(QFont::DemiBold), 256};
    TextCache tileText_{TextStyles::system(10, QFont::DemiBold), 16};
};

// The green update row; a click opens the update sheet.
class UpdateRow final : public QAbstractButton {
public:
    UpdateRow(TelemetryStore& store, QWidget* parent)
        : QAbstractButton(parent)
        , store_(store)
    {
        setObjectName(QStringLiteral("footerUpdate"));
        setCursor(Qt::PointingHandCursor);
        // The row only raises the flag in the store; showing the sheet is left to whoever follows
        // that flag.
        connect(this, &QAbstractButton::clicked, this, [this] { store_.setIsUpdateSheetPresented(true); });
    }

    // Empty when no update is on offer, so callers need no check of their own before they use the
    // text.
    QString version() const
    {
        return store_.availableUpdate() ? qText(store_.availableUpdate()->version.shortString()) : QString();
    }

    QSize sizeHint() const override { return QSize(180, QFontMetrics(TextStyles::caption2()).height() + 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QString title = qText(store_.text("Aktualizacja", "Update"));
        const QString shortVersion = version();
        const QString help = qText(updateHelp(shortVersion.toStdString(), store_.lang()));
        // The help text is renewed while painting, so it follows a new version or language with
        // the repaint that shows it. The comparison avoids setting the same tooltip again at each
        // paint.
        if (toolTip() != help)
            setToolTip(help);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = Theme::liveGreen();
        painter.fillPath(Glass::roundedRect(rect(), 8), Theme::withOpacity(green, isDown() ? 0.24 : 0.14));
        // The 3 pixels taken off above and below match the 6 that sizeHint adds, so the inner
        // height is that of one text line. With a line of 13 the symbol spans x = 6 to 19 and the
        // title starts at 25, while the version is aligned to the right end.
        const QRectF row = QRectF(rect()).adjusted(6, 3, -6, -3);
        const double line = row.height();
        Symbols::paint(painter, QRectF(row.left(), row.top(), line, line), QStringLiteral("arrow.down.circle.fill"), green,
            line * 0.85);
        painter.setPen(green);
        painter.setFont(TextStyles::caption2(QFont::DemiBold));
        painter.drawText(row.adjusted(line + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setFont(TextStyles::caption2(QFont::Bold));
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("v") + shortVersion);
    }

private:
    TelemetryStore& store_;
};

// The maker's mark: "</>" collapsed, two short texts expanded; a click opens the hardware page.
class MakerMark final : public QAbstractButton {
public:
    MakerMark(TelemetryStore& store, QWidget* parent)
        : QAbstractButton(parent)
        , store_(store)
    {
        setObjectName(QStringLiteral("makerMark"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Orvantis — vexmoor"));
        // Leads to the page by changing the selection in the store, the same way a click on a page
        // row does.
        connect(this, &QAbstractButton::clicked, this, [this] { store_.setSelectedSection(NavSection::systemInfo); });
    }

    QSize sizeHint() const override
    {
        return store_.isSidebarCollapsed() ? QSize(48, 18) : QSize(200, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Set here because the language may change while the widget lives; the repaint after such
        // a change also renews the name.
        const QString name = qText(store_.text("Informacje o sprzęcie i systemie", "Hardware & System Info"));
        if (accessibleName() != name)
            setAccessibleName(name);
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        if (store_.isSidebarCollapsed()) {
            mono.setPixelSize(10);
            mono.setWeight(QFont::DemiBold);
            painter.setFont(mono);
            painter.setPen(Theme::withOpacity(Theme::secondaryLabel(), 0.7));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("</>"));
            return;
        }
        QFont first = mono;
        first.setPixelSize(11);
        first.setWeight(QFont::DemiBold);
        QFont second = mono;
        second.setPixelSize(10);
        second.setWeight(QFont::Medium);
        const QString maker = QStringLiteral("</> vexmoor");
        const QString product = QStringLiteral("orvantis");
        const double a = QFontMetricsF(first).horizontalAdvance(maker);
        const double b = QFontMetricsF(second).horizontalAdvance(product);
        // Both texts and the gap of 4 are centred as one block, each measured in its own font. For
        // widths of 70 and 50 in a widget of 200, the block starts at (200 - 124) / 2 = 38 and the
        // second text at 112. Its rectangle is 1 pixel wider than measured, as slack for rounding.
        const double left = (width() - a - 4 - b) / 2;
        painter.setFont(first);
        painter.setPen(Theme::withOpacity(Theme::cpuUser(), 0.9));
        painter.drawText(QRectF(left, 0, a, height()), Qt::AlignVCenter | Qt::AlignLeft, maker);
        painter.setFont(second);
        painter.setPen(Theme::withOpacity(Theme::secondaryLabel(), 0.8));
        painter.drawText(QRectF(left + a + 4, 0, b + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, product);
    }

private:
    TelemetryStore& store_;
};

// The glass card around the figures and the update row.
class FooterCardSurface final : public QWidget {
public:
    FooterCardSurface(TelemetryStore& store, QWidget* parent)
        : QWidget(parent)
        , store_(store)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The collapsed tile paints a glass of its own in FooterFigures, so a card behind it would
        // show twice.
        if (store_.isSidebarCollapsed())
            return;
        // Repainted under the uptime every second: the glass is drawn once per size and scheme, and copied.
        QPainter painter(this);
        // The key holds just the colour scheme, and the size comes in with the rectangle. Anything
        // else the drawing comes to depend on must join the key, or an outdated picture would be
        // copied.
        surface_.paint(painter, QRectF(rect()), qHash(Theme::isDarkScheme()), [](QPainter& glass, const QRectF& bounds) {
            glass.setRenderHint(QPainter::Antialiasing);
            Glass::paintGlass(glass, Glass::roundedRect(bounds, 16), Qt::transparent, 0, Glass::Interaction::none);
        });
    }

private:
    TelemetryStore& store_;
    CachedSurface surface_;
};

}

SidebarFooterCard::SidebarFooterCard(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("footerCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(6);
    // The figures and the update row are children of the card, so it is painted beneath them; Qt's
    // parent ownership deletes all of these widgets with the block.
    card_ = new FooterCardSurface(store_, this);
    auto* inside = new QVBoxLayout(card_);
    inside->setSpacing(0);
    figures_ = new FooterFigures(store_, card_);
    inside->addWidget(figures_, 0, Qt::AlignHCenter);
    update_ = new UpdateRow(store_, card_);
    inside->addWidget(update_);
    column->addWidget(card_);
    maker_ = new MakerMark(store_, this);
    column->addWidget(maker_, 0, Qt::AlignHCenter);

    // The short path for samples touches the figures alone and leaves the layout as it is. There
    // is no timer here: the uptime moves on when one of these signals arrives.
    const auto repaint = [this] { static_cast<FooterFigures*>(figures_)->refresh(); };
    connect(&store_, &TelemetryStore::currentMemoryChanged, this, repaint);
    connect(&store_, &TelemetryStore::hardwareChanged, this, repaint);
    // The figures find the new language by comparing their title, but the update row and the
    // maker's mark keep no snapshot and have to be told to repaint.
    connect(&store_, &TelemetryStore::languageSettingChanged, this, [this] {
        refresh();
        update_->update();
        maker_->update();
    });
    connect(&store_, &TelemetryStore::availableUpdateChanged, this, &SidebarFooterCard::refresh);
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, &SidebarFooterCard::refresh);
    // Comes last because it uses the card's layout and the child widgets made above. It also sets
    // the first margins inside the card. No availability test has been given yet, so the update
    // row starts hidden.
    refresh();
}

// The function is kept and asked again at each refresh, but its answer is not watched. If the
// answer changes later, the row follows only at the next refresh, for instance when the offered
// update changes.
void SidebarFooterCard::setUpdateSheetAvailable(std::function<bool()> available)
{
    updateSheetAvailable_ = std::move(available);
    refresh();
}

void SidebarFooterCard::refresh()
{
    const bool collapsed = store_.isSidebarCollapsed();
    // The cast relies on the constructor having given the card a QVBoxLayout.
    auto* inside = static_cast<QVBoxLayout*>(card_->layout());
    // Collapsed, the tile needs the full width and brings its own padding, so the side margins go
    // to 0. Expanded, the figures' 200 pixels plus 2 * 12 inside and 2 * 10 outside ask for a
    // width of 244.
    inside->setContentsMargins(collapsed ? 0 : 12, collapsed ? 0 : 12, collapsed ? 0 : 12, collapsed ? 0 : 12);
    layout()->setContentsMargins(collapsed ? 0 : 10, 0, collapsed ? 0 : 10, 8);
    // The row waits for a sheet that can show the offer.
    const bool offered = store_.availableUpdate().has_value() && updateSheetAvailable_ && updateSheetAvailable_();
    // An empty function counts as no sheet, and the collapsed form has no place for the row even
    // when an update is offered.
    update_->setVisible(!collapsed && offered);
    update_->setAccessibleName(qText(store_.text("Aktualizacja", "Update")) + QStringLiteral(" v")
        + static_cast<UpdateRow*>(update_)->version());
    // Both size hints depend on the collapsed state, and Qt's layouts keep the old hints until
    // they are told to ask again.
    figures_->updateGeometry();
    maker_->updateGeometry();
    static_cast<FooterFigures*>(figures_)->refresh();
    // Asked for even if the refresh above found no changed figure, because the space around the
    // figures may have changed.
    figures_->update();
    maker_->update();
    card_->update();
}

}
