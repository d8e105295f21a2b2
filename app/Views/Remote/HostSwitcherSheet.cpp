/*
 * Shows the dialog where the user picks the local machine or a saved SSH host, imports entries
 * from the SSH configuration, and adds, edits, tests or saves a host. The constructor builds a
 * header, a list column and a form column; the list is filled at the first show and again whenever
 * the store reports changed hosts, a changed active host or a changed language. The form's state
 * lives in editingID_, isTesting_ and the text fields, and refreshFormState derives the buttons
 * from them. Saving writes the password to the keyring before the host goes to the store, and a
 * connection test runs in the background and comes back through applyTestResult.
 */
#include "app/Views/Remote/HostSwitcherSheet.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowToolbar.hpp"
#include "app/Views/Remote/ConnectionTestRunner.hpp"
#include "app/Views/Remote/HostSheetParts.hpp"
#include "app/Views/Remote/LazyRowList.hpp"
#include "core/Remote/SSHKeychainStore.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvantis
{

namespace
{

QString qText(std::string_view text)
{
    // A string_view need not end in a null character, so the size is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makeLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps markup characters in a label's text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

OneLineLabel* makeLine(const QFont& font, const QColor& color, const QString& text, QWidget* parent)
{
    auto* label = new OneLineLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The text comes last because OneLineLabel cuts it with the font set at that moment.
    label->setFullText(text);
    return label;
}

QPushButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a text field
    // would then click one of them.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}


QToolButton* makeSymbolButton(const QString& symbol, const QColor& color, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(rowSymbolIcon(symbol, color, 14));
    button->setIconSize(QSize(14, 14));
    // The button shows only an icon, so the name serves both screen readers and the tooltip. The
    // close button passes an empty name here and gets its real one in refreshTexts.
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

QColor rowFill(bool active)
{
    // The active host's row is filled twice as strongly as the others, 0.08 against 0.04.
    return Theme::withOpacity(Theme::primaryLabel(), active ? 0.08 : 0.04);
}

}

HostSwitcherSheet::HostSwitcherSheet(TelemetryStore& store, SSHKeychainStore& passwords, QWidget* parent)
    : QDialog(parent)
    , store_(store)
    , passwords_(passwords)
{
    setObjectName(QStringLiteral("hostSwitcherSheet"));
    // Qt deletes the dialog once it is closed, so it must be created with new, and work that can
    // outlast it, such as a connection test, needs a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    buildHeader(layout);
    layout->addWidget(new Divider(Qt::Horizontal, 0.3, this));

    auto* body = new QHBoxLayout();
    body->setSpacing(16);
    body->setAlignment(Qt::AlignTop);
    body->addWidget(buildListColumn());
    body->addWidget(new Divider(Qt::Vertical, 0.25, this));
    body->addWidget(buildFormColumn(), 1);
    layout->addLayout(body, 1);

    // finished follows both accept() and reject(), so the store's flag is cleared whether the
    // sheet was closed by connecting, by switching or by the close button.
    connect(this, &QDialog::finished, this, [this] { store_.setIsHostSheetPresented(false); });
    connect(&store_, &TelemetryStore::savedRemoteHostsChanged, this, &HostSwitcherSheet::rebuildList);
    connect(&store_, &TelemetryStore::activeRemoteHostIDChanged, this, &HostSwitcherSheet::rebuildList);
    // List rows take their texts when they are created, so a language change needs a rebuilt list
    // as well as new texts for the header and form.
    connect(&store_, &TelemetryStore::languageSettingChanged, this, [this] {
        refreshTexts();
        rebuildList();
    });
    // Both calls write to widgets made by the three build methods, so they have to come after
    // them; until then the buttons and most labels have no text. The list stays empty until
    // showEvent.
    refreshTexts();
    refreshFormState();
}

HostSwitcherSheet::~HostSwitcherSheet() = default;

QString HostSwitcherSheet::text(std::string_view polish, std::string_view english) const
{
    return qText(store_.text(polish, english));
}

void HostSwitcherSheet::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    title_ = makeLabel(TextStyles::title3(QFont::Bold), Theme::primaryLabel(), this);
    subtitle_ = makeLabel(TextStyles::caption(), Theme::secondaryLabel(), this);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->addStretch(1);
    closeButton_ = makeSymbolButton(QStringLiteral("xmark"), Theme::primaryLabel(), QString(), this);
    closeButton_->setObjectName(QStringLiteral("hostSheetClose"));
    // Closing goes through reject(), which also leads to the finished handler.
    connect(closeButton_, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(closeButton_, 0, Qt::AlignVCenter);
    layout->addLayout(header);
}

QWidget* HostSwitcherSheet::buildListColumn()
{
    auto* column = new QWidget(this);
    // The fixed width leaves the rest of the sheet to the form, the only column added with a
    // stretch factor.
    column->setFixedWidth(340);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    listTitle_ = makeLabel(TextStyles::subheadline(QFont::DemiBold), Theme::primaryLabel(), column);
    layout->addWidget(listTitle_);

    auto* scroll = new QScrollArea(column);
    scroll->setObjectName(QStringLiteral("hostListScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(380);
    scroll->viewport()->setAutoFillBackground(false);
    listContent_ = new QWidget(scroll);
    listContent_->setObjectName(QStringLiteral("hostList"));
    listContent_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    scroll->setWidget(listContent_);
    // rebuildList hands its rows to this object, so it has to exist before the first rebuild. The
    // rows are children of listContent_, whose layout it receives.
    rows_ = new LazyRowList(scroll, listLayout_);
    // The list takes the column's height up to its cap; what is left stays below it.
    layout->addWidget(scroll, 1);
    layout->addStretch(0);
    return column;
}

QWidget* HostSwitcherSheet::buildFormColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    formHeading_ = makeLabel(TextStyles::subheadline(QFont::DemiBold), Theme::primaryLabel(), column);
    formHeading_->setObjectName(QStringLiteral("hostFormHeading"));
    layout->addWidget(formHeading_);

    auto* fieldsLayout = new QVBoxLayout();
    fieldsLayout->setSpacing(8);
    // Makes one labelled input and returns its row and edit. Both language versions of the label
    // are recorded in fieldLabels_, so refreshTexts can fill in the label, which is created empty,
    // and change it later. The placeholder is set once and stays the same in both languages.
    auto field = [&](const char* polish, const char* english, const char* placeholder, const char* name) {
        auto* row = new QVBoxLayout();
        row->setSpacing(4);
        QLabel* label = makeLabel(TextStyles::caption(QFont::Medium), Theme::secondaryLabel(), column);
        auto* edit = new QLineEdit(column);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(QString::fromUtf8(placeholder));
        // Besides linking the label to its input for keyboard and accessibility use, the buddy is
        // how refreshTexts gets from a label to its edit.
        label->setBuddy(edit);
        fieldLabels_.push_back({ label, polish, english });
        row->addWidget(label);
        row->addWidget(edit);
        return std::pair { row, edit };
    };
    auto [nameRow, nameEdit] = field("Nazwa wyświetlana", "Display Name", "Production VPS", "displayNameField");
    displayName_ = nameEdit;
    fieldsLayout->addLayout(nameRow);
    auto [hostRow, hostEdit] = field("Host / IP / Alias", "Host / IP / Alias", "192.168.1.50 or prod-box", "hostField");
    host_ = hostEdit;
    fieldsLayout->addLayout(hostRow);
    auto* userPort = new QHBoxLayout();
    userPort->setSpacing(10);
    auto [userRow, userEdit] = field("Użytkownik", "User", "ubuntu / root", "userField");
    user_ = userEdit;
    userPort->addLayout(userRow, 1);
    auto [portRow, portEdit] = field("Port", "Port", "22", "portField");
    port_ = portEdit;
    port_->setFixedWidth(90);
    // Set before textChanged is connected below: refreshFormState touches buttons that are created
    // only further down, so no field may change between that connection and the end of this
    // method.
    port_->setText(QStringLiteral("22"));
    userPort->addLayout(portRow);
    fieldsLayout->addLayout(userPort);
    auto [identityRow, identityEdit]
        = field("Klucz prywatny (-i, opcjonalnie)", "Private Key (-i, optional)", "~/.ssh/id_ed25519", "identityField");
    identity_ = identityEdit;
    fieldsLayout->addLayout(identityRow);
    auto [passwordRow, passwordEdit]
        = field("Hasło SSH (opcjonalnie, Pęk kluczy)", "SSH Password (optional, Keychain)", "", "passwordField");
    password_ = passwordEdit;
    password_->setEchoMode(QLineEdit::Password);
    fieldsLayout->addLayout(passwordRow);
    layout->addLayout(fieldsLayout);
    // Each edit of a field runs refreshFormState, although of the field texts only the host
    // affects which buttons are enabled.
    for (QLineEdit* edit : { displayName_, host_, user_, port_, identity_, password_ }) {
        // The Return key triggers nothing here.
        connect(edit, &QLineEdit::textChanged, this, &HostSwitcherSheet::refreshFormState);
    }

    // The panel starts with an invalid colour and hidden; showStatus gives it a fill before
    // showing it.
    statusRow_ = new RoundedPanel(QColor(), 10, column);
    statusRow_->setObjectName(QStringLiteral("hostTestStatus"));
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(10, 10, 10, 10);
    statusLayout->setSpacing(8);
    statusIcon_ = new QLabel(statusRow_);
    statusIcon_->setFixedWidth(16);
    statusLayout->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    // A long error is cut after three lines, so it cannot push the buttons out of the fixed-size
    // sheet; its full text remains the label's accessible name.
    statusText_ = new LinesLabel(3, statusRow_);
    statusText_->setObjectName(QStringLiteral("hostTestStatusText"));
    statusText_->setFont(TextStyles::caption());
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusLayout->addWidget(statusText_, 1);
    statusRow_->hide();
    layout->addWidget(statusRow_);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    newButton_ = makeButton(QString(), column);
    newButton_->setObjectName(QStringLiteral("hostFormNew"));
    connect(newButton_, &QPushButton::clicked, this, &HostSwitcherSheet::resetForm);
    buttons->addWidget(newButton_);
    testButton_ = makeButton(QString(), column);
    testButton_->setObjectName(QStringLiteral("hostFormTest"));
    testButton_->setIcon(symbolIcon(QStringLiteral("antenna.radiowaves.left.and.right"), Theme::primaryLabel(), 14));
    connect(testButton_, &QPushButton::clicked, this, &HostSwitcherSheet::runConnectionTest);
    buttons->addWidget(testButton_);
    testProgress_ = new QProgressBar(column);
    // A range of 0 to 0 makes Qt show a busy indicator, as the test reports no progress. The bar
    // and the Test button share this place in the row, and refreshFormState shows one of them at a
    // time.
    testProgress_->setRange(0, 0);
    testProgress_->setTextVisible(false);
    testProgress_->setFixedWidth(testButton_->sizeHint().width());
    testProgress_->setMaximumHeight(8);
    testProgress_->hide();
    buttons->addWidget(testProgress_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    saveButton_ = makeButton(QString(), column);
    saveButton_->setObjectName(QStringLiteral("hostFormSave"));
    // Save and Connect run the same method, so both store the host; the flag only decides whether
    // a connection follows.
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAndConnect(false); });
    buttons->addWidget(saveButton_);
    connectButton_ = makeButton(QString(), column);
    connectButton_->setObjectName(QStringLiteral("hostFormConnect"));
    connectButton_->setIcon(symbolIcon(QStringLiteral("bolt.fill"), Qt::white, 14));
    // The disabled colour is written with its alpha as #AARRGGBB, because name() without a format
    // would drop the opacity and make the disabled button look enabled.
    connectButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                                 "padding: 4px 12px; } QPushButton:disabled { background: %2; }")
            .arg(Theme::cpuUser().name(), Theme::withOpacity(Theme::cpuUser(), 0.4).name(QColor::HexArgb)));
    connect(connectButton_, &QPushButton::clicked, this, [this] { saveAndConnect(true); });
    buttons->addWidget(connectButton_);
    layout->addLayout(buttons);
    return column;
}

void HostSwitcherSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can receive several show events, for example when it is restored after being
    // minimised. Only the first one reads the SSH configuration and fills the list.
    if (!presented_) {
        presented_ = true;
        // Read afresh at every presentation: the file may have changed since the last one.
        sshConfigEntries_ = store_.importSSHConfigHosts();
        rebuildList();
    }
}

