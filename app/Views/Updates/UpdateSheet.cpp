/*
 * Shows the store's update state as a dialog with a fixed header and footer and a status block
 * between them that is replaced as the state changes. The buttons call the store, and its signals
 * bring the result back to the dialog. Each pass compares a key of what the block shows with a key
 * computed from the store: if they differ the block is rebuilt and the height fitted again,
 * otherwise only the download figures are updated. This keeps frequent progress reports from
 * recreating widgets. Text that can be long, such as release notes and error messages, sits in
 * scroll areas of limited height.
 */
#include "app/Views/Updates/UpdateSheet.hpp"

#include "app/Design/AppBrand.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/BusySpinner.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Remote/HostSheetParts.hpp"
#include "app/Views/Updates/UpdateSheetTexts.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace orvantis
{

namespace
{

// These insets serve both as layout margins and as terms in the text width sums of infoCard() and
// availableCard(). Replacing one with a literal in a layout would make the measured text heights
// wrong.
constexpr int contentInset = 22;
constexpr int cardInset = 14;
constexpr int notesInset = 10;
constexpr int symbolBox = 22;

// The header's badge: the update symbol on a tinted circle.
class UpdateBadge final : public QWidget
{
public:
    explicit UpdateBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::cpuUser(), 0.16));
        painter.drawEllipse(QRectF(rect()));
        Symbols::paint(painter, QRectF(rect()), QStringLiteral("arrow.triangle.2.circlepath.circle.fill"),
            Theme::cpuUser(), 20);
    }
};

// Text on a capsule filled with its colour at 16 %.
class CapsuleLabel final : public QLabel
{
public:
    CapsuleLabel(const QString& text, const QColor& color, QWidget* parent)
        : QLabel(text, parent)
        , color_(color)
    {
        setTextFormat(Qt::PlainText);
        setFont(TextStyles::caption(QFont::Bold));
        // The margins become part of the label's size hint, which leaves room for the round ends
        // of the capsule beside the text.
        setContentsMargins(8, 3, 8, 3);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Glass::paintGlass(painter, Glass::capsule(QRectF(rect())), color_, 0.16);
        // QLabel opens its own painter on this widget, and a widget can have only one active
        // painter, so this one must end first. The capsule is drawn before the text so that it
        // lies underneath.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor color_;
};

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default is to guess whether a string is rich text. Plain text makes tags in a
    // version, note or message appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Without `prominent` the button keeps its ordinary look. The callers use the tint for the main
// action of a block and leave the alternatives plain.
GlassButton* makeButton(const char* name, const QString& symbol, const QFont& font, const QString& text,
    QWidget* parent, std::optional<QColor> prominent = std::nullopt)
{
    auto* button = new GlassButton(symbol, font, parent);
    button->setObjectName(QLatin1String(name));
    button->setLabel(text);
    if (prominent) {
        button->setProminentTint(*prominent);
    }
    return button;
}

// Wrapped text in a scroll area no taller than `cap`: hostile notes or messages cannot push the
// buttons below them off the screen.
QScrollArea* cappedText(const QString& text, const QFont& font, const QColor& color, int width, int cap,
    const char* name, QWidget* parent)
{
    // `width` must be the width the text will get once laid out, because the height is fixed here
    // before any layout has run. The scroll area and its label share one object name, so a lookup
    // has to give the type as well.
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QLatin1String(name));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the label follow the viewport's width, so the text wraps and only vertical scrolling is
    // needed.
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* label = makeLabel(text, font, color, scroll, true);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setAutoFillBackground(false);
    scroll->setWidget(label);
    int needed = label->heightForWidth(width);
    if (needed > cap) {
        needed = label->heightForWidth(width - scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }
    // With a cap of 120, text that needs 90 gets 90 and leaves no gap, while text that needs 300
    // gets 120 and scrolls.
    scroll->setFixedHeight(std::min(needed, cap));
    return scroll;
}

// States in which a new check must not be started. Checking is not among them because
// refreshHeader() hides the button during it.
bool isBusy(const UpdateState& state)
{
    return std::holds_alternative<UpdateStates::Downloading>(state)
        || std::holds_alternative<UpdateStates::Verifying>(state)
        || std::holds_alternative<UpdateStates::ReadyToRelaunch>(state);
}

}

