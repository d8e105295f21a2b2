/*
 * Checks the context menu of a process row against a store filled with a small tree and two
 * special processes. Each menu is built from a row node looked up by pid, and its entries are then
 * found by object name, which stays the same in both languages while the texts change. Entries
 * that end a process report to a callback, which the fixture records, whereas the inspector entry
 * acts on the store and the copy entries write to the clipboard. A menu reflects the store at the
 * moment it was built, so tests build a new one after changing the store.
 */
#include "app/Views/Processes/ProcessRowMenu.hpp"

#include "tests/app/Views/Processes/ProcessTableTestSupport.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace orvantis {
namespace {

// One termination request as the menu reported it. The defaulted comparison lets a test match the
// whole list, including its order, in a single expectation.
struct Filed {
    std::int32_t pid;
    bool force;
    bool group;
    bool operator==(const Filed&) const = default;
};

// Adds pid 900, stopped by someone else, and pid 901, whose name and path hold control characters,
// to the small tree. All groups start expanded, so a first toggle collapses.
class ProcessRowMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<ProcessEntry> processes = test::smallTree();
        ProcessEntry stopped = test::process(900, 1, "paused-by-someone");
        stopped.status = ProcessStatus::stopped;
        processes.push_back(stopped);
        processes.push_back(test::process(901, 1, "orv\nx", 0, "/tmp/orv\nx/\x1b[2Jrun"));
        table.apply(processes);
        store().expandAllProcesses();
    }

    TelemetryStore& store() { return *table.store; }
    std::unique_ptr<QMenu> menuFor(std::int32_t pid)
    {
        // A pid that has no row fails the test here and yields null instead of dereferencing an
        // empty optional.
        const std::optional<ProcessRowNode> node = store().rowNode(pid);
        EXPECT_TRUE(node.has_value()) << pid;
        if (!node)
            return nullptr;
        // The menu is built without a parent, so the returned pointer owns it. It outlives the
        // local node, which means entries triggered later cannot rely on a reference to that node.
        return std::unique_ptr<QMenu>(ProcessRowMenu::build(store(), *node,
            [this](const ProcessEntry& entry, bool force, bool group) { filed.push_back({entry.pid, force, group}); }, nullptr));
    }
    // The search is recursive, so entries of submenus are found too. It returns null when no entry
    // has the name, which tests use to show that an entry is absent.
    static QAction* action(QMenu& menu, const char* name) { return menu.findChild<QAction*>(QString::fromLatin1(name)); }
    // The object names of the entries, separators as "-", submenus included by their own name.
    static QStringList layout(QMenu& menu)
    {
        QStringList names;
        for (QAction* entry : menu.actions())
            names << (entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
        return names;
    }

    test::TableStore table;
    std::vector<Filed> filed;
};

TEST_F(ProcessRowMenuTest, EntriesFollowTheRowKindInBothLanguages)
{
    auto group = menuFor(500);
    EXPECT_EQ(layout(*group).join(QLatin1Char(' ')),
        "rowGroup - rowInspector rowReveal - rowCopyPID rowCopyPath - rowFreeze rowPriority - rowEndTask rowEndGroup rowForceQuit");
    EXPECT_EQ(action(*group, "rowGroup")->text(), "Collapse Group");
    EXPECT_EQ(action(*group, "rowEndGroup")->text(), "End Process Group (4)");
    EXPECT_EQ(action(*group, "rowCopyPID")->text(), "Copy PID (500)");
    EXPECT_EQ(action(*group, "rowReveal")->text(), "Reveal in File Manager");

    // A leaf: no group entry, no separator above the inspector, no group termination.
    auto leaf = menuFor(501);
    EXPECT_EQ(layout(*leaf).join(QLatin1Char(' ')),
        "rowInspector rowReveal - rowCopyPID rowCopyPath - rowFreeze rowPriority - rowEndTask rowForceQuit");

    store().setLanguageSetting(AppLanguage::polish);
    // Everything was expanded during setup, so this collapses the group and its entry must now
    // offer to expand it. The count stays 4, because it covers the group and not just the visible
    // rows.
    store().toggleProcessExpanded(500);
    auto polish = menuFor(500);
    EXPECT_EQ(action(*polish, "rowGroup")->text(), QString::fromUtf8("Rozwiń grupę"));
    EXPECT_EQ(action(*polish, "rowEndGroup")->text(), QString::fromUtf8("Zakończ całą grupę (4)"));
    EXPECT_EQ(action(*polish, "rowInspector")->text(), QString::fromUtf8("Inspektor szczegółów"));
    EXPECT_EQ(action(*polish, "rowReveal")->text(), QString::fromUtf8("Pokaż w menedżerze plików"));
    EXPECT_EQ(action(*polish, "rowFreeze")->text(), QString::fromUtf8("Zamroź proces (Freeze)"));
    EXPECT_EQ(action(*polish, "rowForceQuit")->text(), QString::fromUtf8("Wymuś zakończenie"));
    EXPECT_EQ(polish->findChild<QMenu*>(QStringLiteral("rowPriority"))->title(), QString::fromUtf8("Priorytet CPU / QoS"));

    // The flat list has no groups.
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    auto flat = menuFor(500);
    EXPECT_EQ(action(*flat, "rowGroup"), nullptr);
    EXPECT_EQ(action(*flat, "rowEndGroup"), nullptr);
}