// Sets the texts of the header and form in the store's current language, both at construction and
// after a language change. List rows are not touched here, since rebuildList creates them anew.
void HostSwitcherSheet::refreshTexts()
{
    setWindowTitle(text("Zdalne hosty SSH (Remote Zelkon)", "Remote SSH Hosts (Remote Zelkon)"));
    title_->setText(windowTitle());
    subtitle_->setText(text("Monitoruj zdalne serwery Linux/macOS po czystym SSH bez instalacji agenta.",
        "Monitor remote Linux/macOS servers over pure SSH with zero agent installation."));
    const QString close = text("Zamknij", "Close");
    closeButton_->setAccessibleName(close);
    closeButton_->setToolTip(close);
    listTitle_->setText(text("Zapisane serwery", "Saved Servers"));
    for (const FieldLabel& field : fieldLabels_) {
        field.label->setText(text(field.polish, field.english));
        // The accessible name is read back from the label, so the label's text must be set first.
        if (auto* edit = qobject_cast<QLineEdit*>(field.label->buddy())) {
            edit->setAccessibleName(field.label->text());
        }
    }
    // The one placeholder that is translated; buildFormColumn leaves it empty.
    password_->setPlaceholderText(
        text("Pozostaw puste dla klucza SSH / ssh-agent", "Leave empty for SSH key / ssh-agent"));
    newButton_->setText(text("Nowy", "New"));
    testButton_->setText(text("Testuj", "Test"));
    testProgress_->setAccessibleName(text("Testowanie połączenia", "Testing the connection"));
    saveButton_->setText(text("Zapisz", "Save"));
    connectButton_->setText(text("Połącz", "Connect"));
    formHeading_->setText(
        editingID_ ? text("Edytuj host SSH", "Edit SSH Host") : text("Dodaj nowy host SSH", "Add New SSH Host"));
}

