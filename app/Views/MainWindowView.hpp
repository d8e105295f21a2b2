#pragma once

#include "app/State/NavSection.hpp"
#include "app/Views/SheetBinding.hpp"

#include <QMainWindow>
#include <QPixmap>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace orvantis
{

class MainWindowToolbar;
class SidebarPanel;
class TelemetryStore;

// The main window: the backdrop, the sidebar panel, the detail column with the page of the selected
// section, the toolbar and the alert for failed actions. It holds no state of its own: every choice it
// shows is the store's, and it follows the store's signals.
class MainWindowView final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize { 1360, 860 };
    static constexpr QSize minimumContentSize { 1080, 700 };

    // `onOpenMain` brings this window forward (the palette's open action).
    MainWindowView(TelemetryStore& store, std::function<void()> onOpenMain, QWidget* parent = nullptr);
    ~MainWindowView() override;

    SidebarPanel* sidebar() const { return sidebar_; }
    MainWindowToolbar* toolbar() const { return toolbar_; }
    // The page now shown, and the section it was made for.
    QWidget* page() const { return page_; }
    NavSection pageSection() const { return pageSection_; }
    QMessageBox* actionErrorAlert() const { return alert_; }
    // Where the connection banner goes, above the page.
    QVBoxLayout* detailColumn() const { return detail_; }

    // The two sheets over the window, each bound to its store flag: the SSH host sheet
    // (isHostSheetPresented) and the update sheet (isUpdateSheetPresented). Until a factory is set the
    // flag cannot stay set.
    SheetBinding* hostSheet() const { return hostSheet_; }
    SheetBinding* updateSheet() const { return updateSheet_; }

signals:
    // The window's appearance (first show) and disappearance (closed).
    void appeared();
    void disappeared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSelectedPage();
    // The page view of a section, made anew.
    QWidget* detailContent(NavSection section);
    void presentActionError();

    TelemetryStore& store_;
    SidebarPanel* sidebar_ = nullptr;
    MainWindowToolbar* toolbar_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    QWidget* page_ = nullptr;
    NavSection pageSection_ = NavSection::overview;
    QPointer<QMessageBox> alert_;
    SheetBinding* hostSheet_ = nullptr;
    SheetBinding* updateSheet_ = nullptr;
    bool appeared_ = false;
    // The backdrop costs milliseconds to paint; it is drawn once per size and scheme and blitted after.
    QPixmap backdrop_;
    bool backdropDark_ = false;
};

// The place of a page not built yet: the page's title, in the interface language.
QWidget* makePagePlaceholder(NavSection section, TelemetryStore& store);

}
