// The process page's administrator prompts against the real pkexec: the page runs in a forked child as the
// polkit fixture's user "orvpkx" (switched before it makes its QApplication), acting on processes of root
// and of its own.
#include "app/Views/Processes/InspectorActions.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"

#include <gtest/gtest.h>

#include <QMenu>

#include <csignal>
#include <fmt/format.h>
#include <pwd.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ProcessPage;
using test::waitUntil;

// Each test opens the process page in a child running as the granted user, works its buttons and
// menus, and gathers alert texts and outcomes into one string. The parent compares that string and
// then checks the target process itself. Steps that fail in the child return a short text such as
// "no inspector", which then shows up in the parent's comparison. Within a body the order is
// fixed: publish a sample and open the inspector, trigger the action, read the alert, and only
// then press its button.
constexpr const char* grantedUser = "orvpkx";

// Publishes a fresh sample before jumping, so a process started moments ago is known to the store.
// The wait compares pids because an inspector for an earlier process may still be open; on a
// timeout the result is null.
ProcessInspectorView* open(ProcessPage& page, pid_t pid)
{
    page.fixture.applyProcesses(*page.store);
    page.store->jumpToProcess(pid);
    if (!waitUntil([&] { return page.view->inspector() && page.view->inspector()->entry().pid == pid; }))
        return nullptr;
    return page.view->inspector();
}

// The alert on screen as "title | message | buttons", or "no alert".
std::string describeAlert(ProcessPage& page)
{
    // The alert may appear only after an attempt without extra rights has failed, hence the wait
    // instead of a single look.
    if (!waitUntil([&] { return page.alert() != nullptr; }, 10s))
        return "no alert";
    QMessageBox* box = page.alert();
    return box->text().toStdString() + " | " + box->informativeText().toStdString() + " | " + test::buttonTexts(*box);
}

// Picks the menu entry whose text equals the title. If none matches, nothing is triggered, and the
// caller's describeAlert then reports "no alert".
void choosePriority(ProcessInspectorView& inspector, const QString& title)
{
    inspector.actions()->priorityButton()->click();
    for (QAction* action : inspector.actions()->priorityMenu()->actions())
        if (action->text() == title)
            action->trigger();
    // Triggering an action from code does not close the menu as a mouse click would, so it is
    // hidden here.
    inspector.actions()->priorityMenu()->hide();
}

std::string asGrantedUser(const std::function<std::string()>& body)
{
    const passwd* user = ::getpwnam(grantedUser);
    // The text matches no expectation, so a missing user fails the test and names the cause.
    if (user == nullptr)
        return "the polkit fixture makes the user orvpkx";
    return test::outputOfChild(test::becomeUser(user->pw_uid, user->pw_gid), body);
}

TEST(ProcessPageEscalation, EndTaskOnARootProcessAsksForAdministratorRightsAndEndsIt)
{
    ChildProcess target = ChildProcess::spawn({"/bin/sleep", "300"});
    const pid_t pid = target.pid();
    const std::string output = asGrantedUser([pid] {
        ProcessPage page;
        ProcessInspectorView* inspector = open(page, pid);
        if (!inspector)
            return std::string("no inspector");
        inspector->actions()->endButton()->click();
        // This first alert is the ordinary confirmation. The one asking for administrator rights
        // follows after it and is read by describeAlert below.
        if (!page.alert() || !test::press(*page.alert(), "End Task"))
            return std::string("no confirmation");
        std::string text = describeAlert(page) + "\n";
        test::press(*page.alert(), "Authenticate & Terminate");
        // Allows 20 seconds for pkexec to start, be authorized and end the process. Without a
        // banner the store's error message is returned, so the failure explains itself.
        text += waitUntil([&] { return page.store->terminationBanner().has_value(); }, 20s)
            ? page.store->terminationBanner()->message
            : "no banner: " + page.store->actionErrorMessage().value_or("");
        return text;
    });
    EXPECT_EQ(output, fmt::format("Administrator Privileges Required | Process sleep (PID {0}) belongs to user “root”. "
                                  "Do you want to authenticate as administrator to terminate it? | "
                                  "Authenticate & Terminate | Cancel\nTerminated sleep (PID {0}).",
                                  pid));
    // The target ended by SIGTERM, so the administrator route kept the polite signal and did not
    // turn it into SIGKILL.
    EXPECT_EQ(test::endingSignal(target), SIGTERM);
}

TEST(ProcessPageEscalation, RaisingPriorityAsksWithTheOtherUserOrOwnProcessText)
{
    ChildProcess target = test::sleeper(2, true);
    const pid_t pid = target.pid();
    const std::string output = asGrantedUser([pid] {
        ProcessPage page;
        ProcessInspectorView* inspector = open(page, pid);
        if (!inspector)
            return std::string("no inspector");
        choosePriority(*inspector, "High (-5)");
        std::string text = describeAlert(page) + "\n";
        test::press(*page.alert(), "Authenticate & Apply");
        // The outcome is not checked here; the parent's last expectation reads the same three
        // values again.
        waitUntil([&] { return test::threadNiceValues(pid) == std::vector<int>{-5, -5, -5}; }, 20s);

        // Its own child: the own-process text; Escape drops the request for good.
        ChildProcess own = ChildProcess::spawn({"/bin/sleep", "300"});
        // Fetched again, as the page now has to show another process.
        inspector = open(page, own.pid());
        if (!inspector)
            return text + "no inspector for the own child";
        choosePriority(*inspector, "High (-5)");
        text += describeAlert(page) + "\n";
        QTest::keyClick(page.alert(), Qt::Key_Escape);
        waitUntil([&] { return page.alert() == nullptr; });
        // Gives a dropped request time to come back, so that "dismissed" means more than an alert
        // closed for a moment.
        QTest::qWait(200);
        // Both must hold: no alert on screen and no request left in the store that could raise one
        // later.
        text += page.alert() == nullptr && !page.store->pendingAdminPriority() ? "dismissed" : "still pending";
        text += test::threadNiceValues(own.pid()) == std::vector<int>{0} ? ", nice 0" : ", reniced";
        return text;
    });
    // The expected name is read from ps, whose output ends in a newline that is cut off below.
    const std::string name = test::runForOutput({"/bin/ps", "-o", "comm=", "-p", std::to_string(pid)});
    const std::string trimmedName = name.substr(0, name.find('\n'));
    // Only the start, one middle part and the end are compared, because the text between them
    // contains the pid of the child's own process, which the parent never learns.
    EXPECT_TRUE(output.starts_with(fmt::format("Administrator Privileges Required | Changing priority of {} (PID {}) "
                                               "(user “root”) to High (-5) requires administrator privileges. "
                                               "Authenticate to apply? | Authenticate & Apply | Cancel\n",
                                               trimmedName, pid)))
        << output;
    EXPECT_NE(output.find("| Linux requires administrator privileges to raise the priority (lower nice value) of sleep "),
              std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("dismissed, nice 0")) << output;
    EXPECT_EQ(test::threadNiceValues(pid), (std::vector<int>{-5, -5, -5}));
}

}
}