TEST_F(ProcessRowMenuTest, FreezeEntryFollowsTheRuleAndEmptyPathsDisableTheirEntries)
{
    // Pid 1 gets a disabled entry under a different object name, and the ordinary freeze entry is
    // absent, so the two cannot be offered together.
    auto init = menuFor(1);
    ASSERT_NE(action(*init, "rowProtected"), nullptr);
    EXPECT_FALSE(action(*init, "rowProtected")->isEnabled());
    EXPECT_EQ(action(*init, "rowProtected")->text(), "Freeze (System Protected)");
    EXPECT_EQ(action(*init, "rowFreeze"), nullptr);

    auto stopped = menuFor(900);
    ASSERT_NE(action(*stopped, "rowResume"), nullptr);
    EXPECT_EQ(action(*stopped, "rowResume")->text(), "Resume Process");

    store().setFrozenByOrvantisPIDs({502});
    auto frozen = menuFor(502);
    EXPECT_NE(action(*frozen, "rowResume"), nullptr) << "ours, whatever its sampled status";

    auto pathless = menuFor(503);
    EXPECT_FALSE(action(*pathless, "rowReveal")->isEnabled());
    EXPECT_FALSE(action(*pathless, "rowCopyPath")->isEnabled());
    EXPECT_TRUE(action(*menuFor(502), "rowCopyPath")->isEnabled());
}

TEST_F(ProcessRowMenuTest, PriorityCheckmarkFollowsTheStoreAndTerminationsAreOnlyFiled)
{
    // Joins every marked tier with a comma, so two marks at once would show up in the text instead
    // of passing unnoticed.
    const auto current = [this](std::int32_t pid) {
        QStringList marked;
        auto menu = menuFor(pid);
        for (QAction* tier : menu->findChild<QMenu*>(QStringLiteral("rowPriority"))->actions())
            if (tier->property("isCurrentTier").toBool())
                marked << tier->text();
        return marked.join(QLatin1Char(','));
    };
    EXPECT_EQ(current(700), "Normal (0)");
    store().setPriorityByPID({{700, ProcessPriorityTier::eco}});
    EXPECT_EQ(current(700), "Eco (+19)");

    auto menu = menuFor(500);
    action(*menu, "rowEndTask")->trigger();
    action(*menu, "rowEndGroup")->trigger();
    action(*menu, "rowForceQuit")->trigger();
    // The fields are pid, force, group. Ending the task sets neither flag, ending the group sets
    // only group, and force quit sets only force.
    EXPECT_EQ(filed, (std::vector<Filed> {{500, false, false}, {500, false, true}, {500, true, false}}));

    action(*menu, "rowInspector")->trigger();
    EXPECT_EQ(store().selectedProcessID(), 500);
    EXPECT_EQ(store().inspectedProcessID(), 500);
    action(*menu, "rowInspector")->trigger();
    EXPECT_EQ(store().inspectedProcessID(), 500) << "opens, never closes";
}

TEST_F(ProcessRowMenuTest, CopiesTheDigitsAndAPathWithItsControlsReplaced)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The temporary menu lives until the end of the full statement, so the entry is triggered
    // before its menu is destroyed.
    action(*menuFor(501), "rowCopyPID")->trigger();
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), "501");
    action(*menuFor(901), "rowCopyPath")->trigger();
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), QString::fromUtf8("/tmp/orv\xEF\xBF\xBDx/\xEF\xBF\xBD[2Jrun"));
    // The bytes C2 85 encode the single control character U+0085, so they become one replacement,
    // and DEL (7F) becomes another. The literal is split because "b" is a hex digit and would
    // otherwise be read as part of the escape before it.
    EXPECT_EQ(ProcessRowMenu::pathForClipboard("a\xC2\x85" "b\x7f"), QString::fromUtf8("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
}

}
}
