#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;

namespace orvantis {

// Texts of one font laid out once per string, so a repaint draws glyphs without shaping them again.
// Views that repaint their figures with every sample keep one per font. Holds at most `limit` strings
// and starts afresh when full, so figures long gone are not kept.
class TextCache {
public:
    explicit TextCache(QFont font, qsizetype limit = 1024);

    const QFont& font() const { return font_; }
    const QFontMetricsF& metrics() const { return metrics_; }

    const QStaticText& text(const QString& string);
    double advance(const QString& string) { return text(string).size().width(); }

    // Draws the string vertically centred in rect, at its left or right edge or centred.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& string);
    // The same, elided at the right to the width of rect.
    void drawElided(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& string);

    // A line of short words one space apart, laid out word by word: a figure that moves every second
    // ("3h 0m 14s", "12.5% utilization") reuses the words it showed before, and only a new word is laid
    // out. For the program's own figures, whose words never kern across a space.
    double wordsAdvance(const QString& line);
    void drawWords(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& line);
    // drawWords when the line fits the width of rect, else the whole line elided at the right.
    void drawWordsElided(QPainter& painter, const QRectF& rect, Qt::Alignment horizontal, const QString& line);

private:
    QFont font_;
    QFontMetricsF metrics_;
    double spaceAdvance_;
    qsizetype limit_;
    QHash<QString, QStaticText> texts_;
    // The last string cut to a width, and what it was cut to.
    QString elidedFrom_;
    double elidedWidth_ = -1;
    QString elided_;
};

}
