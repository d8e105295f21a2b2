/*
 * Builds the About dialog once and fills its language-dependent labels from the store. The
 * constructor lays out centred labels, connects the store's language signal to refreshTexts, calls
 * that method once itself and then fixes the window size. A later language change rewrites the
 * texts in place, and present shows or raises the same window. The credits are assembled as HTML
 * from runStyle fragments and escaped store texts.
 */
#include "app/App/AboutPanel.hpp"

#include "app/Design/AppBrand.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace orvantis
{

namespace
{

// The length is passed along because a string_view need not end in a zero byte.
QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds the inline CSS for one span. The result goes inside a double-quoted style attribute, so
// it must hold no double quote itself. For 11.5, 500, the green below and true it gives
// "font-size:11.5pt; font-weight:500; color:rgba(52,199,89,1); font-family:monospace;".
QString runStyle(double pointSize, int weight, const QColor& color, bool monospaced)
{
    return QStringLiteral("font-size:%1pt; font-weight:%2; color:%3;%4")
        .arg(pointSize)
        .arg(weight)
        .arg(QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF()))
        .arg(monospaced ? QStringLiteral(" font-family:monospace;") : QString());
}

}

AboutPanel::AboutPanel(TelemetryStore& store, QWidget* parent)
    : QDialog(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("aboutPanel"));
    setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    // Without an application icon the label is hidden, and a hidden widget takes no room in the
    // layout.
    icon->setVisible(!QApplication::windowIcon().isNull());
    layout->addWidget(icon);

    auto* name = new QLabel(QString::fromLatin1(AppBrand::appName), this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setAlignment(Qt::AlignCenter);
    name->setFont(TextStyles::title3(QFont::Bold));
    layout->addWidget(name);

    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("aboutVersion"));
    version_->setAlignment(Qt::AlignCenter);
    version_->setTextFormat(Qt::PlainText);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_);

    // Our own fixed words, styled as three runs: the one label here that is rich text.
    credits_ = new QLabel(this);
    credits_->setObjectName(QStringLiteral("aboutCredits"));
    credits_->setAlignment(Qt::AlignCenter);
    credits_->setTextFormat(Qt::RichText);
    layout->addWidget(credits_);

    rights_ = new QLabel(this);
    rights_->setObjectName(QStringLiteral("aboutRights"));
    rights_->setAlignment(Qt::AlignCenter);
    rights_->setTextFormat(Qt::PlainText);
    rights_->setFont(TextStyles::caption());
    layout->addWidget(rights_);

    connect(&store_, &TelemetryStore::languageSettingChanged, this, &AboutPanel::refreshTexts);
    // The texts must be set before the size is fixed, since sizeHint measures them. A hint of 300
    // by 280 becomes 340 by 280: the width has a floor, the height keeps the hint.
    refreshTexts();
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void AboutPanel::present()
{
    show();
    raise();
    activateWindow();
}

void AboutPanel::refreshTexts()
{
    setWindowTitle(qText(store_.text("O programie Orvantis", "About Orvantis")));
    // Version 2.1 with build 57 would read "Version 2.1 (57)" in English.
    version_->setText(qText(store_.text("Wersja", "Version")) + QLatin1Char(' ') + AppBrand::appVersion()
        + QStringLiteral(" (") + AppBrand::buildNumber() + QLatin1Char(')'));
    const QString paragraph = QStringLiteral("<p align=\"center\" style=\"margin:0; line-height:130%;\">");
    const QColor blue(0, 122, 255);
    const QColor green(52, 199, 89);
    credits_->setText(paragraph + QStringLiteral("<span style=\"") + runStyle(13, 700, blue, true)
        + QStringLiteral("\">vexmoor</span><br/><span style=\"") + runStyle(11.5, 500, green, true)
        + QStringLiteral("\">")
        + qText(store_.text("Każdy proces na widoku.", "Every process in plain sight.")).toHtmlEscaped()
        + QStringLiteral("</span><br/><br/><span style=\"") + runStyle(11.5, 500, Theme::secondaryLabel(), false)
        + QStringLiteral("\">")
        + qText(store_.text("Monitor systemu i menedżer procesów", "System monitor and process manager"))
              .toHtmlEscaped()
        + QStringLiteral("<br/>")
        + qText(store_.text("dla pulpitu Linux", "for the Linux desktop")).toHtmlEscaped()
        + QStringLiteral("</span></p>"));
    rights_->setText(qText(store_.text("© vexmoor. Wszelkie prawa zastrzeżone.", "© vexmoor. All rights reserved.")));
}

}