UpdateSheet::UpdateSheet(TelemetryStore& store, QWidget* parent)
    : QDialog(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("updateSheet"));
    // Closing deletes the sheet, so it must be created on the heap and a pointer to it must not be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // The width never changes; fitHeight() and the text width sums count on it.
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    layout->setSpacing(16);
    buildHeader(layout);
    // An own layout for the status block keeps its place between header and divider while the
    // block inside is swapped.
    statusHost_ = new QVBoxLayout();
    statusHost_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(statusHost_);
    layout->addWidget(new Divider(Qt::Horizontal, 0.25, this));
    buildFooter(layout);

    // A progress report changes the figures only: the header and the block's other widgets stay.
    connect(&store_, &TelemetryStore::updateStateChanged, this, [this] {
        // Equal keys mean the state is still the same alternative, and the check button and
        // spinner depend on nothing finer. Skipping refreshHeader() is therefore correct here.
        if (shownKey_ == currentKey()) {
            updateProgressInPlace();
        } else {
            refresh();
        }
    });
    // The offer matters to a failed state, whose block has its buttons only while an update is on
    // offer.
    connect(&store_, &TelemetryStore::availableUpdateChanged, this, &UpdateSheet::refresh);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, &UpdateSheet::refresh);
    connect(&store_, &TelemetryStore::autoCheckUpdatesChanged, this, &UpdateSheet::refresh);
    // Has to come last: the header and footer are built with empty texts, and this call fills them
    // and creates the first status block.
    refresh();
}

UpdateSheet::~UpdateSheet() = default;

// The wording is chosen when this is called, so texts already on screen keep their old language
// until refresh() runs again.
QString UpdateSheet::text(std::string_view polish, std::string_view english) const
{
    return qText(store_.text(polish, english));
}