// Derives the visibility and enabled state of the form's buttons and its heading from editingID_,
// isTesting_ and the host text. Call it after changing either member, since nothing else brings
// the buttons up to date. While a test runs for host "box", the busy bar replaces Test, but Save
// and Connect stay enabled.
void HostSwitcherSheet::refreshFormState()
{
    const bool hasHost = HostForm::hasHost(host_->text());
    // New is offered only while a saved host is being edited, as the way back to an empty form.
    newButton_->setVisible(editingID_.has_value());
    testButton_->setVisible(!isTesting_);
    testProgress_->setVisible(isTesting_);
    testButton_->setEnabled(hasHost && !isTesting_);
    saveButton_->setEnabled(hasHost);
    connectButton_->setEnabled(hasHost);
    formHeading_->setText(
        editingID_ ? text("Edytuj host SSH", "Edit SSH Host") : text("Dodaj nowy host SSH", "Add New SSH Host"));
}

// Shows the outcome of an action in the coloured row under the fields, or hides the row when there
// is no message. Callers that only want it hidden pass the current statusSuccess_, which leaves
// that flag as it was.
void HostSwitcherSheet::showStatus(std::optional<QString> message, bool success)
{
    statusMessage_ = std::move(message);
    statusSuccess_ = success;
    if (!statusMessage_) {
        statusRow_->hide();
        return;
    }
    const QColor& colour = success ? Theme::liveGreen() : Theme::criticalCoral();
    statusRow_->setFill(Theme::withOpacity(colour, 0.12));
    const QString symbol = success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
    statusIcon_->setPixmap(symbolIcon(symbol, colour, 16).pixmap(16, 16));
    // The fill, icon and text are replaced before the row is shown, so it never appears with those
    // of an earlier message.
    statusText_->setFullText(*statusMessage_);
    statusRow_->show();
}

