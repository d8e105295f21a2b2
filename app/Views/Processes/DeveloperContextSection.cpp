/*
 * Fills one fixed widget tree with the start context of the chosen process; just the environment
 * rows are made and deleted on demand. Store signals lead to refresh(), which shows the loading
 * row, the section or neither, and calls rebuild() when the context differs from built_. That copy
 * feeds the copy button, the toggle's count and the rows, so it has to be set before buildRows()
 * runs. Rows arrive in chunks through addRows(), where a generation number stops chunks queued for
 * an earlier list. showRow() decides between value and mask from the set of revealed keys.
 */
#include "app/Views/Processes/DeveloperContextSection.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/InspectorParts.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/ProcessPageTexts.hpp"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace orvantis {

using InspectorParts::label;

namespace {

// The line limit showRow() passes to clampLines() for a value; the accessible name is not cut by
// it.
constexpr int envValueLines = 3;

// The badge chip: green text on a green capsule.
class BadgeLabel final : public QLabel {
public:
    explicit BadgeLabel(QWidget* parent)
        : QLabel(parent)
    {
        // Fixed to plain text, because QLabel would otherwise detect markup in the badge and
        // render it.
        setTextFormat(Qt::PlainText);
        setFont(TextStyles::system(10, QFont::DemiBold));
        InspectorParts::setColor(*this, Theme::liveGreen());
        setContentsMargins(6, 2, 6, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath capsule;
        // A radius of half the height turns the short sides into semicircles whatever the font
        // size.
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, Theme::withOpacity(Theme::liveGreen(), 0.14));
        // The base class opens its own painter on this widget, and Qt allows one active painter
        // per widget, so this one ends first. Drawing the capsule before the base call also keeps
        // the text on top.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// Adds a tinted box to the stack and returns the label inside it. The box is a child of the block,
// which therefore deletes both; the caller keeps just the label to set its text.
QLabel* valueBox(QWidget* block, QVBoxLayout* stack)
{
    auto* box = new InspectorParts::TintedBox(8, 0.04, block);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 8, 8, 8);
    QLabel* value = label(TextStyles::caption2(), Theme::withOpacity(Theme::primaryLabel(), 0.85), box);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    inner->addWidget(value);
    stack->addWidget(box);
    return value;
}

// Both fonts are made on the first call and live until the program ends, so the returned reference
// stays valid. A weight other than Normal gets the semibold font.
const QFont& monospaced(QFont::Weight weight)
{
    static const auto make = [](QFont::Weight chosen) {
        QFont font = TextStyles::system(10.5, chosen);
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
        return font;
    };
    static const QFont regular = make(QFont::Normal);
    static const QFont semibold = make(QFont::DemiBold);
    return weight == QFont::Normal ? regular : semibold;
}

// Wrapping within a path or a token: a QLabel breaks only at spaces, so long unbroken values get
// zero-width break chances for display only. Copying goes through the original text.
QString breakable(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (QChar c : text) {
        out.append(c);
        // The run counts characters since the last space or break. A token of 50 letters gets
        // breaks after letters 24 and 48, while "/usr/lib" gets one after each slash and so wraps
        // between folders first.
        run = c.isSpace() ? 0 : run + 1;
        if (run >= 24 || c == QLatin1Char('/')) {
            out.append(QChar(0x200B));
            run = 0;
        }
    }
    return out;
}

}

DeveloperContextSection::DeveloperContextSection(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->setSpacing(0);

    loading_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(8);
    auto* spinner = new QProgressBar(loading_);
    // An equal minimum and maximum of 0 puts the bar in Qt's busy state, since the loading has no
    // known length.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(36, 6);
    loadingRow->addWidget(spinner);
    loadingText_ = label(TextStyles::caption(), Theme::secondaryLabel(), loading_);
    loadingRow->addWidget(loadingText_, 1);
    outer->addWidget(loading_);

    section_ = new QWidget(this);
    auto* stack = new QVBoxLayout(section_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    title_ = label(TextStyles::caption(QFont::DemiBold), Theme::secondaryLabel(), section_);
    badge_ = new BadgeLabel(section_);
    header->addWidget(title_);
    header->addWidget(badge_);
    header->addStretch(1);
    stack->addLayout(header);

    cwdBlock_ = new QWidget(section_);
    auto* cwdStack = new QVBoxLayout(cwdBlock_);
    cwdStack->setContentsMargins(0, 0, 0, 0);
    cwdStack->setSpacing(3);
    auto* cwdHeader = new QHBoxLayout;
    cwdTitle_ = label(TextStyles::caption2(), Theme::secondaryLabel(), cwdBlock_);
    copy_ = new ProcessPageButton(ProcessPageButton::Style::plain, QStringLiteral("doc.on.doc"), TextStyles::caption2(),
                                  cwdBlock_);
    cwdHeader->addWidget(cwdTitle_);
    cwdHeader->addStretch(1);
    cwdHeader->addWidget(copy_);
    cwdStack->addLayout(cwdHeader);
    cwd_ = valueBox(cwdBlock_, cwdStack);
    stack->addWidget(cwdBlock_);

    argvBlock_ = new QWidget(section_);
    auto* argvStack = new QVBoxLayout(argvBlock_);
    argvStack->setContentsMargins(0, 0, 0, 0);
    argvStack->setSpacing(3);
    argvTitle_ = label(TextStyles::caption2(), Theme::secondaryLabel(), argvBlock_);
    argvStack->addWidget(argvTitle_);
    argv_ = valueBox(argvBlock_, argvStack);
    stack->addWidget(argvBlock_);

    envBlock_ = new QWidget(section_);
    auto* envStack = new QVBoxLayout(envBlock_);
    envStack->setContentsMargins(0, 0, 0, 0);
    envStack->setSpacing(4);
    toggle_ = new ProcessPageButton(ProcessPageButton::Style::plain, QStringLiteral("chevron.right"),
                                    TextStyles::caption2(QFont::DemiBold), envBlock_);
    envStack->addWidget(toggle_, 0, Qt::AlignLeft);
    envList_ = new QWidget(envBlock_);
    envLayout_ = new QVBoxLayout(envList_);
    envLayout_->setContentsMargins(0, 0, 0, 0);
    envLayout_->setSpacing(4);
    envStack->addWidget(envList_);
    stack->addWidget(envBlock_);
    outer->addWidget(section_);

    // Copies from built_ and not from the label, whose text carries the zero-width breaks added by
    // breakable(). With no context built the click leaves the clipboard alone.
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        if (built_)
            QGuiApplication::clipboard()->setText(ProcessPageTexts::pasteSafe(built_->workingDirectory));
    });
    connect(toggle_, &QAbstractButton::clicked, this, [this] { setEnvExpanded(!isEnvExpanded_); });
    // Both signals lead to the same refresh(), which reads the context and the loading flag
    // afresh, so it does not matter which of them the store sends first.
    connect(&store_, &TelemetryStore::inspectedDeveloperContextChanged, this, &DeveloperContextSection::refresh);
    connect(&store_, &TelemetryStore::isLoadingDeveloperContextChanged, this, &DeveloperContextSection::refresh);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, [this] {
        // The context itself is unchanged by a new language, so refresh() would find it equal to
        // built_ and keep the old texts. Emptying built_ forces the rebuild.
        built_.reset();
        refresh();
    });
    loading_->hide();
    section_->hide();
}

