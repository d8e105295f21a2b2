/*
 * Maps the appearance setting to its stored text, its title and a colour scheme, and applies it to
 * the running application. A fixed scheme becomes the Fusion style with the palette from
 * schemePalette(); the system choice goes back to the style and palette kept by platformLook().
 * That look is read once, on the first apply call, so whatever the application uses at that moment
 * is what "Auto" restores.
 */
#include "app/State/AppAppearance.hpp"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace orvantis {

// These words identify a stored setting, so they do not follow the display language as
// localizedTitle() does. Changing one would leave settings saved with the old word without a
// match.
std::string_view rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return "Auto";
    case AppAppearance::dark:
        return "Ciemny";
    case AppAppearance::light:
        return "Jasny";
    }
    // Reached only by a value outside the enum, which is treated like the system choice.
    return "Auto";
}

std::string_view localizedTitle(AppAppearance appearance, ResolvedLanguage language)
{
    switch (appearance) {
    case AppAppearance::system:
        return "Auto";
    case AppAppearance::dark:
        return localized(language, "Ciemny", "Dark");
    case AppAppearance::light:
        return localized(language, "Jasny", "Light");
    }
    return "Auto";
}

std::optional<ColorScheme> colorScheme(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return std::nullopt;
    case AppAppearance::dark:
        return ColorScheme::dark;
    case AppAppearance::light:
        return ColorScheme::light;
    }
    return std::nullopt;
}

template <>
std::optional<AppAppearance> fromRawValue<AppAppearance>(std::string_view word)
{
    return caseWithRawValue(allAppAppearances, word);
}

namespace {

QPalette schemePalette(ColorScheme scheme)
{
    QPalette palette;
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = dark ? QColor(30, 32, 40) : QColor(236, 238, 242);
    const QColor base = dark ? QColor(22, 24, 30) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(236, 238, 242) : QColor(24, 26, 32);
    const QColor button = dark ? QColor(44, 47, 58) : QColor(226, 228, 234);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(36, 38, 48) : QColor(244, 245, 248));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(140, 144, 156) : QColor(120, 124, 134));
    palette.setColor(QPalette::Highlight, QColor(46, 120, 230));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Link, dark ? QColor(110, 170, 255) : QColor(30, 100, 210));
    // setColor() without a group sets the active, inactive and disabled colours together, so the
    // disabled ones must come after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, dark ? QColor(110, 112, 120) : QColor(150, 152, 158));
    palette.setColor(
        QPalette::Disabled, QPalette::WindowText, dark ? QColor(110, 112, 120) : QColor(150, 152, 158));
    palette.setColor(
        QPalette::Disabled, QPalette::ButtonText, dark ? QColor(110, 112, 120) : QColor(150, 152, 158));
    return palette;
}

// What the platform gave, kept from before the first change so that "Auto" can return to it.
struct PlatformLook {
    QString styleName;
    QPalette palette;
};

const PlatformLook& platformLook()
{
    static const PlatformLook look { QApplication::style() ? QApplication::style()->name() : QString(),
        QApplication::palette() };
    return look;
}

}

void applyApplicationAppearance(AppAppearance appearance)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    // Must be called before any change below, even when a fixed scheme is chosen: a first call
    // made later would save Fusion and its palette as the platform's look.
    const PlatformLook& platform = platformLook();
    if (const auto scheme = colorScheme(appearance)) {
        // Setting a style makes Qt polish the widgets again, so it is skipped when Fusion is
        // already in use and only the palette changes, as from dark to light.
        if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        }
        QApplication::setPalette(schemePalette(*scheme));
    } else {
        // An empty name means there was no style to remember; the current style then stays and
        // only the palette goes back.
        if (!platform.styleName.isEmpty()
            && QApplication::style()->name().compare(platform.styleName, Qt::CaseInsensitive) != 0) {
            QApplication::setStyle(QStyleFactory::create(platform.styleName));
        }
        QApplication::setPalette(platform.palette);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->update();
    }
}

}
