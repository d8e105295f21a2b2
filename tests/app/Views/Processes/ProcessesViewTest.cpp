#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <fmt/format.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::endingSignal;
using test::press;
using test::ProcessPage;
using test::waitUntil;

TEST(ProcessPageConfirmation, CancelAndEscapeLeaveTheProcessAndEndTaskSendsTerm)
{
    ProcessPage page;
    ChildProcess child = ChildProcess::spawn({"/bin/sleep", "300"});
    const ProcessEntry entry = page.entry(child.pid());

    page.view->requestTermination(entry, false, false);
    QMessageBox* box = page.alert();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Terminate process?");
    EXPECT_EQ(box->informativeText(),
              QString::fromStdString(fmt::format("Are you sure you want to terminate sleep (PID {})?", child.pid())));
    EXPECT_EQ(test::buttonTexts(*box), "Cancel | End Task | Force Quit");
    ASSERT_TRUE(press(*box, "Cancel"));
    EXPECT_TRUE(waitUntil([&] { return page.alert() == nullptr; }));
    EXPECT_FALSE(page.view->alerts().pendingTermination());

    page.view->requestTermination(entry, false, false);
    ASSERT_NE(page.alert(), nullptr);
    QTest::keyClick(page.alert(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return page.alert() == nullptr; }));
    EXPECT_FALSE(page.view->alerts().pendingTermination());
    EXPECT_EQ(endingSignal(child, 300ms), -1) << "cancelled, yet it ended";

    page.view->requestTermination(entry, false, false);
    ASSERT_TRUE(press(*page.alert(), "End Task"));
    EXPECT_EQ(endingSignal(child), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return page.store->terminationBanner().has_value(); }));
}

TEST(ProcessPageConfirmation, ANewRequestReplacesTheOpenOneAndForceOffersTwoButtons)
{
    ProcessPage page(AppLanguage::polish);
    ChildProcess first = ChildProcess::spawn({"/bin/sleep", "300"});
    ChildProcess second = ChildProcess::spawn({"/bin/sleep", "300"});
    page.view->requestTermination(page.entry(first.pid()), false, false);
    QMessageBox* box = page.alert();
    ASSERT_NE(box, nullptr);
    page.view->requestTermination(page.entry(second.pid()), true, false);
    ASSERT_EQ(page.alert(), box) << "one alert at a time";
    EXPECT_EQ(box->text(), QString::fromUtf8("Wymusić zakończenie procesu?"));
    EXPECT_EQ(test::buttonTexts(*box), "Anuluj | Wymuś zakończenie (SIGKILL)");
    ASSERT_TRUE(press(*box, QString::fromUtf8("Wymuś zakończenie (SIGKILL)")));
    EXPECT_EQ(endingSignal(second), SIGKILL);
    EXPECT_EQ(endingSignal(first, 300ms), -1) << "the replaced request ran";
}

}
}
