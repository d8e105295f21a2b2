#pragma once

#include "app/Views/Remote/HostForm.hpp"
#include "core/Models/UUID.hpp"
#include "core/Remote/SSHConfigParser.hpp"

#include <QDialog>

#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvantis
{

class LazyRowList;
class LinesLabel;
class OneLineLabel;
class RoundedPanel;
class SSHKeychainStore;
class TelemetryStore;

// The sheet where the shown machine is chosen and saved SSH hosts are added, imported, edited, tested
// and deleted. Window-modal over the main window, fixed 740 × 520; closing it writes the store's
// presentation flag false and deletes it. Every change outside its own form goes through the store and
// the password store.
class HostSwitcherSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize fixedSize { 740, 520 };

    HostSwitcherSheet(TelemetryStore& store, SSHKeychainStore& passwords, QWidget* parent = nullptr);
    ~HostSwitcherSheet() override;

    // The form fields, buttons and state, for tests.
    QLineEdit* displayNameField() const { return displayName_; }
    QLineEdit* hostField() const { return host_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* portField() const { return port_; }
    QLineEdit* identityField() const { return identity_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* newButton() const { return newButton_; }
    QPushButton* testButton() const { return testButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* connectButton() const { return connectButton_; }
    QLabel* formHeading() const { return formHeading_; }
    // The status row's text while it is shown, else none.
    std::optional<QString> statusMessage() const { return statusMessage_; }
    bool statusSuccess() const { return statusSuccess_; }
    bool isTesting() const { return isTesting_; }
    const std::optional<UUID>& editingID() const { return editingID_; }
    const std::vector<SSHConfigEntry>& sshConfigEntries() const { return sshConfigEntries_; }
    // The host list column's inner widget, where the rows live.
    QWidget* hostList() const { return listContent_; }

    HostForm::Fields fields() const;
    void loadIntoForm(const RemoteHostConfig& host);
    void resetForm();
    void saveAndConnect(bool connectAfter);
    void runConnectionTest();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    QWidget* buildListColumn();
    QWidget* buildFormColumn();
    void rebuildList();
    QWidget* localHostRow();
    QWidget* remoteHostRow(const RemoteHostConfig& host);
    QWidget* sshConfigRow(const SSHConfigEntry& entry);
    void refreshTexts();
    void refreshFormState();
    void showStatus(std::optional<QString> message, bool success);
    void applyTestResult(const ConnectionTestResult& result);
    QString text(std::string_view polish, std::string_view english) const;

    TelemetryStore& store_;
    SSHKeychainStore& passwords_;
    bool presented_ = false;

    std::optional<UUID> editingID_;
    std::vector<SSHConfigEntry> sshConfigEntries_;
    bool isTesting_ = false;
    std::optional<QString> statusMessage_;
    bool statusSuccess_ = false;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QLabel* listTitle_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    LazyRowList* rows_ = nullptr;
    QLabel* formHeading_ = nullptr;
    struct FieldLabel {
        QLabel* label;
        const char* polish;
        const char* english;
    };
    std::vector<FieldLabel> fieldLabels_;
    QLineEdit* displayName_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* identity_ = nullptr;
    QLineEdit* password_ = nullptr;
    RoundedPanel* statusRow_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    LinesLabel* statusText_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QProgressBar* testProgress_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* connectButton_ = nullptr;
};

}
