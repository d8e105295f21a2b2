#pragma once

#include "core/Models/ProcessDeveloperContext.hpp"

#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace orvantis {

class TelemetryStore;
class ProcessPageButton;

// Where and how the inspected process was started: working directory with its project badge, command
// line, environment with the collector's sensitive values masked until revealed one by one. Follows the
// store's context and loading flag by their own signals, never per sample, so selections and reveals
// survive the samples; a new pid starts collapsed and masked.
class DeveloperContextSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* mask = "••••••••";

    explicit DeveloperContextSection(TelemetryStore& store, QWidget* parent = nullptr);

    // The process whose context is shown; a new pid resets the reveals and the expansion.
    void setPid(std::int32_t pid);
    std::int32_t pid() const { return pid_; }

    bool isLoadingShown() const;
    bool isSectionShown() const;
    bool isEnvExpanded() const { return isEnvExpanded_; }
    const std::set<std::string>& revealedEnvKeys() const { return revealedEnvKeys_; }
    void setEnvExpanded(bool expanded);
    void toggleReveal(const std::string& key);
    // Times the shown context was rebuilt (one per loaded context, never per sample).
    int rebuildCount() const { return rebuildCount_; }

    QLabel* workingDirectoryLabel() const { return cwd_; }
    QLabel* commandLineLabel() const { return argv_; }
    QLabel* badgeLabel() const { return badge_; }
    ProcessPageButton* copyButton() const { return copy_; }
    ProcessPageButton* envToggle() const { return toggle_; }
    // The rows of the open environment list made so far (all of them a few event-loop turns after
    // opening): key label, value label, reveal button (sensitive only).
    struct EnvRow {
        std::string key;
        bool isSensitive = false;
        QLabel* keyLabel = nullptr;
        QLabel* valueLabel = nullptr;
        ProcessPageButton* reveal = nullptr;
    };
    const std::vector<EnvRow>& envRows() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuild(const ProcessDeveloperContext& context);
    void buildRows();
    void addRows(int generation);
    void showRow(EnvRow& row, std::size_t index);
    void updateToggle();
    const std::optional<ProcessDeveloperContext>& shownContext() const;

    TelemetryStore& store_;
    std::int32_t pid_ = 0;
    std::set<std::string> revealedEnvKeys_;
    bool isEnvExpanded_ = false;
    std::optional<ProcessDeveloperContext> built_;
    int rebuildCount_ = 0;

    QWidget* loading_ = nullptr;
    QLabel* loadingText_ = nullptr;
    QWidget* section_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QWidget* cwdBlock_ = nullptr;
    QLabel* cwdTitle_ = nullptr;
    ProcessPageButton* copy_ = nullptr;
    QLabel* cwd_ = nullptr;
    QWidget* argvBlock_ = nullptr;
    QLabel* argvTitle_ = nullptr;
    QLabel* argv_ = nullptr;
    QWidget* envBlock_ = nullptr;
    ProcessPageButton* toggle_ = nullptr;
    QWidget* envList_ = nullptr;
    QVBoxLayout* envLayout_ = nullptr;
    std::vector<EnvRow> rows_;
    // Rows made per event-loop turn; a new build drops the chunks of an earlier one.
    static constexpr std::size_t rowsPerTurn = 24;
    int rowsGeneration_ = 0;
};

}