// Filters the store's context by pid, so a context still held for the previously inspected process
// counts as absent. The static empty optional gives the mismatch case something lasting to return
// by reference.
const std::optional<ProcessDeveloperContext>& DeveloperContextSection::shownContext() const
{
    static const std::optional<ProcessDeveloperContext> none;
    const std::optional<ProcessDeveloperContext>& context = store_.inspectedDeveloperContext();
    return context && context->pid == pid_ ? context : none;
}

void DeveloperContextSection::setPid(std::int32_t pid)
{
    // A repeated call for the same process keeps its reveals and expansion once its context is
    // built or its loading row is on screen. isVisible() also depends on the parents being shown,
    // unlike the isHidden() used by the two queries below.
    if (pid == pid_ && (built_ || loading_->isVisible()))
        return;
    pid_ = pid;
    // Reveals are stored by key name alone, so they must go before the next process is shown: a
    // "TOKEN" revealed in one process would otherwise appear unmasked in another. The resets come
    // before refresh() because a rebuild reads them.
    revealedEnvKeys_.clear();
    isEnvExpanded_ = false;
    built_.reset();
    refresh();
}

// isHidden() tells whether the row itself was hidden, so the answer holds even while the window or
// a parent is not on screen.
bool DeveloperContextSection::isLoadingShown() const
{
    return !loading_->isHidden();
}