HostForm::Fields HostSwitcherSheet::fields() const
{
    // The values are matched to the struct by position, and all six are QStrings, so a swapped
    // pair would still compile: keep the order of HostForm::Fields.
    return { displayName_->text(), host_->text(), user_->text(), port_->text(), identity_->text(), password_->text() };
}

// Fills the form from a saved host and remembers its id, so that a later save updates that host
// instead of adding one.
void HostSwitcherSheet::loadIntoForm(const RemoteHostConfig& host)
{
    editingID_ = host.id;
    // The keyring is asked only for hosts flagged as having a password; for the others the field
    // ends up empty.
    const HostForm::Fields loaded
        = HostForm::fieldsOf(host, host.hasStoredPassword ? passwords_.password(host.id) : std::nullopt);
    displayName_->setText(loaded.displayName);
    host_->setText(loaded.host);
    user_->setText(loaded.user);
    port_->setText(loaded.portText);
    identity_->setText(loaded.identityFilePath);
    password_->setText(loaded.password);
    showStatus(std::nullopt, statusSuccess_);
    // textChanged fires only for a text that really differs, so this call is needed to show the
    // editing state when the loaded values equal those already in the form.
    refreshFormState();
}

// Ends any editing and returns to an empty form for a new host. Without clearing editingID_, the
// next save would overwrite the host edited before.
void HostSwitcherSheet::resetForm()
{
    editingID_.reset();
    for (QLineEdit* edit : { displayName_, host_, user_, identity_, password_ }) {
        edit->clear();
    }
    // The port is left out of the loop because its resting value is "22" and not an empty text.
    port_->setText(QStringLiteral("22"));
    showStatus(std::nullopt, statusSuccess_);
    refreshFormState();
}

