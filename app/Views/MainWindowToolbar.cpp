/*
 * Builds the main window's toolbar and keeps its buttons in step with the shared `TelemetryStore`.
 * Button clicks change the store or open the quick panel and do not touch the buttons' looks; the
 * store's signals then lead to the refresh methods. Texts follow the language and the sidebar
 * state, icons follow the palette, and `refreshHud` sets what depends on the HUD's state. The
 * refresh methods use the buttons without checking them, so they may run only once all are built.
 */
#include "app/Views/MainWindowToolbar.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace orvantis
{

namespace
{

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QToolButton* makeButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Clicking a toolbar button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(18, 18));
    return button;
}

}

MainWindowToolbar::MainWindowToolbar(TelemetryStore& store, std::function<void()> onOpenMain, QWidget* parent)
    : QToolBar(parent)
    , store_(store)
    , onOpenMain_(std::move(onOpenMain))
{
    // `QMainWindow` identifies toolbars by object name when it saves and restores its state.
    setObjectName(QStringLiteral("mainToolbar"));
    setMovable(false);
    setFloatable(false);
    // Keeps right clicks in the toolbar. With `NoContextMenu` they would pass to the parent, where
    // a main window offers its menu for hiding toolbars.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_TranslucentBackground);

    sidebarToggle_ = makeButton(this);
    connect(sidebarToggle_, &QToolButton::clicked, this,
        [this] { store_.setIsSidebarCollapsed(!store_.isSidebarCollapsed()); });
    addWidget(sidebarToggle_);

    // The empty expanding widget takes up the free width, which pushes everything added after it
    // to the far end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacer->setAttribute(Qt::WA_TranslucentBackground);
    addWidget(spacer);

    paletteButton_ = makeButton(this);
    // This text is the same in both languages, so it is set once here. It has to be in place
    // before `refreshTexts`, which copies it into the accessible name.
    paletteButton_->setToolTip(QStringLiteral("Quick Zelkon (⌥Space)"));
    connect(paletteButton_, &QToolButton::clicked, this, [this] {
        QuickZelkonPanelController::shared().toggleFromClick(
            store_, onOpenMain_, [this] { store_.setIsHudVisible(!store_.isHudVisible()); });
    });
    addWidget(paletteButton_);

    // Both HUD buttons share one toolbar item. `QToolBar` governs the visibility of its direct
    // items through their actions, whereas a child of this group can be shown and hidden with
    // `setVisible`.
    auto* hudGroup = new QWidget(this);
    hudGroup->setAttribute(Qt::WA_TranslucentBackground);
    auto* hudRow = new QHBoxLayout(hudGroup);
    hudRow->setContentsMargins(0, 0, 0, 0);
    hudRow->setSpacing(4);
    hudButton_ = makeButton(hudGroup);
    connect(
        hudButton_, &QToolButton::clicked, this, [this] { store_.setIsHudVisible(!store_.isHudVisible()); });
    hudRow->addWidget(hudButton_);
    unlockButton_ = makeButton(hudGroup);
    unlockButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    unlockButton_->setIconSize(QSize(12, 12));
    unlockButton_->setFont(TextStyles::caption2(QFont::DemiBold));
    // Both text roles are coloured, so the label is amber whichever of them the style draws with.
    QPalette amber = unlockButton_->palette();
    amber.setColor(QPalette::ButtonText, Theme::warningAmber());
    amber.setColor(QPalette::WindowText, Theme::warningAmber());
    unlockButton_->setPalette(amber);
    // Turning click-through off also hides this button, by way of `hudClickThroughChanged` and
    // `refreshHud`.
    connect(unlockButton_, &QToolButton::clicked, this, [this] { store_.setHudClickThrough(false); });
    hudRow->addWidget(unlockButton_);
    addWidget(hudGroup);

    connect(&store_, &TelemetryStore::languageSettingChanged, this, &MainWindowToolbar::refreshTexts);
    // The toggle's help text names what the next click will do, so it changes with the sidebar as
    // well as with the language.
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, &MainWindowToolbar::refreshTexts);
    connect(&store_, &TelemetryStore::isHudVisibleChanged, this, &MainWindowToolbar::refreshHud);
    connect(&store_, &TelemetryStore::hudClickThroughChanged, this, &MainWindowToolbar::refreshHud);
    // Run last, when every button exists. These calls give the buttons their first texts and
    // icons, as no signal has arrived yet.
    refreshTexts();
    refreshIcons();
}

// The symbol shows what a click will do: leave while the HUD is visible, enter while it is hidden.
QString MainWindowToolbar::hudSymbol() const
{
    return store_.isHudVisible() ? QStringLiteral("pip.exit") : QStringLiteral("pip.enter");
}

// Widgets land after the HUD group in the order of the calls, and the toolbar becomes their
// parent.
void MainWindowToolbar::addTrailingWidget(QWidget* widget)
{
    addWidget(widget);
}

void MainWindowToolbar::refreshTexts()
{
    sidebarToggle_->setToolTip(
        qText(store_.isSidebarCollapsed() ? store_.text("Rozwiń panel boczny (⌘\\)", "Expand sidebar (⌘\\)")
                                          : store_.text("Zwiń panel boczny do wąskiego paska (⌘\\)",
                                              "Collapse sidebar to narrow rail (⌘\\)")));
    hudButton_->setToolTip(qText(store_.text("Pływający HUD PiP (⌘⇧H)", "Floating HUD PiP (⌘⇧H)")));
    unlockButton_->setText(qText(store_.text("Odblokuj HUD", "Unlock HUD")));
    unlockButton_->setToolTip(qText(store_.text(
        "Przywróć ikonki sterowania na pływającym HUD", "Restore control icons on Floating HUD")));
    // The symbol-only buttons are named by their help texts for screen readers.
    for (QToolButton* button : {sidebarToggle_, paletteButton_, hudButton_})
        button->setAccessibleName(button->toolTip());
    // Qt's overflow button, shown when the window is too narrow for every item.
    if (auto* extension = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        extension->setAccessibleName(qText(store_.text("Więcej narzędzi", "More tools")));
    refreshHud();
}

void MainWindowToolbar::refreshIcons()
{
    // Drawn in the label colour of the scheme in force; redrawn when the scheme changes.
    sidebarToggle_->setIcon(symbolIcon(QStringLiteral("sidebar.left"), Theme::primaryLabel()));
    paletteButton_->setIcon(symbolIcon(QStringLiteral("magnifyingglass"), Theme::primaryLabel()));
    unlockButton_->setIcon(symbolIcon(QStringLiteral("lock.open.fill"), Theme::warningAmber(), 12));
    refreshHud();
}

// A colour scheme change arrives as a palette change. The icons are drawn in a fixed colour, so
// they would keep the old scheme's colour without this redraw.
void MainWindowToolbar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
}

void MainWindowToolbar::refreshHud()
{
    const bool visible = store_.isHudVisible();
    hudButton_->setIcon(symbolIcon(hudSymbol(), visible ? Theme::cpuUser() : Theme::primaryLabel()));
    // The unlock button needs both conditions: with click-through on but the HUD hidden, it stays
    // hidden.
    unlockButton_->setVisible(visible && store_.hudClickThrough());
}

// The base class is not called, so the style's own toolbar background is not drawn and the
// material, with square corners, takes its place.
void MainWindowToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Glass::paintMaterial(painter, Glass::roundedRect(rect(), 0));
}

}
