/*
 * Keeps a copy of the selected process in entry_ and draws its identity and actions from it. Store
 * signals lead to refresh(), which either drops the entry or passes the new sample to show(); both
 * report only a change between having and not having a process. Button clicks act on the stored
 * copy: most go straight back to the store, while the two terminations go to the owner's callback.
 * The widgets are built once and rewritten for each sample.
 */
#include "app/Views/Processes/ProcessActionDock.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Processes/CapsuleButton.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// Used both as the name label's fixed width and as the width its text is cut to, so the two must
// stay the same value.
constexpr int nameWidth = 180;

class DockDivider : public QWidget {
public:
    explicit DockDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::withOpacity(Theme::secondaryLabel(), 0.35));
    }
};

// Sets the one palette role that QLabel draws its text with. show() calls it for each sample, so a
// changed theme colour is picked up there.
void colour(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}

ProcessActionDock::ProcessActionDock(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processActionDock"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The dock is exactly as large as its content asks for, which is why show() has to announce
    // changed texts with updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);

    auto* identity = new QHBoxLayout;
    identity->setSpacing(9);
    icon_ = new QLabel(this);
    icon_->setFixedSize(24, 24);
    identity->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("processDockName"));
    // A process name that contains tags is drawn as written and not read as rich text.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(TextStyles::subheadline(QFont::DemiBold));
    name_->setFixedWidth(nameWidth);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("processDockDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setFont(TextStyles::caption2());
    texts->addWidget(name_);
    texts->addWidget(detail_);
    identity->addLayout(texts);
    row->addLayout(identity);
    row->addWidget(new DockDivider(this), 0, Qt::AlignVCenter);

    // Creates a button and appends it to the row at once, so the order of the calls below is the
    // order on screen.
    const auto button = [this, row](const char* name) {
        auto* made = new CapsuleButton(TextStyles::caption(QFont::DemiBold), 11, 6, this);
        made->setObjectName(QString::fromLatin1(name));
        row->addWidget(made, 0, Qt::AlignVCenter);
        return made;
    };
    details_ = button("processDockDetails");
    reveal_ = button("processDockReveal");
    freeze_ = button("processDockFreeze");
    endTask_ = button("processDockEndTask");
    forceQuit_ = button("processDockForceQuit");

    // The handlers test entry_ because the buttons outlive the process: after a deselection they
    // still exist but have nothing to act on.
    connect(details_, &QAbstractButton::clicked, this, [this] {
        if (entry_)
            store_.inspectProcess(entry_->pid);
    });
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        if (entry_)
            store_.revealInFinder(*entry_);
    });
    connect(freeze_, &QAbstractButton::clicked, this, [this] {
        if (!entry_)
            return;
        // The offer is worked out again at the click and not read from the button, so the action
        // follows the store's present state.
        switch (freezeOffer(store_, *entry_)) {
        case FreezeOffer::resume:
            store_.resumeProcess(*entry_);
            break;
        case FreezeOffer::freeze:
            store_.suspendProcess(*entry_);
            break;
        case FreezeOffer::protectedProcess:
            break;
        }
    });
    // The first flag tells the two terminations apart: false here, true for the forced one.
    // Without a callback the click does nothing.
    connect(endTask_, &QAbstractButton::clicked, this, [this] {
        if (entry_ && onTerminate)
            onTerminate(*entry_, false, false);
    });
    connect(forceQuit_, &QAbstractButton::clicked, this, [this] {
        if (entry_ && onTerminate)
            onTerminate(*entry_, true, false);
    });

    // Takes any signal whatever its arguments, since refresh() reads everything from the store
    // itself. A store value newly used in show() needs its signal in this list, or the dock shows
    // it late.
    const auto watch = [this](auto signal) { connect(&store_, signal, this, &ProcessActionDock::refresh); };
    watch(&TelemetryStore::selectedProcessIDChanged);
    watch(&TelemetryStore::inspectedProcessIDChanged);
    watch(&TelemetryStore::processesChanged);
    watch(&TelemetryStore::frozenByOrvantisPIDsChanged);
    watch(&TelemetryStore::useNormalizedCPUScaleChanged);
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    // Fills the dock for a process that is already selected. Nobody can be connected to
    // presenceChanged yet, so the creator learns the starting state from entry().
    refresh();
}

void ProcessActionDock::refresh()
{
    const std::optional<ProcessEntry> selected = store_.selectedProcess();
    if (!selected) {
        // Remembered before the reset so that repeated refreshes without a selection emit nothing.
        // The labels keep their last texts.
        const bool was = entry_.has_value();
        entry_.reset();
        if (was)
            emit presenceChanged(false);
        return;
    }
    show(*selected);
}

