// The window on a screen smaller than it would like: 1366 x 768 at scale
// 1.5, as the offscreen platform is set up by this program's main (or the
// screen TARNEL_FIT_SCREEN names, "1920x1080@2"). The first
// size fits the screen, and no selected queue (a tall header with a driver
// warning included) or tab makes the window or its minimum size larger than
// the screen: the detail column scrolls instead.
#include "AppTestSupport.h"
#include "FitScreen.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Detail/JobsView.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Window/DetailScroller.h"
#include "TarnelApp/Window/Sidebar.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace AppTestSupport;

namespace {

QString describe(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// The screen without TARNEL_FIT_SCREEN.
const FitScreen::Screen defaultScreen { QSize(1366, 768), 1.5 };

} // namespace

class WindowFitTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        keepSettingsIn(folder_.path(), "Tarnel");
        GuiThreadGuard::install();
        addQueue("Plain");
        addQueueWithMissingFilter("Flagged", folder_);
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // The screen this program asked for.
        const FitScreen::Screen wanted = FitScreen::asked(defaultScreen);
        QCOMPARE(screen->devicePixelRatio(), wanted.scale);
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        QVERIFY2(
            qAbs(pixels.width() - wanted.pixels.width()) <= 2 && qAbs(pixels.height() - wanted.pixels.height()) <= 2,
            qPrintable(describe(pixels)));
    }

    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    // Every queue on both tabs: the window, its minimum and the detail
    // column's minimum stay within the screen.
    void windowFitsTheScreenForEveryQueue()
    {
        remember(std::nullopt);
        ShownWindow w;
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        const auto fits = [&](const QString& what) {
            const QSize minimum = w.main->minimumSizeHint().expandedTo(w.main->minimumSize());
            QVERIFY2(w.main->frameGeometry().width() <= screen.width()
                    && w.main->frameGeometry().height() <= screen.height(),
                qPrintable(what + " window " + describe(w.main->frameGeometry().size()) + " on " + describe(screen)));
            QVERIFY2(minimum.width() <= screen.width() && minimum.height() <= screen.height(),
                qPrintable(what + " minimum " + describe(minimum) + " on " + describe(screen)));
            // The detail pane never scrolls sideways.
            if (auto* scroller = named<QScrollArea>(w.content, "detailScroller"); scroller && scroller->widget())
                QVERIFY2(scroller->widget()->width() <= scroller->viewport()->width(),
                    qPrintable(what + " pane " + QString::number(scroller->widget()->width()) + " in "
                        + QString::number(scroller->viewport()->width())));
        };
        QTRY_VERIFY(w.store().hasLoaded());
        // The drivers are in and the window laid out for the remembered pane.
        settle();
        fits("first");
        QVERIFY(w.main->width() <= std::min(980, DetailScroller::windowRoom(QGuiApplication::primaryScreen()).width()));
        w.snapshot("fit-first");

        auto* list = named<SidebarView>(w.content, "sidebar")->list();
        for (const DetailTab tab : { DetailTab::jobs, DetailTab::options }) {
            w.content->setDetailTab(tab);
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QString queue = list->model()->index(row, 0).data().toString();
                w.content->selectFromList(queue);
                QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
                QTRY_VERIFY(detailModel(w.content)->printer().has_value());
                if (queue == "Flagged") QTRY_VERIFY(detailModel(w.content)->driverFilters().has_value());
                // The tab's content is loaded and the window laid out for it.
                settle();
                fits(queue + " " + rawValue(tab));
                // At its smallest the window still fits, and the pane can be
                // scrolled to whatever it does not show.
                w.main->resize(w.main->minimumSizeHint());
                settle();
                fits(queue + " " + rawValue(tab) + " smallest");
                w.snapshot("fit-" + queue + "-" + rawValue(tab));
            }
        }
        // The tall header of the flagged queue does not fit the window at
        // its smallest: the detail column scrolls.
        w.content->setDetailTab(DetailTab::jobs);
        w.content->selectFromList(QString("Flagged"));
        QTRY_VERIFY(detailModel(w.content)->driverFilters().has_value());
        w.main->resize(w.main->minimumSizeHint());
        auto* scroller = named<QScrollArea>(w.content, "detailScroller");
        QVERIFY(scroller);
        QTRY_VERIFY(scroller->verticalScrollBar()->maximum() > 0
            || scroller->widget()->height() <= scroller->viewport()->height());
    }

    // Selecting a queue never makes the window larger than it opened; at
    // its smallest the jobs table has room for eight rows (the detail
    // column scrolls to them), and the device URI keeps its scheme and its
    // last segment.
    void selectingAQueueKeepsTheWindowAndShowsItsJobs()
    {
        remember(std::nullopt);
        ShownWindow w;
        QTRY_VERIFY(w.store().hasLoaded());
        settleLayout();
        const QSize opened = w.main->size();
        const QString screen = describe(QGuiApplication::primaryScreen()->size());
        for (const QString queue : { "Plain", "Flagged" }) {
            w.content->selectFromList(queue);
            QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
            QTRY_VERIFY(detailModel(w.content)->printer().has_value());
            if (queue == "Flagged") QTRY_VERIFY(detailModel(w.content)->driverFilters().has_value());
            settleLayout();
            QVERIFY2(w.main->width() <= opened.width() && w.main->height() <= opened.height(),
                qPrintable(queue + " on " + screen + ": " + describe(opened) + " grew to " + describe(w.main->size())));

            auto* pane = named<PrinterDetailView>(w.content, "detailPane");
            auto* header = pane->header();
            auto* uri = header->findChild<MiddleElidedLabel*>("header.deviceURI");
            QVERIFY2(
                uri->text() == uri->fullText() || uri->text() == QString("file:///…/null"), qPrintable(uri->text()));

            w.main->resize(w.main->minimumSizeHint());
            settleLayout();
            QTableView* table = pane->jobsView()->table();
            const int rowHeight = table->verticalHeader()->defaultSectionSize();
            QVERIFY2(table->viewport()->height() >= JobsView::minimumRows * rowHeight,
                qPrintable(queue + " on " + screen + ": " + QString::number(table->viewport()->height())
                    + " for rows of " + QString::number(rowHeight)));
            w.snapshot("fit-smallest-" + queue);
            w.main->resize(opened);
            settleLayout();
        }
    }

private:
    TestSupport::TemporaryDirectory folder_;
};

// The screen is set up before the application starts: 1366 x 768 pixels at
// scale 1.5, whatever screen the other test programs get.
int main(int argc, char** argv) { return FitScreen::run<WindowFitTests>(argc, argv, defaultScreen); }

#include "WindowFitTests.moc"
