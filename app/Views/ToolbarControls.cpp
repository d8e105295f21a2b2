/*
 * Builds five toolbar buttons and keeps them in step with the telemetry store. Control runs in a
 * loop: a click or a menu choice writes a setting to the store, the store's change signal leads
 * back to a refresh, and the refresh reads the store again to set texts, tooltips, colours and
 * icons. The buttons hold no setting of their own, so a change made elsewhere shows up the same
 * way. The three menus start out empty and are filled each time they are about to open. Icons are
 * drawn in the theme's current colours, so a palette change redraws them too.
 */
#include "app/Views/ToolbarControls.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/ChromeTexts.hpp"
#include "app/Views/MainWindowToolbar.hpp"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>

namespace orvantis {

namespace {

// Makes a flat button owned by `parent`, not by ToolbarControls. With `withMenu` it also gets an
// empty menu owned by the button, whose object name is the button's plus "Menu": "intervalMenu"
// gives "intervalMenuMenu". The caller must connect the menu's aboutToShow to something that fills
// it.
QToolButton* makeControl(QWidget* parent, const char* name, bool withMenu)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    // Tab can reach the button, but a mouse click does not take the focus from the widget that has
    // it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(TextStyles::caption(QFont::Medium));
    if (withMenu) {
        button->setPopupMode(QToolButton::InstantPopup);
        // The label says what the menu holds; the arrow Qt adds would crowd it.
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setMenu(new QMenu(button));
        button->menu()->setObjectName(QLatin1String(name) + QStringLiteral("Menu"));
    }
    return button;
}

// The live state: a green dot before the pause symbol.
QIcon liveIcon()
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels, so a ratio of 2 gives 56 × 32. With the ratio set
    // before the painter opens, the drawing below can use the logical 28 × 16 coordinates.
    QPixmap pixmap(QSize(28, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::liveGreen());
    // The dot spans x 1 to 8 and the pause symbol x 14 to 26, both centred on y 8. The button's
    // icon size has to stay 28 × 16, or the pair is scaled.
    painter.drawEllipse(QPointF(4.5, 8), 3.5, 3.5);
    painter.drawPixmap(QRectF(14, 2, 12, 12), symbolIcon(QStringLiteral("pause.fill"), Theme::primaryLabel(), 12).pixmap(12, 12),
        QRectF());
    // Painting must be finished before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// Refreshes the controls' symbols when the scheme changes.
class PaletteWatcher final : public QObject {
public:
    PaletteWatcher(QObject* parent, std::function<void()> changed)
        : QObject(parent)
        , changed_(std::move(changed))
    {
    }

protected:
    // Only observes: the event is passed on after the callback, so the watched button still
    // handles its own palette change.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            changed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};

}

ToolbarControls::ToolbarControls(TelemetryStore& store, QWidget* parent)
    : QObject(parent)
    , store_(store)
{
    livePause_ = makeControl(parent, "livePause", false);
    // Wide enough for the dot and pause symbol of liveIcon(); the other buttons keep the 16 × 16
    // of makeControl().
    livePause_->setIconSize(QSize(28, 16));
    connect(livePause_, &QToolButton::clicked, this, [this] { store_.setIsPaused(!store_.isPaused()); });
    interval_ = makeControl(parent, "intervalMenu", true);
    connect(interval_->menu(), &QMenu::aboutToShow, this, &ToolbarControls::rebuildIntervalMenu);
    cpuScale_ = makeControl(parent, "cpuScale", false);
    connect(cpuScale_, &QToolButton::clicked, this,
        [this] { store_.setUseNormalizedCPUScale(!store_.useNormalizedCPUScale()); });
    language_ = makeControl(parent, "languageMenu", true);
    connect(language_->menu(), &QMenu::aboutToShow, this, &ToolbarControls::rebuildLanguageMenu);
    appearance_ = makeControl(parent, "appearanceMenu", true);
    appearance_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(appearance_->menu(), &QMenu::aboutToShow, this, &ToolbarControls::rebuildAppearanceMenu);

    connect(&store_, &TelemetryStore::isPausedChanged, this, &ToolbarControls::refresh);
    connect(&store_, &TelemetryStore::samplingIntervalChanged, this, &ToolbarControls::refresh);
    connect(&store_, &TelemetryStore::useNormalizedCPUScaleChanged, this, &ToolbarControls::refresh);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, &ToolbarControls::refresh);
    // Only the symbol depends on the appearance mode, as the button shows no text and its tooltip
    // is the same in each mode, so the full refresh is not needed.
    connect(&store_, &TelemetryStore::appearanceModeChanged, this, &ToolbarControls::refreshIcons);
    // One watched button stands for the five, since refreshIcons() redraws them together. The
    // watcher is a child of this object and goes away with it.
    livePause_->installEventFilter(new PaletteWatcher(this, [this] { refreshIcons(); }));
    refresh();
}

QString ToolbarControls::appearanceSymbol() const
{
    // Without a default case, a compiler that warns about unhandled enumerators points here when a
    // mode is added. Until then such a mode gets the half-filled circle.
    switch (store_.appearanceMode()) {
    case AppAppearance::dark:
        return QStringLiteral("moon.stars.fill");
    case AppAppearance::light:
        return QStringLiteral("sun.max.fill");
    case AppAppearance::system:
        break;
    }
    return QStringLiteral("circle.lefthalf.filled");
}

// Sets icons only and never touches a palette. It is called from the palette watcher, so changing
// a palette here could call it again without end.
void ToolbarControls::refreshIcons()
{
    const QColor label = Theme::primaryLabel();
    livePause_->setIcon(store_.isPaused() ? symbolIcon(QStringLiteral("play.fill"), Theme::warningAmber(), 16) : liveIcon());
    interval_->setIcon(symbolIcon(QStringLiteral("timer"), label, 16));
    cpuScale_->setIcon(symbolIcon(QStringLiteral("gauge.with.dots.needle.67percent"), label, 16));
    language_->setIcon(symbolIcon(QStringLiteral("globe"), label, 16));
    appearance_->setIcon(symbolIcon(appearanceSymbol(), label, 16));
}

void ToolbarControls::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const bool paused = store_.isPaused();
    livePause_->setText(qText(paused ? store_.text("Wznów", "Resume") : store_.text("Na żywo", "Live")));
    livePause_->setToolTip(qText(paused ? store_.text("Wznów próbkowanie na żywo (⌘P)", "Resume live sampling (⌘P)")
                                        : store_.text("Wstrzymaj próbkowanie (⌘P)", "Pause sampling (⌘P)")));
    QPalette tint = livePause_->palette();
    // The normal colour comes from the application palette because the button's own palette may
    // still hold the amber of the paused state. Setting the palette can make the watcher run
    // refreshIcons() at once; the call at the end of this method then just repeats it.
    tint.setColor(QPalette::ButtonText, paused ? Theme::warningAmber() : QApplication::palette().color(QPalette::ButtonText));
    livePause_->setPalette(tint);