// Stores the typed host and its password, then either connects and closes the sheet or clears the
// form for the next host. A blank host, or a password the keyring refuses, ends the method before
// the store is touched.
void HostSwitcherSheet::saveAndConnect(bool connectAfter)
{
    if (!HostForm::hasHost(host_->text())) {
        return;
    }
    const HostForm::Fields typed = fields();
    // Built just once, because a new host gets a random id here: the password, the stored host and
    // the connection must all use the same one.
    const RemoteHostConfig config = HostForm::buildConfig(typed, editingID_);
    const std::optional<std::string> password
        = typed.password.isEmpty() ? std::nullopt : std::optional(typed.password.toStdString());
    // A host saved as having a password the keyring refused would later connect without it.
    if (!passwords_.setPassword(password, config.id) && password) {
        showStatus(text("Nie udało się zapisać hasła w pęku kluczy (Secret Service); host nie został zapisany.",
                       "The password could not be saved to the keyring (Secret Service); the host was not saved."),
            false);
        return;
    }
    store_.addOrUpdateRemoteHost(config);
    if (connectAfter) {
        store_.connectToRemoteHost(config);
        // Closes the sheet; the finished handler then clears the store's presented flag.
        accept();
    } else {
        resetForm();
    }
}

// Tests the values as typed, without saving them: the host does not enter the store, and the
// password goes straight to the test instead of through the keyring. Only one test per sheet runs
// at a time.
void HostSwitcherSheet::runConnectionTest()
{
    if (isTesting_ || !HostForm::hasHost(host_->text())) {
        return;
    }
    const HostForm::Fields typed = fields();
    // For a host not yet saved, the id created here serves this test alone; a later save builds
    // another configuration with a new id.
    RemoteHostConfig config = HostForm::buildConfig(typed, editingID_);
    std::optional<std::string> password
        = typed.password.isEmpty() ? std::nullopt : std::optional(typed.password.toStdString());
    // Set before refreshFormState, which reads it to swap the Test button for the busy bar.
    // applyTestResult clears it again.
    isTesting_ = true;
    showStatus(std::nullopt, statusSuccess_);
    refreshFormState();
    // The user may close the sheet during the test, which deletes it while the test goes on; the
    // pointer then becomes null and the result is dropped. Checking and using it is sound because
    // the callback runs on the main thread, where the sheet is deleted too.
    QPointer<HostSwitcherSheet> sheet(this);
    startConnectionTest(store_.backendFactory(), std::move(config), std::move(password),
        [sheet](const ConnectionTestResult& result) {
            if (sheet) {
                sheet->applyTestResult(result);
            }
        });
}

void HostSwitcherSheet::applyTestResult(const ConnectionTestResult& result)
{
    // Cleared before refreshFormState, so that the Test button comes back after a failure as well
    // as after a success.
    isTesting_ = false;
    showStatus(HostForm::testResultMessage(result, store_.lang()), result.has_value());
    refreshFormState();
}

