/*
 * Gives two widget classes, matched by their full class-name strings, a list or list item role
 * through a factory handed to Qt; a class renamed elsewhere must be renamed here too.
 */
#include "app/Views/ChromeAccessibility.hpp"

#include <QAccessibleWidget>
#include <QWidget>

namespace orvantis {

namespace {

QAccessibleInterface* chromeAccessible(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("orvantis::SidebarNavList"))
        return new QAccessibleWidget(widget, QAccessible::List);
    if (className == QLatin1String("orvantis::SidebarNavRow"))
        return new QAccessibleWidget(widget, QAccessible::ListItem);
    // Null leaves the object to Qt's other accessibility factories.
    return nullptr;
}

}

void installChromeAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(chromeAccessible);
}

}