    interval_->setText(qText(intervalLabel(store_.samplingInterval(), language)));
    interval_->setToolTip(qText(store_.text("Częstotliwość aktualizacji danych", "Telemetry update frequency")));
    // Joins the tooltip and text set just above, so it has to follow them; otherwise assistive
    // tools would read the previous interval or language.
    interval_->setAccessibleName(interval_->toolTip() + QStringLiteral(": ") + interval_->text());

    cpuScale_->setText(store_.useNormalizedCPUScale() ? QStringLiteral("CPU: 0–100%")
                                                      : qText(store_.text("CPU: Rdzenie", "CPU: Per-Core")));
    cpuScale_->setToolTip(qText(store_.text("Przełącz skalę % CPU procesów (Task Manager 0–100% vs suma rdzeni)",
        "Toggle process CPU % scale (Task Manager 0–100% vs per-core sum)")));

    language_->setText(qText(shortCode(language)));
    language_->setToolTip(qText(store_.text("Zmień język (Polski / English)", "Switch language (Polish / English)")));
    language_->setAccessibleName(language_->toolTip() + QStringLiteral(": ") + language_->text());

    appearance_->setToolTip(qText(store_.text("Motyw kolorystyczny", "Color theme")));
    appearance_->setAccessibleName(appearance_->toolTip());
    refreshIcons();
}

void ToolbarControls::rebuildIntervalMenu()
{
    QMenu* menu = interval_->menu();
    // Clearing deletes the entries of the last opening along with their connections, so the new
    // ones carry the current language and check mark and nothing is connected twice.
    menu->clear();
    menu->addSection(qText(store_.text("Częstotliwość odświeżania", "Refresh Interval")));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const struct {
        double value;
        const char* polish;
        const char* english;
    } choices[] = {{0.5, "Bardzo szybko (0,5 s)", "Very fast (0.5 s)"}, {1, "Standardowo (1 s)", "Normal (1 s)"},
        {2, "Oszczędnie (2 s)", "Low (2 s)"}, {5, "Rzadko (5 s)", "Slow (5 s)"}};
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(qText(store_.text(choice.polish, choice.english)));
        action->setCheckable(true);
        // Exact comparison works here because 0.5, 1, 2 and 5 have exact binary values. An
        // interval outside this list, such as 3, leaves the four entries unchecked.
        action->setChecked(store_.samplingInterval() == choice.value);
        group->addAction(action);
        // The value is captured by copy, since `choices` is gone by the time an entry is clicked.
        connect(action, &QAction::triggered, this, [this, value = choice.value] { store_.setSamplingInterval(value); });
    }
}

void ToolbarControls::rebuildLanguageMenu()
{
    QMenu* menu = language_->menu();
    menu->clear();
    menu->addSection(qText(store_.text("Język interfejsu", "Interface Language")));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const AppLanguage choice : allAppLanguages) {
        QAction* action = menu->addAction(qText(displayName(choice, store_.lang())));
        action->setCheckable(true);
        // Compares the setting, not the language it resolves to, which is what the button's short
        // code shows.
        action->setChecked(store_.languageSetting() == choice);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { store_.setLanguageSetting(choice); });
    }
}

void ToolbarControls::rebuildAppearanceMenu()
{
    QMenu* menu = appearance_->menu();
    menu->clear();
    menu->addSection(qText(store_.text("Motyw aplikacji", "Appearance")));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const struct {
        AppAppearance value;
        const char* polish;
        const char* english;
    } choices[] = {{AppAppearance::system, "Auto", "Auto"}, {AppAppearance::dark, "Ciemny", "Dark"},
        {AppAppearance::light, "Jasny", "Light"}};
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(qText(store_.text(choice.polish, choice.english)));
        action->setCheckable(true);
        // The check mark follows the stored mode, so "Auto" stays checked whichever scheme it
        // currently results in.
        action->setChecked(store_.appearanceMode() == choice.value);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value = choice.value] { store_.setAppearanceMode(value); });
    }
}

}
