/*
 * Inspects live child processes through the process page and compares the developer context
 * section with what Linux reports under /proc. ContextProcess starts a child with a known folder,
 * command line and environment; openContext then selects it and waits until its section is shown.
 * The tests check that sensitive values stay masked in every widget until revealed, that a reveal
 * lasts over new samples but not over a change of process, and that copied paths carry no control
 * characters. Loading is asynchronous, so most steps wait on a condition first.
 */
#include "app/Design/Theme.hpp"
#include "app/Views/Processes/DeveloperContextSection.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "core/Collectors/ProcessDeveloperContextCollector.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

namespace orvantis {
namespace {

using test::ChildProcess;
using test::ProcessPage;
using test::waitUntil;

// Planted in the child's API_TOKEN, then searched for in the widgets.
constexpr const char* secret = "s3cr3t";

// Reads to the end of the stream instead of asking for a size, as files under /proc report none. A
// file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t environmentEntries(pid_t pid)
{
    // Each entry in environ ends with a NUL, so the NULs count the variables. The live count is
    // used because the shell may add some of its own.
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/environ");
    return static_cast<std::size_t>(std::ranges::count(text, '\0'));
}

// Every text a widget of the tree exposes: shown, tooltip, accessible, object name.
bool anyWidgetHolds(QWidget& root, const QString& needle)
{
    // findChildren leaves out the root itself, so it is appended.
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets << &root;
    for (QWidget* widget : widgets) {
        QStringList texts{widget->toolTip(), widget->accessibleName(), widget->accessibleDescription(),
                          widget->objectName(), widget->whatsThis(), widget->statusTip(), widget->windowTitle()};
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        for (const QString& text : texts)
            if (text.contains(needle))
                return true;
    }
    return false;
}

struct ContextProcess {
    // Declared before the child and therefore removed after it, as the child's working directory
    // lies inside.
    test::TemporaryFolder folder;
    ChildProcess child;
    std::filesystem::path project;

