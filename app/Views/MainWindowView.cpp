/*
 * Builds the window's chrome once in the constructor and then lets the store drive it: store
 * signals lead to showSelectedPage(), presentActionError() and the two sheet bindings, and closing
 * the alert or a sheet writes back to the store. Only the page is replaced over the window's life;
 * it sits below the banner in the detail column. Everything above the backdrop is translucent, so
 * paintEvent() supplies the background from a cached pixmap. The show and close events are paired
 * through appeared_, so that listeners get one appearance per opening.
 */
#include "app/Views/MainWindowView.hpp"

#include "app/Design/AmbientBackdrop.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowSidebar.hpp"
#include "app/Views/MainWindowToolbar.hpp"
#include "app/Views/RemoteConnectionStatusBanner.hpp"
#include "app/Views/SidebarFooterCard.hpp"
#include "app/Views/SidebarNavList.hpp"
#include "app/Views/SidebarNodeSelector.hpp"
#include "app/Views/ToolbarControls.hpp"
#include "app/Views/Remote/HostSwitcherSheet.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "app/Views/Processes/ProcessesView.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace orvantis
{

namespace
{

// A string_view need not end in a zero byte, so the length is passed along instead of letting Qt
// search for the end.
QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Stands in for sections that detailContent() has no view for. It keeps the section rather than
// the text, so a language change can look the title up again.
class PagePlaceholder final : public QWidget
{
public:
    PagePlaceholder(NavSection section, TelemetryStore& store)
        : section_(section)
        , store_(store)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("pagePlaceholder"));
        title_ = new QLabel(this);
        title_->setTextFormat(Qt::PlainText);
        QFont font = TextStyles::title3(QFont::Bold);
        // Replaces the size that came with the text style; the rest of that font stays.
        font.setPixelSize(26);
        title_->setFont(font);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(title_);
        layout->addStretch(1);
        connect(&store_, &TelemetryStore::languageSettingChanged, this, &PagePlaceholder::refresh);
        refresh();
    }

    QString title() const { return title_->text(); }

private:
    void refresh() { title_->setText(qText(localizedTitle(section_, store_.lang()))); }

    NavSection section_;
    TelemetryStore& store_;
    QLabel* title_ = nullptr;
};

}

// The widget comes back without a parent, so the caller has to give it one or delete it.
QWidget* makePagePlaceholder(NavSection section, TelemetryStore& store)
{
    return new PagePlaceholder(section, store);
}

// Returns a page with no parent; showSelectedPage() puts it under the detail host, which then owns
// it. A section without a case here gets the placeholder.
QWidget* MainWindowView::detailContent(NavSection section)
{
    // Each page takes its place here as it is built.
    switch (section) {
    case NavSection::overview:
        return new OverviewView(store_);
    case NavSection::processes:
        return new ProcessesView(store_);
    default:
        break;
    }
    return makePagePlaceholder(section, store_);
}

