#pragma once

// Shared by the process page tests: the page over a store whose backend is this machine's real
// processes, shown as a window, and the ways a test answers its alerts and reads how a child ended.

#include "app/Views/Processes/ProcessPageAlerts.hpp"
#include "app/Views/Processes/ProcessesView.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/support/ChildProcess.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace orvantis::test {

// The signal that ended the child, 0 when it exited, -1 when it is still running at the deadline.
// The child is reaped here.
inline int endingSignal(ChildProcess& child, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const pid_t pid = child.pid();
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            child.release();
            return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        if (std::chrono::steady_clock::now() > end)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The alert's button texts, sorted: the platform's style orders them by role.
inline std::string buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->accessibleName();
    texts.sort();
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// Presses the alert's button named `text`; false when there is none.
inline bool press(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->accessibleName() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

struct ProcessPage {
    LocalStoreFixture fixture;
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();
    std::unique_ptr<ProcessesView> view;
    bool exposed = false;

    explicit ProcessPage(AppLanguage language = AppLanguage::english)
    {
        store->setLanguageSetting(language);
        fixture.applyProcesses(*store);
        view = std::make_unique<ProcessesView>(*store);
        view->resize(1100, 700);
        view->show();
        exposed = QTest::qWaitForWindowExposed(view.get());
    }

    ProcessEntry entry(pid_t pid)
    {
        fixture.applyProcesses(*store);
        return entryFor(*store, pid);
    }
    QMessageBox* alert() const { return view->alerts().current(); }
};

}