bool DeveloperContextSection::isSectionShown() const
{
    return !section_->isHidden();
}

// Chooses what is seen: the loading row while the store loads and has no context for this pid, the
// section when at least one of the three parts has content, otherwise neither. A context that is
// already there stays visible during a reload.
void DeveloperContextSection::refresh()
{
    const std::optional<ProcessDeveloperContext>& context = shownContext();
    const bool hasContent = context
        && (!context->workingDirectory.empty() || !context->commandLine.empty() || !context->environment.empty());
    const bool loading = store_.isLoadingDeveloperContext() && !context;
    loadingText_->setText(qText(store_.text("Odczytywanie kontekstu deweloperskiego…", "Loading developer context…")));
    loading_->setVisible(loading);
    section_->setVisible(hasContent);
    // Compared by value, so a reload that brings equal data leaves labels, selections and rows
    // untouched. A context without content is not built.
    if (hasContent && built_ != context)
        rebuild(*context);
}

// Fills the section from a copy of the context. Reveals are trimmed to the keys still present
// before the rows are made, as showRow() consults that set for each row.
void DeveloperContextSection::rebuild(const ProcessDeveloperContext& context)
{
    built_ = context;
    ++rebuildCount_;
    title_->setText(qText(store_.text("Kontekst deweloperski", "Developer Context")));
    badge_->setVisible(context.projectBadge.has_value());
    badge_->setText(context.projectBadge ? OutsideText::plain(*context.projectBadge) : QString());

    cwdBlock_->setVisible(!context.workingDirectory.empty());
    cwdTitle_->setText(qText(store_.text("Katalog roboczy (cwd)", "Working Directory (cwd)")));
    copy_->setToolTip(qText(store_.text("Kopiuj cwd", "Copy cwd")));
    copy_->setAccessibleName(copy_->toolTip());
    cwd_->setText(breakable(OutsideText::plain(context.workingDirectory)));
    // Assistive tools get the text without the zero-width breaks that the visible label needs.
    cwd_->setAccessibleName(OutsideText::plain(context.workingDirectory));

    argvBlock_->setVisible(!context.commandLine.empty());
    argvTitle_->setText(qText(store_.text("Argumenty uruchomienia (argv)", "Command Arguments (argv)")));
    argv_->setText(breakable(OutsideText::plain(context.commandLine)));
    argv_->setAccessibleName(OutsideText::plain(context.commandLine));

    envBlock_->setVisible(!context.environment.empty());
    // Reveals of keys the process no longer has are dropped with them.
    std::erase_if(revealedEnvKeys_, [&](const std::string& key) {
        return std::ranges::none_of(context.environment, [&](const ProcessEnvVar& var) { return var.key == key; });
    });
    buildRows();
    updateToggle();
}

void DeveloperContextSection::setEnvExpanded(bool expanded)
{
    if (expanded == isEnvExpanded_)
        return;
    isEnvExpanded_ = expanded;
    // Collapsing deletes the rows and with them the revealed texts, but revealedEnvKeys_ is kept,
    // so opening the list again shows the same values unmasked.
    buildRows();
    updateToggle();
}