// Rewrites all widgets from one sample. The name hides QWidget::show() on this class, so the
// dock's visibility has to be changed through setVisible() or a QWidget pointer.
void ProcessActionDock::show(const ProcessEntry& entry)
{
    // Must be read before entry_ is assigned, or a first appearance could not be told from an
    // update.
    const bool appeared = !entry_.has_value();
    entry_ = entry;
    const ResolvedLanguage language = store_.lang();
    const auto text = [this](std::string_view polish, std::string_view english) { return qText(store_.text(polish, english)); };

    const QString path = QString::fromStdString(entry.executablePath);
    // The icon is fetched and scaled only for a new path. The null test covers a first process
    // with an empty path, which equals the initial iconPath_ and would otherwise get no icon.
    if (path != iconPath_ || icon_->pixmap().isNull()) {
        iconPath_ = path;
        icon_->setPixmap(AppIconCache::shared().icon(path, entry.isGUIApp).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    name_->setText(OutsideText::oneLine(entry.name, name_->font(), nameWidth));
    const double cpu = store_.useNormalizedCPUScale() ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
    // The pid is filled in first, then both texts in a single call, so a percent sign in the CPU
    // text cannot be taken for a placeholder. Pid 412 gives "PID 412 · CPU %2 · RAM %3" after the
    // first step.
    detail_->setText(QStringLiteral("PID %1 · CPU %2 · RAM %3")
                         .arg(entry.pid)
                         .arg(qText(Formatters::percent(cpu, 1, language)), qText(Formatters::bytes(entry.memoryBytes, language))));
    colour(detail_, Theme::secondaryLabel());
    colour(name_, Theme::primaryLabel());
    setAccessibleName(OutsideText::plain(entry.name));

    // Only the caption depends on this; the click makes the same store call in both cases.
    const bool inspected = store_.inspectedProcessID() == entry.pid;
    details_->setContent(QStringLiteral("sidebar.right"), inspected ? text("Ukryj", "Hide") : text("Szczegóły", "Details"));
    // A remote macOS host keeps its own file manager's name.
    reveal_->setContent(QStringLiteral("folder"), store_.isAppleHost() ? QStringLiteral("Finder") : text("Menedżer plików", "File Manager"));
    reveal_->setEnabled(!entry.executablePath.empty());
    // Every case sets caption, look, enabled state and tooltip, because the button is reused.
    // Going from a protected process to an ordinary one would otherwise leave it disabled with the
    // old tooltip.
    switch (freezeOffer(store_, entry)) {
    case FreezeOffer::resume:
        freeze_->setContent(QStringLiteral("play.fill"), text("Wznów", "Resume"));
        freeze_->setLook(CapsuleButton::Look::prominent, Theme::cpuUser());
        freeze_->setEnabled(true);
        freeze_->setToolTip({});
        break;
    case FreezeOffer::protectedProcess:
        freeze_->setContent(QStringLiteral("lock.shield"), text("Chroniony", "Protected"));
        freeze_->setLook(CapsuleButton::Look::glass);
        freeze_->setEnabled(false);
        freeze_->setToolTip(text("Proces systemowy chroniony przed zamrożeniem", "System process protected from freezing"));
        break;
    case FreezeOffer::freeze:
        freeze_->setContent(QStringLiteral("snowflake"), text("Zamroź", "Freeze"));
        freeze_->setLook(CapsuleButton::Look::glass);
        freeze_->setEnabled(true);
        freeze_->setToolTip({});
        break;
    }
    endTask_->setContent(QStringLiteral("xmark.circle"), text("Zakończ zadanie", "End Task"));
    forceQuit_->setContent(QStringLiteral("exclamationmark.octagon.fill"), text("Wymuś", "Force Quit"));
    forceQuit_->setLook(CapsuleButton::Look::prominent, Theme::criticalCoral());
    // Captions such as "Hide" and "Details" differ in width, so the parent must ask for the size
    // again.
    updateGeometry();
    // Comes last, so listeners find entry() set and the dock's texts and size hint up to date.
    if (appeared)
        emit presenceChanged(true);
}

// The shape is inset by half a pixel on each side to keep its smoothed edge inside the widget: 300
// by 44 becomes 299 by 43.
void ProcessActionDock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Over the rows, so the glass is nearly opaque: the dock's text must not mix with a row's.
    const QPainterPath shape = Glass::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor base = Theme::isDarkScheme() ? QColor(34, 36, 46) : QColor(240, 241, 245);
    painter.fillPath(shape, Theme::withOpacity(base, 0.94));
    Glass::paintGlass(painter, shape, Theme::primaryLabel(), 0.05);
}

}