// Describes the whole list as factories, one per row, and hands them to rows_ in display order:
// this computer, the saved hosts, then a divider, a heading and the import entries. Two saved
// hosts and three import entries give 1 + 2 + 2 + 3 = 8 rows.
void HostSwitcherSheet::rebuildList()
{
    std::vector<LazyRowList::RowFactory> rows;
    rows.emplace_back([this] { return localHostRow(); });
    for (const RemoteHostConfig& host : store_.savedRemoteHosts()) {
        // The factory holds its own copy of the host, so it does not depend on the store's list
        // staying unchanged until the row is made.
        rows.emplace_back([this, host] { return remoteHostRow(host); });
    }
    // Without import entries, the divider and heading are left out too.
    if (!sshConfigEntries_.empty()) {
        rows.emplace_back([this] {
            auto* divider = new QWidget(listContent_);
            auto* dividerLayout = new QVBoxLayout(divider);
            dividerLayout->setContentsMargins(0, 4, 0, 4);
            dividerLayout->addWidget(new Divider(Qt::Horizontal, 0.25, divider));
            return divider;
        });
        rows.emplace_back([this] {
            QLabel* heading = makeLabel(TextStyles::caption(QFont::DemiBold), Theme::secondaryLabel(), listContent_);
            heading->setText(text("Szybki import z ~/.ssh/config", "Quick Import from ~/.ssh/config"));
            return heading;
        });
        for (std::size_t index = 0; index < sshConfigEntries_.size(); ++index) {
            // An index is enough here: sshConfigEntries_ is assigned only in showEvent, which
            // rebuilds the list right afterwards, so the indexes always fit the current entries.
            rows.emplace_back([this, index] { return sshConfigRow(sshConfigEntries_[index]); });
        }
    }
    rows_->reset(std::move(rows));
}