    explicit ContextProcess(const std::string& directoryName = "proj")
    {
        project = folder.path() / directoryName;
        std::filesystem::create_directories(project);
        // "env -i" drops the inherited environment, so the child starts with the variables listed
        // here. The folder reaches the shell as $0, which keeps line breaks and escapes in its
        // name from being parsed as script, and exec keeps the pid while python3 replaces the
        // shell.
        child = ChildProcess::spawn({"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", std::string("API_TOKEN=") + secret,
                                     "SSH_AUTH_SOCK=/tmp/agent.sock", "DATABASE_URL=postgres://app@db/app", "/bin/sh", "-c",
                                     "cd \"$0\" && exec /usr/bin/python3 -c 'import time; time.sleep(300)'",
                                     project.string()});
        // Until the last exec the same pid still shows env or sh, with another command line and
        // possibly another folder.
        waitUntil([&] { return readFile("/proc/" + std::to_string(child.pid()) + "/cmdline").starts_with("/usr/bin/python3"); });
    }
};

// Returns null if the inspector or its section does not appear in time, so callers must check it.
// The process list goes into the store before the jump, which needs the pid to be there.
DeveloperContextSection* openContext(ProcessPage& page, pid_t pid)
{
    page.fixture.applyProcesses(*page.store);
    page.store->jumpToProcess(pid);
    if (!waitUntil([&] { return page.view->inspector() && page.view->inspector()->entry().pid == pid; }))
        return nullptr;
    DeveloperContextSection* section = page.view->inspector()->contextSection();
    return waitUntil([&] { return section->isSectionShown(); }) ? section : nullptr;
}

TEST(DeveloperContextSection, ShowsTheRealContextWithSecretsMaskedUntilRevealed)
{
    ProcessPage page;
    ContextProcess process;
    const pid_t pid = process.child.pid();
    DeveloperContextSection* section = openContext(page, pid);
    ASSERT_NE(section, nullptr);

    // Taken from the kernel rather than from the project path, which could differ if the temporary
    // folder is reached through a link.
    const std::string cwd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd").string();
    EXPECT_EQ(section->workingDirectoryLabel()->accessibleName().toStdString(), cwd);
    // The arguments are joined with plain spaces, so the quotes of the shell line are gone.
    EXPECT_EQ(section->commandLineLabel()->accessibleName().toStdString(),
              "/usr/bin/python3 -c import time; time.sleep(300)");
    EXPECT_EQ(section->badgeLabel()->text(), "proj");
    const std::size_t count = environmentEntries(pid);
    EXPECT_EQ(section->envToggle()->text().toStdString(), "Environment Variables (" + std::to_string(count) + ")");
    EXPECT_TRUE(section->envRows().empty()) << "collapsed at first";
    EXPECT_FALSE(anyWidgetHolds(*page.view, secret));

    section->envToggle()->click();
    ASSERT_TRUE(waitUntil([&] { return section->envRows().size() == count; })) << section->envRows().size();
    for (const DeveloperContextSection::EnvRow& row : section->envRows()) {
        SCOPED_TRACE(row.key);
        // The collector's own rule decides which keys are sensitive; the row's flag, its key
        // colour and the presence of a reveal button must all agree with it.
        const bool sensitive = ProcessDeveloperContextCollector::isSensitiveEnvKey(row.key);
        EXPECT_EQ(row.isSensitive, sensitive);
        EXPECT_EQ(row.keyLabel->palette().color(QPalette::WindowText),
                  sensitive ? Theme::warningAmber() : Theme::primaryLabel());
        EXPECT_EQ(row.reveal != nullptr, sensitive);
        if (sensitive) {
            EXPECT_EQ(row.valueLabel->text(), QString::fromUtf8(DeveloperContextSection::mask));
        }
    }
    EXPECT_FALSE(anyWidgetHolds(*page.view, secret)) << "a masked value reached a widget";
    const auto tokenRow = std::ranges::find(section->envRows(), std::string("API_TOKEN"), &DeveloperContextSection::EnvRow::key);
    ASSERT_NE(tokenRow, section->envRows().end());
    EXPECT_EQ(tokenRow->reveal->accessibleName(), "Reveal secret");
    // Selectable once the pointer reaches it.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // A synthetic enter event replaces moving the real pointer. What can be selected afterwards is
    // the mask, not the value behind it.
    QCoreApplication::sendEvent(tokenRow->valueLabel, &enter);
    EXPECT_TRUE(tokenRow->valueLabel->textInteractionFlags() & Qt::TextSelectableByMouse);
    tokenRow->valueLabel->setSelection(0, static_cast<int>(tokenRow->valueLabel->text().size()));
    EXPECT_EQ(tokenRow->valueLabel->selectedText(), QString::fromUtf8(DeveloperContextSection::mask));
    const auto databaseRow =
        std::ranges::find(section->envRows(), std::string("DATABASE_URL"), &DeveloperContextSection::EnvRow::key);
    ASSERT_NE(databaseRow, section->envRows().end());
    // This key does not count as sensitive, so its value is readable without a reveal.
    EXPECT_EQ(databaseRow->valueLabel->text(), "postgres://app@db/app");

    // A reveal touches one key and outlives the samples; no sample reloads or rebuilds the context.
    QSignalSpy loads(page.store.get(), &TelemetryStore::isLoadingDeveloperContextChanged);
    // Taken before the click, so a rebuild caused by the reveal itself would also be noticed.
    const int rebuilds = section->rebuildCount();
    tokenRow->reveal->click();
    for (int i = 0; i < 10; ++i) {
        page.fixture.applyProcesses(*page.store);
        page.view->refreshNow();
    }
    ASSERT_EQ(page.view->inspector()->contextSection(), section);
    EXPECT_TRUE(section->isEnvExpanded());
    EXPECT_EQ(section->rebuildCount(), rebuilds);
    EXPECT_EQ(loads.count(), 0);
    // Looked up afresh, so the check does not lean on an iterator taken before the reveal and ten
    // refreshes.
    const auto revealed = std::ranges::find(section->envRows(), std::string("API_TOKEN"), &DeveloperContextSection::EnvRow::key);
    EXPECT_EQ(revealed->valueLabel->text(), secret);
    EXPECT_EQ(revealed->reveal->accessibleName(), "Hide secret");
    const auto socket = std::ranges::find(section->envRows(), std::string("SSH_AUTH_SOCK"), &DeveloperContextSection::EnvRow::key);
    // Another sensitive key stays masked, which shows that the reveal covered API_TOKEN alone.
    EXPECT_EQ(socket->valueLabel->text(), QString::fromUtf8(DeveloperContextSection::mask));

    // Away and back: the loading row instead of the other process's context, then collapsed and masked.
    page.store->setInspectedProcessID(::getpid());
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector()->entry().pid == ::getpid(); }));
    // The load may already be over at this point, so either the loading row is visible or nothing
    // is loading any more.
    EXPECT_TRUE(section->isLoadingShown() || !page.store->isLoadingDeveloperContext());
    EXPECT_FALSE(section->isSectionShown() && page.store->inspectedDeveloperContext()->pid != ::getpid());
    page.store->setInspectedProcessID(pid);
    // Waits for the entry and the section together, since the entry can change before its context
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector()->entry().pid == pid && section->isSectionShown(); }));
    EXPECT_FALSE(section->isEnvExpanded());
    EXPECT_TRUE(section->revealedEnvKeys().empty());
    EXPECT_FALSE(anyWidgetHolds(*page.view, secret));
}

TEST(DeveloperContextSection, CopyingTheWorkingDirectoryCannotCarryControlCharacters)
{
    ProcessPage page;
    // The folder name holds a line break and an escape character. Each turns into one U+FFFD in
    // the copy, while the printable "[31m" stays.
    ContextProcess process("line\nbreak\x1b[31m");
    DeveloperContextSection* section = openContext(page, process.child.pid());
    ASSERT_NE(section, nullptr);
    // Emptied first, so that text left from earlier cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    section->copyButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.endsWith(QString::fromUtf8("/line\uFFFDbreak\uFFFD[31m"))) << copied.toStdString();
    EXPECT_EQ(section->copyButton()->toolTip(), "Copy cwd");
}

}
}
