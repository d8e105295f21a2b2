// Plays the running copy in the update flow's X test: the real main window with its menus, the store and
// the update sheet, over an updater that trusts the test's own certificate authority (a file given on
// the command line; the program itself never takes one). Started from <bundle>/bin/, so the store finds
// its bundle as the program does, and it quits by the store's hand-over hook as the program does.
//
// Usage: orvantis-update-driver REPORT-FOLDER [CA-FILE]. What a person would see is written to the folder:
//   widgets     rewritten every 50 ms: "kind<TAB>x<TAB>y<TAB>text" for each visible button, label, menu
//               bar title and menu item (kind "button", "label", "menubar", "menu"; x, y its centre on the
//               screen)
//   states.log  one line per update state, then "quit" when the loop ends and "exit" at the end:
//               "<ms since the epoch><TAB><state><TAB><process CPU ms>"
//   texts.log   the sheet's visible texts whenever they change: "<ms><TAB>text | text | …"
//   samples     rewritten every 50 ms: how many samples of this machine the store has applied
//   opened.log  each address the store hands to the desktop to open: "<ms><TAB>url"

#include "app/App/MenuCommands.hpp"
#include "app/State/BackgroundThreads.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/Updates/UpdateSheet.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace orvantis;

namespace
{

const char* stateName(const UpdateState& state)
{
    return std::visit(
        [](const auto& value) -> const char* {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, UpdateStates::Idle>) return "idle";
            else if constexpr (std::is_same_v<T, UpdateStates::Checking>) return "checking";
            else if constexpr (std::is_same_v<T, UpdateStates::UpToDate>) return "up-to-date";
            else if constexpr (std::is_same_v<T, UpdateStates::Available>) return "available";
            else if constexpr (std::is_same_v<T, UpdateStates::Downloading>) return "downloading";
            else if constexpr (std::is_same_v<T, UpdateStates::Verifying>) return "verifying";
            else if constexpr (std::is_same_v<T, UpdateStates::ReadyToRelaunch>) return "ready";
            else if constexpr (std::is_same_v<T, UpdateStates::ManualInstallReady>) return "manual-ready";
            else if constexpr (std::is_same_v<T, UpdateStates::Failed>) return "failed";
            else return "unknown";
        },
        state);
}

void appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.write((QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('\t') + line + QLatin1Char('\n'))
                       .toUtf8());
    }
}

QString withCPUTime(const char* state)
{
    timespec cpu {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return QStringLiteral("%1\t%2").arg(QLatin1String(state)).arg(double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, 0, 'f', 1);
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

void addLine(QStringList& lines, const char* kind, const QWidget* widget, const QRect& local, const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    const QPoint centre = widget->mapToGlobal(local.center());
    lines << QStringLiteral("%1\t%2\t%3\t%4").arg(QLatin1String(kind)).arg(centre.x()).arg(centre.y()).arg(oneLine(text));
}

// Every visible button, label and menu item of the program's windows, at its place on the screen.
void writeWidgets(const QString& path)
{
    QStringList lines;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* widget : widgets) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                addLine(lines, "button", button, button->rect(), button->text());
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                addLine(lines, "label", label, label->rect(), label->text());
            } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
                for (QAction* action : bar->actions()) {
                    addLine(lines, "menubar", bar, bar->actionGeometry(action), action->text());
                }
            } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
                for (QAction* action : menu->actions()) {
                    if (action->isVisible() && !action->isSeparator()) {
                        addLine(lines, "menu", menu, menu->actionGeometry(action), action->text());
                    }
                }
            }
        }
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(lines.join(QLatin1Char('\n')).append(QLatin1Char('\n')).toUtf8());
        file.commit();
    }
}

// The sheet's visible texts, top to bottom.
QString sheetTexts()
{
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* sheet = top->findChild<UpdateSheet*>();
        if (sheet == nullptr) {
            sheet = qobject_cast<UpdateSheet*>(top);
        }
        if (sheet == nullptr || !sheet->isVisible()) {
            continue;
        }
        for (QWidget* widget : sheet->findChildren<QWidget*>()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->text().isEmpty()) {
                texts << oneLine(label->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                       button != nullptr && !button->text().isEmpty()) {
                texts << QStringLiteral("[%1]").arg(oneLine(button->text()));
            }
        }
    }
    return texts.join(QStringLiteral(" | "));
}

}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPORT-FOLDER [CA-FILE]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvantis"));
    const QString report = QString::fromLocal8Bit(argv[1]);

    TelemetryStoreEnvironment environment = TelemetryStoreEnvironment::standard();
    if (argc > 2) {
        environment.updateTransport = std::make_shared<URLSessionUpdateTransport>(std::filesystem::path(argv[2]));
    }
    auto store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));

    const QString statesLog = report + QStringLiteral("/states.log");
    const QString textsLog = report + QStringLiteral("/texts.log");
    // Written at once: the ready state is followed by the quit in the same turn of the loop.
    QObject::connect(store.get(), &TelemetryStore::updateStateChanged, store.get(), [&] {
        appendLine(statesLog, withCPUTime(stateName(store->updateState())));
    });
    auto lastTexts = std::make_shared<QString>();
    const auto logTexts = [&textsLog, lastTexts] {
        const QString texts = sheetTexts();
        if (texts != *lastTexts) {
            *lastTexts = texts;
            appendLine(textsLog, texts);
        }
    };
    // After the sheet has followed the state.
    QObject::connect(store.get(), &TelemetryStore::updateStateChanged, store.get(), logTexts, Qt::QueuedConnection);
    // The hand-over comes in the same turn as the ready state: its texts are read before the loop ends.
    // What the desktop would open (a download page, the folder of a staged bundle) is written down.
    store->openURL = [report](const QUrl& url) { appendLine(report + QStringLiteral("/opened.log"), url.toString()); };
    // Sampling is seen going on through the CPU reading each sample brings.
    auto samples = std::make_shared<long>(0);
    QObject::connect(store.get(), &TelemetryStore::currentCPUChanged, store.get(), [samples] { ++*samples; });
    store->quitForUpdate = [logTexts] {
        logTexts();
        QCoreApplication::quit();
    };

    QAction quit;
    QObject::connect(&quit, &QAction::triggered, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    auto* window = new MainWindowView(*store, [] {});
    auto* menuBar = new QMenuBar(window);
    new MenuCommands(*store, { [] {}, [] {}, &quit, [window] { window->show(); } }, *menuBar);
    window->setMenuBar(menuBar);
    window->show();
    store->start();

    QTimer snapshot;
    QObject::connect(&snapshot, &QTimer::timeout, [&] {
        writeWidgets(report + QStringLiteral("/widgets"));
        logTexts();
        QSaveFile count(report + QStringLiteral("/samples"));
        if (count.open(QIODevice::WriteOnly | QIODevice::Text)) {
            count.write(QByteArray::number(qint64(*samples)) + '\n');
            count.commit();
        }
    });
    snapshot.start(50);

    const int status = application.exec();
    snapshot.stop();
    appendLine(statesLog, withCPUTime("quit"));
    // As the program does after its loop: jobs get a short wait, then the process ends regardless.
    if (!stopBackgroundWork(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    delete window;
    store.reset();
    appendLine(statesLog, withCPUTime("exit"));
    return status;
}
