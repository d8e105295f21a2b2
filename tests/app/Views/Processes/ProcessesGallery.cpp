/*
 * Registers gallery scenes of the process page: one with the inspector open, one with a
 * termination banner and four with an alert. Each builder puts the scene's store into the wanted
 * state and hands back the widget to draw. The inspector and banner scenes set up the store first
 * and then create the view through page(). The alert scenes work the other way round: the view
 * must exist before the request is raised, because its alert box is then moved out of it into a
 * holder. The inspector and alert scenes take their process from parentWithChildren(), which
 * leaves the store in tree mode.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/DeveloperContextSection.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessPageAlerts.hpp"
#include "app/Views/Processes/ProcessesView.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvantis::test {
namespace {

// The listed process with the most direct children in tree mode.
ProcessEntry parentWithChildren(TelemetryStore& store)
{
    store.setProcessDisplayMode(ProcessDisplayMode::tree);
    store.recomputeDisplayedProcesses();
    // The first entry is the fallback when nothing has children, so the list must not be empty.
    // Only a strictly larger count replaces the pick: with counts 2, 5 and 5, the second entry
    // wins.
    ProcessEntry best = store.processes().front();
    std::size_t most = 0;
    for (const ProcessEntry& entry : store.processes()) {
        const std::size_t count = store.childProcesses(entry.pid).size();
        if (count > most) {
            most = count;
            best = entry;
        }
    }
    return best;
}

// Fixed values keep the picture independent of what the chosen process really runs; only the pid
// comes from the caller. API_TOKEN and SSH_AUTH_SOCK carry the true flag, and withInspector()
// toggles the reveal of just the second, so the first stays as the section draws it by default.
ProcessDeveloperContext sampleContext(std::int32_t pid)
{
    ProcessDeveloperContext context;
    context.pid = pid;
    context.workingDirectory = "/home/dev/src/orvantis-demo/services/api";
    context.projectBadge = "Python";
    context.arguments = {"python3", "-m", "uvicorn", "app.main:api", "--reload", "--port", "8000"};
    context.commandLine = "python3 -m uvicorn app.main:api --reload --port 8000";
    context.environment = {
        {"API_TOKEN", "API_TOKEN", "s3cr3t-value-never-shown", true},
        {"DATABASE_URL", "DATABASE_URL", "postgres://app@localhost:5432/app", false},
        {"HOME", "HOME", "/home/dev", false},
        {"LANG", "LANG", "pl_PL.UTF-8", false},
        {"PATH", "PATH", "/home/dev/.local/bin:/usr/local/bin:/usr/bin:/bin", false},
        {"SSH_AUTH_SOCK", "SSH_AUTH_SOCK", "/run/user/1000/ssh-agent.socket", true},
    };
    return context;
}

std::unique_ptr<ProcessesView> page(GalleryScene& scene)
{
    // As opening the page does: the store lists rows only for the page on screen.
    scene.store.setSelectedSection(NavSection::processes);
    auto made = std::make_unique<ProcessesView>(scene.store);
    made->resize(1160, 860);
    return made;
}

std::unique_ptr<QWidget> withInspector(GalleryScene& scene)
{
    const ProcessEntry parent = parentWithChildren(scene.store);
    scene.store.setInspectedProcessID(parent.pid);
    auto made = page(scene);
    made->show();
    // The sample is set only after the load has ended, so that a late result cannot replace it.
    waitUntil([&] { return !scene.store.isLoadingDeveloperContext(); });
    scene.store.setInspectedDeveloperContext(sampleContext(parent.pid));
    made->refreshNow();
    if (ProcessInspectorView* inspector = made->inspector()) {
        inspector->contextSection()->setEnvExpanded(true);
        inspector->contextSection()->toggleReveal("SSH_AUTH_SOCK");
        // The expanded rows have to be laid out before the scroll bar is read; otherwise maximum()
        // could still be the shorter range and the view would stop above the end.
        QCoreApplication::processEvents();
        QScrollBar* bar = inspector->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    return made;
}

std::unique_ptr<QWidget> withToast(GalleryScene& scene)
{
    // This refers into the store's own list, so it is used up before page() changes the store
    // again.
    const ProcessEntry& entry = scene.store.processes().front();
    scene.store.showTerminationBanner(
        std::string(scene.store.text("Proces nadal działa po sygnale SIGTERM. Możesz wymusić zakończenie.",
                                     "The process is still running after SIGTERM. You can force it to quit.")),
        false, entry);
    auto made = page(scene);
    made->resize(1160, 420);
    return made;
}

// An alert drawn inside a plain holder, so the gallery renders it as it looks in its window.
std::unique_ptr<QWidget> alert(GalleryScene& scene, const std::function<void(ProcessesView&, const ProcessEntry&)>& raise)
{
    auto holder = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(holder.get());
    // The holder owns the view and, further down, the box as Qt children, so the raw pointers need
    // no delete.
    auto* view = new ProcessesView(scene.store, holder.get());
    layout->addWidget(view);
    holder->resize(560, 260);
    holder->show();
    // A copy, so the changed user name reaches the request without altering the store's list.
    ProcessEntry entry = parentWithChildren(scene.store);
    entry.userName = "root";
    raise(*view, entry);
    QMessageBox* box = view->alerts().current();
    if (!box)
        return holder;
    // Qt::Widget drops the dialog's window flags, which makes the box an ordinary child that the
    // layout can place. Changing the parent also hides a widget, hence the show() further down.
    box->setParent(holder.get(), Qt::Widget);
    view->hide();
    layout->addWidget(box);
    box->show();
    return holder;
}

ORVANTIS_GALLERY_ENTRY(processesInspector, "processes-inspector", withInspector);
ORVANTIS_GALLERY_ENTRY(processesToast, "processes-toast", withToast);
ORVANTIS_GALLERY_ENTRY(processesConfirmGroup, "processes-confirm-group", [](GalleryScene& scene) {
    return alert(scene, [](ProcessesView& view, const ProcessEntry& entry) { view.requestTermination(entry, false, true); });
});
// The first flag asks for a forced end, the second for the group, so this scene and the one above
// differ only in which of them is set.
ORVANTIS_GALLERY_ENTRY(processesConfirmForce, "processes-confirm-force", [](GalleryScene& scene) {
    return alert(scene, [](ProcessesView& view, const ProcessEntry& entry) { view.requestTermination(entry, true, false); });
});
// The administrator scenes put their request into the store and leave the view argument unused;
// the page picks the prompt up from there.
ORVANTIS_GALLERY_ENTRY(processesAdminTerminate, "processes-admin-terminate", [](GalleryScene& scene) {
    return alert(scene, [&scene](ProcessesView&, const ProcessEntry& entry) {
        scene.store.setPendingAdminTermination(PendingAdminTermination{entry, false});
    });
});
ORVANTIS_GALLERY_ENTRY(processesAdminPriority, "processes-admin-priority", [](GalleryScene& scene) {
    return alert(scene, [&scene](ProcessesView&, const ProcessEntry& entry) {
        scene.store.setPendingAdminPriority(PendingAdminPriority{entry, ProcessPriorityTier::high});
    });
});

}
}