void DeveloperContextSection::updateToggle()
{
    const std::size_t count = built_ ? built_->environment.size() : 0;
    toggle_->setSymbol(isEnvExpanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    toggle_->setLabel(qText(store_.text("Zmienne środowiskowe (", "Environment Variables (")) + QString::number(count)
                      + QLatin1Char(')'));
    envList_->setVisible(isEnvExpanded_);
}

void DeveloperContextSection::buildRows()
{
    // A new number makes an addRows() call still waiting in the event loop return at once, so it
    // cannot add rows of the old list to the new one.
    ++rowsGeneration_;
    for (EnvRow& row : rows_)
        delete row.keyLabel->parentWidget();
    // addRows() uses the size of rows_ as its next index, so the vector has to be empty before a
    // new list starts.
    rows_.clear();
    if (!isEnvExpanded_ || !built_)
        return;
    rows_.reserve(built_->environment.size());
    addRows(rowsGeneration_);
}

// Appends the next chunk and queues itself while rows are missing. With 60 variables and 24 rows
// per turn, the list grows to 24, 48 and then 60 rows. The row at index i always belongs to
// environment[i].
void DeveloperContextSection::addRows(int generation)
{
    // setPid() can empty built_ without a rebuild following, which leaves the generation
    // unchanged; the second test covers a chunk that was queued before that.
    if (generation != rowsGeneration_ || !built_)
        return;
    // The first rows at once, the rest a chunk per event-loop turn: a long environment opens without
    // holding up the window.
    const std::size_t end = std::min(built_->environment.size(), rows_.size() + rowsPerTurn);
    for (std::size_t i = rows_.size(); i < end; ++i) {
        const ProcessEnvVar& var = built_->environment[i];
        auto* box = new InspectorParts::TintedBox(6, 0.035, envList_);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        EnvRow row;
        row.key = var.key;
        row.isSensitive = var.isSensitive;
        row.keyLabel = label(monospaced(QFont::DemiBold), var.isSensitive ? Theme::warningAmber() : Theme::primaryLabel(), box);
        row.keyLabel->setText(OutsideText::plain(var.key));
        row.valueLabel = label(monospaced(QFont::Normal), Theme::secondaryLabel(), box);
        row.valueLabel->setWordWrap(true);
        // Selectable from the moment the pointer reaches it: a text control per row up front would make
        // opening a long environment slow.
        row.valueLabel->installEventFilter(this);
        row.valueLabel->setCursor(Qt::IBeamCursor);
        texts->addWidget(row.keyLabel);
        texts->addWidget(row.valueLabel);
        line->addLayout(texts, 1);
        if (var.isSensitive) {
            row.reveal = new ProcessPageButton(ProcessPageButton::Style::plain, QStringLiteral("eye"), TextStyles::caption2(), box);
            // Copied for the lambda, because var refers into built_, which a later rebuild
            // replaces.
            const std::string key = var.key;
            connect(row.reveal, &QAbstractButton::clicked, this, [this, key] { toggleReveal(key); });
            line->addWidget(row.reveal, 0, Qt::AlignTop);
        }
        envLayout_->addWidget(box);
        rows_.push_back(row);
        showRow(rows_.back(), i);
    }
    if (rows_.size() < built_->environment.size())
        QTimer::singleShot(0, this, [this, generation] { addRows(generation); });
}

// Writes the value or the mask into an existing row, so a reveal needs no new widgets. built_ must
// hold a context, and the index must be the row's own position.
void DeveloperContextSection::showRow(EnvRow& row, std::size_t index)
{
    const ProcessEnvVar& var = built_->environment[index];
    const bool shown = !var.isSensitive || revealedEnvKeys_.contains(var.key);
    // A masked value is in no property of any widget: only the bullets are.
    const QString value = shown ? OutsideText::plain(var.value) : qText(mask);
    // The list's current width less 40, but at least 120: a list 300 wide gives 260, and one not
    // yet laid out, with a width of 100, gives 120 instead of 60.
    const int width = std::max(envList_->width() - 40, 120);
    row.valueLabel->setText(InspectorParts::clampLines(value, row.valueLabel->font(), width, envValueLines));
    row.valueLabel->setAccessibleName(value);
    if (row.reveal) {
        row.reveal->setSymbol(shown ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
        row.reveal->setAccessibleName(shown ? qText(store_.text("Ukryj sekret", "Hide secret"))
                                            : qText(store_.text("Odsłoń sekret", "Reveal secret")));
    }
}

// Runs before the label handles the event, so a press that arrives without an Enter can already
// start a selection. The flag test keeps later events from setting the flags again, and the event
// is passed on.
bool DeveloperContextSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseButtonPress) {
        if (auto* value = qobject_cast<QLabel*>(watched); value && !(value->textInteractionFlags() & Qt::TextSelectableByMouse))
            value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return QWidget::eventFilter(watched, event);
}

// erase() returns 0 when the key was not revealed, and then it is inserted. Rows sharing the key
// change together, and a row still waiting in a later chunk picks up the state when it is made.
void DeveloperContextSection::toggleReveal(const std::string& key)
{
    if (!revealedEnvKeys_.erase(key))
        revealedEnvKeys_.insert(key);
    if (!built_)
        return;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            showRow(rows_[i], i);
}

}