QWidget* HostSwitcherSheet::localHostRow()
{
    // No active remote host means that this computer is the one being monitored. The value is
    // fixed when the row is made; the store's activeRemoteHostIDChanged signal brings a new row.
    const bool active = !store_.activeRemoteHostID().has_value();
    auto* row = new RoundedPanel(rowFill(active), 12, listContent_);
    row->setObjectName(QStringLiteral("localHostRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(makeSymbolLabel(QStringLiteral("laptopcomputer"),
        active ? Theme::liveGreen() : Theme::secondaryLabel(), 18, 22, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(makeLine(TextStyles::subheadline(QFont::DemiBold), Theme::primaryLabel(),
        text("Ten komputer (Lokalnie)", "This Computer (Local)"), row));
    texts->addWidget(makeLine(TextStyles::caption2(), Theme::secondaryLabel(),
        text("Natywna telemetria Linux (/proc, /sys)", "Native Linux telemetry (/proc, /sys)"), row));
    layout->addLayout(texts, 1);
    if (active) {
        QLabel* mark = makeLabel(TextStyles::caption2(QFont::DemiBold), Theme::liveGreen(), row);
        mark->setText(text("Aktywny", "Active"));
        layout->addWidget(mark);
    } else {
        QPushButton* switchButton = makeButton(OutsideText::title(text("Przełącz", "Switch")), row);
        switchButton->setObjectName(QStringLiteral("switchToLocal"));
        // Switching may change the active host and so rebuild the list that holds this very
        // button. The queued connection lets the click finish first and runs the handler from the
        // event loop.
        connect(switchButton, &QPushButton::clicked, this, [this] {
            store_.switchToLocal();
            accept();
        }, Qt::QueuedConnection);
        layout->addWidget(switchButton);
    }
    return row;
}

QWidget* HostSwitcherSheet::remoteHostRow(const RemoteHostConfig& host)
{
    // Comparing an empty optional with an id gives false, so no remote row is active while this
    // computer is.
    const bool active = store_.activeRemoteHostID() == host.id;
    auto* row = new RoundedPanel(rowFill(active), 12, listContent_);
    row->setObjectName(QStringLiteral("remoteHostRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(makeSymbolLabel(
        QStringLiteral("server.rack"), active ? Theme::cpuUser() : Theme::secondaryLabel(), 18, 22, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // Prepared once and added to the names of the row's buttons, so a screen reader can tell
    // "Edit" of one host from "Edit" of another.
    const QString name = OutsideText::plain(host.displayName);
    texts->addWidget(makeLine(TextStyles::subheadline(QFont::DemiBold), Theme::primaryLabel(), name, row));
    QFont detailFont = TextStyles::caption2();
    detailFont.setStyleHint(QFont::Monospace);
    texts->addWidget(makeLine(detailFont, Theme::secondaryLabel(), HostForm::savedHostDetail(host), row));
    layout->addLayout(texts, 1);

    QToolButton* edit = makeSymbolButton(
        QStringLiteral("pencil"), Theme::secondaryLabel(), text("Edytuj", "Edit") + QStringLiteral(" ") + name, row);
    edit->setObjectName(QStringLiteral("editHost"));
    // The handler keeps the host as it was when the row was made, and loadIntoForm copies those
    // values into the fields.
    connect(edit, &QToolButton::clicked, this, [this, host] { loadIntoForm(host); });
    layout->addWidget(edit);
    QToolButton* remove = makeSymbolButton(QStringLiteral("trash"), Theme::withOpacity(Theme::criticalCoral(), 0.85),
        text("Usuń", "Delete") + QStringLiteral(" ") + name, row);
    remove->setObjectName(QStringLiteral("deleteHost"));
    const UUID id = host.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
        store_.deleteRemoteHost(id);
        // Deleting the host that is open in the form also ends its editing; otherwise Save would
        // put it back under the deleted id. A form that holds another host, or a new one, is left
        // alone.
        if (editingID_ == id) {
            resetForm();
        }
    });
    layout->addWidget(remove);
    if (active) {
        QLabel* mark = makeLabel(TextStyles::caption2(QFont::DemiBold), Theme::cpuUser(), row);
        mark->setText(text("Aktywny", "Active"));
        layout->addWidget(mark);
    } else {
        QPushButton* connectButton = makeButton(OutsideText::title(text("Połącz", "Connect")), row);
        connectButton->setObjectName(QStringLiteral("connectHost"));
        connectButton->setAccessibleName(text("Połącz", "Connect") + QStringLiteral(" ") + name);
        // Queued for the same reason as the switch to this computer: connecting may replace the
        // row while its button is still handling the click. The values used are those of the saved
        // host, not of the form.
        connect(connectButton, &QPushButton::clicked, this, [this, host] {
            store_.connectToRemoteHost(host);
            accept();
        }, Qt::QueuedConnection);
        layout->addWidget(connectButton);
    }
    return row;
}

QWidget* HostSwitcherSheet::sshConfigRow(const SSHConfigEntry& entry)
{
    auto* row = new RoundedPanel(Theme::withOpacity(Theme::primaryLabel(), 0.03), 10, listContent_);
    row->setObjectName(QStringLiteral("sshConfigRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    const QString alias = OutsideText::plain(entry.alias);
    texts->addWidget(makeLine(TextStyles::caption(QFont::DemiBold), Theme::primaryLabel(), alias, row));
    QFont detailFont = TextStyles::caption2();
    detailFont.setStyleHint(QFont::Monospace);
    texts->addWidget(makeLine(detailFont, Theme::secondaryLabel(), HostForm::importDetail(entry), row));
    layout->addLayout(texts, 1);
    // An entry whose alias or host name matches a saved host gets a mark instead of the button, so
    // it is not offered for import twice.
    if (HostForm::isAlreadySaved(entry, store_.savedRemoteHosts())) {
        QLabel* mark = makeLabel(TextStyles::caption2(), Theme::secondaryLabel(), row);
        mark->setObjectName(QStringLiteral("importedMark"));
        mark->setText(text("Dodano", "Added"));
        layout->addWidget(mark);
    } else {
        QPushButton* import = makeButton(OutsideText::title(text("Importuj", "Import")), row);
        import->setObjectName(QStringLiteral("importHost"));
        import->setAccessibleName(text("Importuj", "Import") + QStringLiteral(" ") + alias);
        // Importing only adds the host to the store; the sheet stays open and no connection is
        // made. When the store then reports changed hosts, the rebuilt row shows the mark. The
        // entry is captured by value, so the handler does not refer back to sshConfigEntries_.
        connect(import, &QPushButton::clicked, this, [this, entry] { store_.addOrUpdateRemoteHost(entry.toRemoteHostConfig()); });
        layout->addWidget(import);
    }
    return row;
}

}
