/*
 * Lays out each string once and draws it from the cache, whole, elided or word by word. All
 * layouts go through text(), where the limit is enforced, so measuring a string also prepares it
 * for drawing.
 */
#include "app/Design/TextCache.hpp"

#include <QPainter>

namespace orvantis {

TextCache::TextCache(QFont font, qsizetype limit)
    : font_(std::move(font))
    , metrics_(font_)
    , spaceAdvance_(metrics_.horizontalAdvance(QLatin1Char(' ')))
    , limit_(limit)
{
}

// The reference holds only until the next call, which may clear or regrow the hash; use it before
// asking for another string.
const QStaticText& TextCache::text(const QString& string)
{
    const auto found = texts_.constFind(string);
    if (found != texts_.constEnd())
        return *found;
    if (texts_.size() >= limit_)
        texts_.clear();
    QStaticText text(string);
    // Keeps text that looks like markup literal.
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font_);
    return *texts_.insert(string, text);
}

void TextCache::draw(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& string)
{
    if (string.isEmpty())
        return;
    const QStaticText& shown = text(string);
    const double width = shown.size().width();
    double x = rect.left();
    if (horizontal & Qt::AlignRight)
        x = rect.right() - width;
    else if (horizontal & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    // Must be the font the layout was prepared with, or Qt lays it out again. The painter keeps it
    // afterwards.
    painter.setFont(font_);
    painter.drawStaticText(QPointF(x, rect.top() + (rect.height() - metrics_.height()) / 2), shown);
}

void TextCache::drawElided(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& string)
{
    if (advance(string) <= rect.width()) {
        draw(painter, rect, horizontal, string);
        return;
    }
    // One slot only: alternating between two long strings cuts them anew each time.
    if (string != elidedFrom_ || rect.width() != elidedWidth_) {
        elidedFrom_ = string;
        elidedWidth_ = rect.width();
        elided_ = metrics_.elidedText(string, Qt::ElideRight, rect.width());
    }
    draw(painter, rect, horizontal, elided_);
}

double TextCache::wordsAdvance(const QString& line)
{
    double advance = 0;
    bool first = true;
    for (const QStringView word : QStringView(line).split(QLatin1Char(' '))) {
        // Empty words between double spaces still count their space: widths 10, 0 and 12 with a
        // space of 4 give 30. drawWords steps the same way, so alignment matches.
        advance += (first ? 0 : spaceAdvance_) + (word.isEmpty() ? 0 : text(word.toString()).size().width());
        first = false;
    }
    return advance;
}

void TextCache::drawWords(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& line)
{
    if (line.isEmpty())
        return;
    double x = rect.left();
    if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
        const double width = wordsAdvance(line);
        x = horizontal & Qt::AlignRight ? rect.right() - width : rect.left() + (rect.width() - width) / 2;
    }
    const double y = rect.top() + (rect.height() - metrics_.height()) / 2;
    painter.setFont(font_);
    bool first = true;
    for (const QStringView word : QStringView(line).split(QLatin1Char(' '))) {
        x += first ? 0 : spaceAdvance_;
        first = false;
        if (word.isEmpty())
            continue;
        const QStaticText& shown = text(word.toString());
        painter.drawStaticText(QPointF(x, y), shown);
        x += shown.size().width();
    }
}

void TextCache::drawWordsElided(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& line)
{
    if (wordsAdvance(line) <= rect.width())
        drawWords(painter, rect, horizontal, line);
    else
        drawElided(painter, rect, horizontal, line);
}

}