MainWindowView::MainWindowView(TelemetryStore& store, std::function<void()> onOpenMain, QWidget* parent)
    : QMainWindow(parent)
    , store_(store)
{
    setWindowTitle(QStringLiteral("Orvantis"));
    setObjectName(QStringLiteral("mainWindow"));
    resize(defaultSize);

    toolbar_ = new MainWindowToolbar(store_, std::move(onOpenMain), this);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    auto* content = new QWidget(this);
    // Without this the content could cover the backdrop that the window paints beneath it.
    content->setAttribute(Qt::WA_TranslucentBackground);
    // On the content, so that the menu bar and the toolbar come on top of the 1080 x 700 points.
    content->setMinimumSize(minimumContentSize);
    auto* row = new QHBoxLayout(content);
    // 10 points around the sidebar on its leading side, above and below; the detail column starts at its
    // edge.
    row->setContentsMargins(10, 10, 0, 10);
    row->setSpacing(0);
    sidebar_ = new SidebarPanel(store_, content);
    row->addWidget(sidebar_);

    auto* detailHost = new QWidget(content);
    detailHost->setAttribute(Qt::WA_TranslucentBackground);
    detail_ = new QVBoxLayout(detailHost);
    detail_->setContentsMargins(0, 0, 0, 0);
    detail_->setSpacing(0);
    // The stretch of 1 gives the detail column all the width the sidebar leaves.
    row->addWidget(detailHost, 1);
    setCentralWidget(content);

    // The chrome is built once; each block follows the store from here on.
    nodeSelector_ = new SidebarNodeSelector(store_, sidebar_);
    sidebar_->blocksLayout()->addWidget(nodeSelector_);
    navList_ = new SidebarNavList(store_, sidebar_);
    sidebar_->blocksLayout()->addWidget(navList_);
    footerCard_ = new SidebarFooterCard(store_, sidebar_);
    sidebar_->footerLayout()->addWidget(footerCard_);
    banner_ = new RemoteConnectionStatusBanner(store_, detailHost);
    // The banner is in the column before any page, and pages are appended, so it stays on top.
    detail_->insertWidget(0, banner_);
    toolbarControls_ = new ToolbarControls(store_, toolbar_);
    for (QToolButton* control : {toolbarControls_->livePause(), toolbarControls_->interval(),
             toolbarControls_->cpuScale(), toolbarControls_->language(), toolbarControls_->appearance()})
        toolbar_->addTrailingWidget(control);

    connect(&store_, &TelemetryStore::selectedSectionChanged, this, &MainWindowView::showSelectedPage);
    connect(&store_, &TelemetryStore::actionErrorMessageChanged, this, &MainWindowView::presentActionError);

    hostSheet_ = new SheetBinding(
        this, [this] { return store_.isHostSheetPresented(); },
        [this](bool presented) { store_.setIsHostSheetPresented(presented); });
    connect(&store_, &TelemetryStore::isHostSheetPresentedChanged, hostSheet_, &SheetBinding::sync);
    hostSheet_->setFactory(
        [this](QWidget* window) { return new HostSwitcherSheet(store_, SSHKeychainStore::shared(), window); });
    updateSheet_ = new SheetBinding(
        this, [this] { return store_.isUpdateSheetPresented(); },
        [this](bool presented) { store_.setIsUpdateSheetPresented(presented); });
    connect(&store_, &TelemetryStore::isUpdateSheetPresentedChanged, updateSheet_, &SheetBinding::sync);
    // The check runs when the card calls it, so a factory set after this constructor is still
    // seen.
    footerCard_->setUpdateSheetAvailable([this] { return updateSheet_->hasFactory(); });
    // Signals report later changes only; these two calls pick up the section and any error the
    // store already holds.
    showSelectedPage();
    presentActionError();
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::showSelectedPage()
{
    const NavSection section = store_.selectedSection();
    // Testing page_ matters on the first call: pageSection_ starts as overview, so comparing
    // sections alone would leave an overview window empty.
    if (page_ && section == pageSection_) {
        return;
    }
    // A new page each time: a page's modes, filters and pins start afresh whenever it is entered.
    if (page_) {
        detail_->removeWidget(page_);
        delete page_;
    }
    page_ = detailContent(section);
    // Reparenting makes a widget invisible, hence the show() once it is in the layout.
    page_->setParent(detail_->parentWidget());
    pageSection_ = section;
    detail_->addWidget(page_, 1);
    page_->show();
}

// Mirrors the store's message in at most one reused box: a second error while the box is open
// replaces its text, and a cleared message closes it.
void MainWindowView::presentActionError()
{
    const std::optional<std::string>& message = store_.actionErrorMessage();
    if (!message) {
        if (alert_) {
            alert_->close();
        }
        return;
    }
    const QString title = qText(store_.text("Nie można wykonać operacji", "Action Failed"));
    if (!alert_) {
        alert_ = new QMessageBox(this);
        // The box deletes itself when closed; alert_ is a QPointer and turns null then, so a later
        // error builds a new one.
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        alert_->setWindowModality(Qt::WindowModal);
        alert_->setIcon(QMessageBox::Warning);
        alert_->setTextFormat(Qt::PlainText);
        alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        // However the box is dismissed, the message is cleared in the store too, so the store does
        // not keep an error the user has already closed.
        connect(alert_, &QMessageBox::finished, this, [this] { store_.setActionErrorMessage(std::nullopt); });
    }
    alert_->setWindowTitle(title);
    alert_->setText(title);
    alert_->setInformativeText(QString::fromStdString(*message));
    // The message quotes outside text (process names, paths): never read it as markup.
    if (auto* informative = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    if (!alert_->isVisible()) {
        // open() returns at once, unlike exec(); the dismissal arrives through finished.
        alert_->open();
    }
}

void MainWindowView::paintEvent(QPaintEvent* event)
{
    // The backdrop lies under the toolbar too. It is drawn once per size and scheme: every repaint of a
    // translucent block above it (each sample) only copies the part it needs.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const qreal ratio = devicePixelRatioF();
    // The cache is kept in device pixels: 1360 x 860 points at a ratio of 2 need a pixmap of 2720
    // x 1720.
    if (backdrop_.size() != size() * ratio || backdropDark_ != dark) {
        backdrop_ = QPixmap(size() * ratio);
        // With the ratio set, the painter below works in points, which is what rect() gives.
        backdrop_.setDevicePixelRatio(ratio);
        QPainter cache(&backdrop_);
        AmbientBackdrop::paint(cache, rect(), dark);
        backdropDark_ = dark;
    }
    QPainter painter(this);
    // The target is in points, the source in device pixels: at a ratio of 2, an area at (10, 20)
    // of 100 x 50 reads from (20, 40), 200 x 100.
    for (const QRect& area : event->region())
        painter.drawPixmap(area, backdrop_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

void MainWindowView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events also come when a hidden or minimized window returns; the flag lets only the
    // first through until the window is closed.
    if (!appeared_) {
        appeared_ = true;
        emit appeared();
    }
}

void MainWindowView::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // An ignored close leaves the window open and must not count. Clearing the flag lets the next
    // show emit appeared() again.
    if (event->isAccepted() && appeared_) {
        appeared_ = false;
        emit disappeared();
    }
}

void MainWindowView::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Only schedules a repaint; paintEvent() compares the scheme and redraws the cache if it
        // flipped.
        update();
    }
}

}