void UpdateSheet::buildHeader(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(new UpdateBadge(this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    title_ = makeLabel({}, TextStyles::headline(), Theme::primaryLabel(), this);
    title_->setObjectName(QStringLiteral("updateTitle"));
    versionLine_ = makeLabel({}, TextStyles::caption(), Theme::secondaryLabel(), this);
    versionLine_->setObjectName(QStringLiteral("updateCurrentVersion"));
    titles->addWidget(title_);
    titles->addWidget(versionLine_);
    row->addLayout(titles);
    row->addStretch(1);
    // The button and the spinner sit side by side, and refreshHeader() shows one or the other, so
    // the spinner seems to take the button's place.
    checkButton_ = makeButton("updateCheck", QStringLiteral("arrow.clockwise"), TextStyles::caption(QFont::DemiBold),
        {}, this);
    connect(checkButton_, &QAbstractButton::clicked, this, [this] { store_.checkForUpdates(true); });
    headerSpinner_ = new BusySpinner(this);
    headerSpinner_->setObjectName(QStringLiteral("updateHeaderSpinner"));
    row->addWidget(checkButton_, 0, Qt::AlignVCenter);
    row->addWidget(headerSpinner_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
}

void UpdateSheet::buildFooter(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    autoCheck_ = new QCheckBox(this);
    autoCheck_->setObjectName(QStringLiteral("updateAutoCheck"));
    autoCheck_->setFont(TextStyles::caption());
    // This signal also fires when code changes the box, not just on a click, so refreshHeader()
    // blocks it while it copies the store's value.
    connect(autoCheck_, &QCheckBox::toggled, this, [this](bool on) { store_.setAutoCheckUpdates(on); });
    row->addWidget(autoCheck_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    close_ = makeButton("updateClose", {}, TextStyles::caption(), {}, this);
    // Rejecting also deletes the sheet, because of the delete-on-close attribute set in the
    // constructor.
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
}

void UpdateSheet::refresh()
{
    refreshHeader();
    // A language change alters the key and so rebuilds the block. A change of the automatic check
    // setting touches only the footer, which refreshHeader() has already brought up to date.
    if (shownKey_ != currentKey()) {
        rebuildStatus();
    } else {
        updateProgressInPlace();
    }
}

void UpdateSheet::refreshHeader()
{
    setWindowTitle(text("Aktualizacje Orvantis", "Orvantis Updates"));
    title_->setText(text("Aktualizacje Orvantis", "Orvantis Updates"));
    versionLine_->setText(text("Obecna wersja: v", "Current version: v") + AppBrand::appVersion()
        + QStringLiteral(" (build ") + AppBrand::buildNumber() + QStringLiteral(")"));
    checkButton_->setLabel(text("Sprawdź", "Check"));
    const bool checking = std::holds_alternative<UpdateStates::Checking>(store_.updateState());
    checkButton_->setVisible(!checking);
    headerSpinner_->setVisible(checking);
    checkButton_->setEnabled(!isBusy(store_.updateState()));
    // Blocks the box's signals until the end of this method. Without it, setting the stored value
    // would send that value straight back to the store through the toggled handler.
    const QSignalBlocker quiet(autoCheck_);
    autoCheck_->setText(text("Sprawdzaj aktualizacje automatycznie", "Check for updates automatically"));
    autoCheck_->setChecked(store_.autoCheckUpdates());
    close_->setLabel(text("Zamknij", "Close"));
}

// Collects what the status block's widgets depend on. Download progress is left out on purpose:
// going from 10 % to 11 % gives an equal key and an in-place update, while a different version
// gives another key and a rebuild. Content added to a block needs its source in here, or the block
// will not follow it.
UpdateSheet::BlockKey UpdateSheet::currentKey() const
{
    BlockKey key;
    const UpdateState& state = store_.updateState();
    key.stateCase = state.index();
    key.language = store_.lang();
    std::visit(
        [&key](const auto& value) {
            using State = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<State, UpdateStates::Failed>) {
                key.detail = value.message;
            } else if constexpr (std::is_same_v<State, UpdateStates::UpToDate>) {
                // A second check that also finds nothing new differs only in its time. The tick
                // count makes the keys unequal, so the displayed date is renewed.
                key.detail = std::to_string(value.checkedAt.time_since_epoch().count());
            } else if constexpr (std::is_same_v<State, UpdateStates::ManualInstallReady>) {
                key.update = value.update;
                key.detail = value.fileURL.string();
            } else if constexpr (requires { value.update; }) {
                key.update = value.update;
            }
        },
        state);
    // Recorded only for a failure, because there the offer decides whether the retry and browser
    // buttons exist. In other states a change of the offer alone causes no rebuild.
    key.hasOffer = std::holds_alternative<UpdateStates::Failed>(state) && store_.availableUpdate().has_value();
    return key;
}

void UpdateSheet::rebuildStatus()
{
    // These point into the old block, which is about to go. statusContent() sets them again only
    // for a download, so elsewhere they stay null and updateProgressInPlace() does nothing.
    percent_ = nullptr;
    progress_ = nullptr;
    bytes_ = nullptr;
    if (status_) {
        statusHost_->removeWidget(status_);
        // The rebuild can be set off by a click on a button inside this very block, so deleting it
        // at once could destroy the button while its signal is still running. Hiding it takes it
        // off the screen until the event loop deletes it.
        status_->deleteLater();
        status_->hide();
    }
    status_ = statusContent();
    status_->setObjectName(QStringLiteral("updateStatus"));
    statusHost_->addWidget(status_);
    // A widget added to a shown sheet is otherwise shown only later, from the event loop.
    if (isVisible()) {
        status_->show();
    }
    // Stored only once the new block exists, so that the key describes what is on screen.
    shownKey_ = currentKey();
    ++statusBuilds_;
    // The download labels are created empty. They are filled before the height is fitted, so that
    // the fit measures their real content.
    updateProgressInPlace();
    fitHeight();
}

void UpdateSheet::updateProgressInPlace()
{
    const auto* downloading = std::get_if<UpdateStates::Downloading>(&store_.updateState());
    // The three figure widgets are created together and cleared together, so testing one of them
    // covers the others.
    if (!downloading || !percent_) {
        return;
    }
    percent_->setText(qText(UpdateSheetTexts::percentText(downloading->progress)));
    // The bar runs from 0 to 1000, which gives steps of a tenth of a percent: a progress of 0.4567
    // becomes 456.7 and is rounded to 457.
    progress_->setValue(static_cast<int>(std::lround(downloading->progress * progress_->maximum())));
    bytes_->setText(UpdateSheetTexts::progressByteSummary(downloading->receivedBytes, downloading->totalBytes));
}

void UpdateSheet::fitHeight()
{
    // Makes the layout take in the swapped block now; otherwise the heights read below could still
    // be those of the old one.
    layout()->activate();
    // Without a wrapping label the layout has no height for a width, only its size hint.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(sheetWidth)
                                                     : layout()->totalSizeHint().height();
    // A fixed height lets the sheet shrink as well as grow when a block of another size comes in,
    // and keeps the user from resizing it.
    setFixedHeight(height);
}

// Creates the block for the state in force and leaves its placement to rebuildStatus(). Widgets
// start as children of the sheet and move into their card or holder, so deleting the returned
// widget deletes them with it. `state` refers to the store's own value and is used only while
// building; click handlers copy what they need.
QWidget* UpdateSheet::statusContent()
{
    const UpdateState& state = store_.updateState();
    const ResolvedLanguage language = store_.lang();
    if (std::holds_alternative<UpdateStates::Idle>(state)) {
        return infoCard(QStringLiteral("sparkles"), Theme::cpuUser(),
            text("Gotowy do sprawdzenia aktualizacji", "Ready to check for updates"),
            text("Orvantis weryfikuje podpisaną sumę SHA-256 i podpis pakietu przed instalacją.",
                "Orvantis verifies SHA-256 checksums and bundle signatures before installing."),
            false);
    }
    if (std::holds_alternative<UpdateStates::Checking>(state)) {
        return neutralCard(spinnerRow(qText(UpdateSheetTexts::checkingText(language)), {}));
    }
    if (const auto* upToDate = std::get_if<UpdateStates::UpToDate>(&state)) {
        return infoCard(QStringLiteral("checkmark.seal.fill"), Theme::liveGreen(),
            text("Masz najnowszą wersję Orvantis", "You're up to date"),
            text("Sprawdzono: ", "Last checked: ") + UpdateSheetTexts::checkedAtDate(upToDate->checkedAt), false);
    }
    if (const auto* available = std::get_if<UpdateStates::Available>(&state)) {
        return neutralCard(availableCard(available->update));
    }
    if (const auto* downloading = std::get_if<UpdateStates::Downloading>(&state)) {
        return neutralCard(downloadColumn(*downloading));
    }
    if (const auto* verifying = std::get_if<UpdateStates::Verifying>(&state)) {
        return neutralCard(spinnerRow(text("Weryfikacja SHA-256 i podpisu kodu…", "Verifying SHA-256 & code signature…"),
            qText(UpdateSheetTexts::versionText(verifying->update))));
    }
    if (const auto* ready = std::get_if<UpdateStates::ReadyToRelaunch>(&state)) {
        return infoCard(QStringLiteral("arrow.clockwise.circle.fill"), Theme::liveGreen(),
            text("Instalacja gotowa — ponowne uruchamianie…", "Ready — relaunching Orvantis…"),
            qText(UpdateSheetTexts::versionText(ready->update)), false);
    }
    if (const auto* manual = std::get_if<UpdateStates::ManualInstallReady>(&state)) {
        const QString installFolder = QString::fromStdString(TelemetryStore::runningBundleLocation().string());
        QWidget* card = infoCard(QStringLiteral("checkmark.circle.fill"), Theme::liveGreen(),
            text("Zweryfikowano wersję v", "Verified v") + qText(manual->update.version.shortString()),
            text("Bieżąca lokalizacja aplikacji jest tylko do odczytu lub uruchomiona poza katalogiem ",
                "Current app location is read-only or running outside ")
                + installFolder
                + text(". Otwórz zweryfikowaną paczkę ręcznie.", ". Open the verified app bundle directly."),
            false);
        auto* reveal = makeButton("updateReveal", QStringLiteral("folder"), TextStyles::caption(),
            text("Pokaż w menedżerze plików", "Reveal in File Manager"), this, Theme::cpuUser());
        connect(reveal, &QAbstractButton::clicked, this,
            [this, file = manual->fileURL] { store_.revealInFileManager(file); });
        auto* launch = makeButton("updateLaunch", QStringLiteral("play.fill"), TextStyles::caption(),
            text("Uruchom nową wersję", "Launch New Version"), this);
        connect(launch, &QAbstractButton::clicked, this,
            [this, file = manual->fileURL] { store_.launchStagedVersion(file); });
        return withButtons(card, reveal, launch);
    }
    // The one alternative left after the branches above. A state added to the variant without a
    // branch of its own would make this throw std::bad_variant_access.
    const auto& failed = std::get<UpdateStates::Failed>(state);
    // The message came from outside in part (curl texts, entry names, a manifest's version text).
    QWidget* card = infoCard(QStringLiteral("exclamationmark.triangle.fill"), Theme::criticalCoral(),
        text("Błąd aktualizacji", "Update Error"), UpdateSheetTexts::multilinePlain(failed.message), true);
    // Retry and manual download both act on the offered update, so without one, as after a failed
    // check, the error card stands alone.
    if (!store_.availableUpdate()) {
        return card;
    }
    auto* retry = makeButton("updateRetry", {}, TextStyles::caption(), text("Spróbuj ponownie", "Retry"), this,
        Theme::cpuUser());
    connect(retry, &QAbstractButton::clicked, this, [this] { store_.downloadAndInstallAvailableUpdate(); });
    auto* browser = makeButton("updateBrowser", {}, TextStyles::caption(),
        text("Pobierz z przeglądarki", "Download in Browser"), this);
    connect(browser, &QAbstractButton::clicked, this, [this] { store_.openManualDownload(); });
    return withButtons(card, retry, browser);
}

QWidget* UpdateSheet::infoCard(
    const QString& icon, const QColor& color, const QString& title, const QString& subtitle, bool capSubtitle)
{
    auto* card = new RoundedPanel(Theme::withOpacity(color, 0.09), 12, this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    row->setSpacing(10);
    QLabel* symbol = makeSymbolLabel(icon, color, 20, symbolBox, card);
    symbol->setObjectName(QStringLiteral("updateStatusSymbol"));
    symbol->setAccessibleName(icon);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    QLabel* titleLabel = makeLabel(title, TextStyles::subheadline(QFont::DemiBold), Theme::primaryLabel(), card, true);
    titleLabel->setObjectName(QStringLiteral("updateStatusTitle"));
    column->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        // The width left for the text is the sheet less 2 × 22 for its margins, 2 × 14 for the
        // card's, 22 for the symbol and 10 for the row spacing, so sheetWidth − 104. The final 10
        // must match the spacing set above.
        const int width = sheetWidth - 2 * contentInset - 2 * cardInset - symbolBox - 10;
        if (capSubtitle) {
            column->addWidget(cappedText(subtitle, TextStyles::caption(), Theme::secondaryLabel(), width,
                cappedTextHeight, "updateStatusSubtitle", card));
        } else {
            QLabel* line = makeLabel(subtitle, TextStyles::caption(), Theme::secondaryLabel(), card, true);
            line->setObjectName(QStringLiteral("updateStatusSubtitle"));
            column->addWidget(line);
        }
    }
    row->addLayout(column, 1);
    return card;
}

// Stacks the card over a row of two buttons. The holder becomes their parent, so the whole group
// is replaced as one when the state changes.
QWidget* UpdateSheet::withButtons(QWidget* card, QWidget* first, QWidget* second)
{
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    card->setParent(holder);
    column->addWidget(card);
    auto* buttons = new QHBoxLayout();
    first->setParent(holder);
    second->setParent(holder);
    buttons->addWidget(first);
    buttons->addWidget(second);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return holder;
}

// Takes over `content` and wraps it in a faintly tinted panel. It gives the states without a
// colour of their own the same frame and insets as infoCard().
QWidget* UpdateSheet::neutralCard(QWidget* content)
{
    auto* card = new RoundedPanel(Theme::withOpacity(Theme::primaryLabel(), 0.05), 12, this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    content->setParent(card);
    layout->addWidget(content);
    return card;
}

QWidget* UpdateSheet::spinnerRow(const QString& title, const QString& subtitle)
{
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new BusySpinner(holder), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    // The title is set in a heavier weight only when a second line follows it, to tell the two
    // apart.
    QLabel* titleLabel = makeLabel(title, TextStyles::subheadline(subtitle.isEmpty() ? QFont::Normal : QFont::DemiBold),
        Theme::primaryLabel(), holder, true);
    titleLabel->setObjectName(QStringLiteral("updateStatusTitle"));
    column->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        QLabel* line = makeLabel(subtitle, TextStyles::caption(), Theme::secondaryLabel(), holder);
        line->setObjectName(QStringLiteral("updateStatusSubtitle"));
        column->addWidget(line);
    }
    row->addLayout(column, 1);
    return holder;
}

// Builds the widgets without figures: `state` supplies only the version for the title.
// rebuildStatus() calls updateProgressInPlace() right afterwards, which keeps the formatting of
// the figures in one place.
QWidget* UpdateSheet::downloadColumn(const UpdateStates::Downloading& state)
{
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    QLabel* title = makeLabel(text("Pobieranie Orvantis v", "Downloading Orvantis v")
            + qText(state.update.version.shortString()) + QStringLiteral("…"),
        TextStyles::subheadline(QFont::DemiBold), Theme::primaryLabel(), holder);
    title->setObjectName(QStringLiteral("updateStatusTitle"));
    row->addWidget(title);
    row->addStretch(1);
    percent_ = makeLabel({}, TextStyles::caption(QFont::Bold), Theme::cpuUser(), holder);
    percent_->setObjectName(QStringLiteral("updatePercent"));
    row->addWidget(percent_);
    column->addLayout(row);
    progress_ = new QProgressBar(holder);
    progress_->setObjectName(QStringLiteral("updateProgress"));
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    column->addWidget(progress_);
    bytes_ = makeLabel({}, TextStyles::caption2(), Theme::secondaryLabel(), holder);
    bytes_->setObjectName(QStringLiteral("updateBytes"));
    column->addWidget(bytes_);
    return holder;
}

QWidget* UpdateSheet::availableCard(const AvailableUpdate& update)
{
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    QLabel* title = makeLabel(text("Dostępna nowa wersja", "New Version Available"), TextStyles::subheadline(QFont::Bold),
        Theme::liveGreen(), holder);
    title->setObjectName(QStringLiteral("updateStatusTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* badge = new CapsuleLabel(
        qText(UpdateSheetTexts::versionBadge(AppBrand::appVersion().toStdString(), update)), Theme::cpuUser(), holder);
    badge->setObjectName(QStringLiteral("updateVersionBadge"));
    titleRow->addWidget(badge);
    column->addLayout(titleRow);

    const std::string& notes = update.releaseNotes(store_.lang());
    // With no notes for the current language the panel is left out, rather than shown as an empty
    // box.
    if (!notes.empty()) {
        auto* panel = new RoundedPanel(Theme::withOpacity(Theme::primaryLabel(), 0.04), 10, holder);
        auto* inside = new QVBoxLayout(panel);
        inside->setContentsMargins(notesInset, notesInset, notesInset, notesInset);
        // Here the text has sheetWidth − 92: 44 for the sheet's margins, 28 for the card's and 20
        // for the panel's. The height cap is also reduced by 20, so that the panel with its
        // margins stays within cappedTextHeight.
        const int width = sheetWidth - 2 * contentInset - 2 * cardInset - 2 * notesInset;
        inside->addWidget(cappedText(UpdateSheetTexts::multilinePlain(notes), TextStyles::caption(),
            Theme::secondaryLabel(), width, cappedTextHeight - 2 * notesInset, "updateNotes", panel));
        column->addWidget(panel);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* install = makeButton("updateDownloadInstall", QStringLiteral("arrow.down.circle.fill"),
        TextStyles::caption(QFont::DemiBold), text("Pobierz i zainstaluj teraz", "Download & Install Now"), holder,
        Theme::cpuUser());
    connect(install, &QAbstractButton::clicked, this, [this] { store_.downloadAndInstallAvailableUpdate(); });
    auto* manual = makeButton("updateManualDownload", {}, TextStyles::caption(), text("Pobierz ręcznie", "Manual Download"), holder);
    connect(manual, &QAbstractButton::clicked, this, [this] { store_.openManualDownload(); });
    auto* skip = new QPushButton(text("Pomiń", "Skip"), holder);
    skip->setObjectName(QStringLiteral("updateSkip"));
    skip->setFlat(true);
    skip->setFont(TextStyles::caption());
    skip->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default unless told otherwise, so the Enter key could
    // press this one and skip the update unintentionally.
    skip->setAutoDefault(false);
    QPalette palette = skip->palette();
    palette.setColor(QPalette::ButtonText, Theme::secondaryLabel());
    skip->setPalette(palette);
    connect(skip, &QAbstractButton::clicked, this, [this] { store_.skipAvailableUpdate(); });
    buttons->addWidget(install);
    buttons->addWidget(manual);
    buttons->addStretch(1);
    buttons->addWidget(skip);
    column->addLayout(buttons);

    // A size of zero or less counts as unknown, and the line is left out.
    if (update.asset.sizeBytes >= 1) {
        QLabel* size = makeLabel(text("Rozmiar: ", "Size: ") + UpdateSheetTexts::byteCount(update.asset.sizeBytes)
                + text(" · Weryfikacja SHA-256", " · SHA-256 verified"),
            TextStyles::caption2(), Theme::secondaryLabel(), holder);
        size->setObjectName(QStringLiteral("updateSizeLine"));
        column->addWidget(size);
    }
    return holder;
}

void UpdateSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window colour goes down first as a base, and the material is painted over it. The radius
    // of 0 makes the material cover the whole rectangle, corners included.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    Glass::paintMaterial(painter, Glass::roundedRect(QRectF(rect()), 0));
}

}
