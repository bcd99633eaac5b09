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
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Widgets/SectionBox.h"
#include "TarnelApp/Widgets/SegmentButton.h"
#include "TarnelApp/Widgets/UnavailableView.h"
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
#include <QToolButton>
#include <QWheelEvent>

using namespace AppTestSupport;

namespace {

QString describe(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// The screen without TARNEL_FIT_SCREEN.
const FitScreen::Screen defaultScreen { QSize(1366, 768), 1.5 };

// Selects the queue in the list and waits until the pane shows it loaded,
// the flagged queue's driver filters included.
bool showQueue(const ShownWindow& w, const QString& queue)
{
    w.content->selectFromList(queue);
    return QTest::qWaitFor(
        [&] {
            auto* pane = named<PrinterDetailView>(w.content, "detailPane");
            const auto model = pane ? pane->model() : nullptr;
            return model && model->queue() == queue && model->printer().has_value()
                && (queue != "Flagged" || model->driverFilters().has_value());
        },
        cupsTimeout);
}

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
        // Long texts in every row of the header, and options to scroll.
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            auto& cupsd = TestSupport::PrivateCupsd::shared();
            cupsd.addQueueWithPPD("Described", "admin-office.ppd");
            const std::string words = "Second floor, east wing, beside the kitchen, past the meeting rooms";
            cupsd.mustRun(DudiVed::CupsTools::lpadminPath, { "-p", "Described", "-D", words, "-L", words });
        }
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
                QVERIFY2(showQueue(w, queue), qPrintable(queue));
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
        QVERIFY(showQueue(w, "Flagged"));
        w.main->resize(w.main->minimumSizeHint());
        auto* scroller = named<QScrollArea>(w.content, "detailScroller");
        QVERIFY(scroller);
        QTRY_VERIFY(scroller->verticalScrollBar()->maximum() > 0
            || scroller->widget()->height() <= scroller->viewport()->height());
    }

    // Selecting a queue never makes the window larger than it opened; at
    // its smallest the jobs table has room for JobsView::minimumRows rows
    // (the detail column scrolls to them), and the device URI keeps its
    // scheme and its last segment.
    void selectingAQueueKeepsTheWindowAndShowsItsJobs()
    {
        remember(std::nullopt);
        ShownWindow w;
        QTRY_VERIFY(w.store().hasLoaded());
        settleLayout();
        const QSize opened = w.main->size();
        const QString screen = describe(QGuiApplication::primaryScreen()->size());
        for (const QString queue : { "Plain", "Flagged" }) {
            QVERIFY2(showQueue(w, queue), qPrintable(queue));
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

    // The header has one height for every queue whose driver is not
    // flagged, whatever its texts (the jobs' bar stays where it is as the
    // selection moves), and the flagged driver's height for that one.
    void headerKeepsItsHeightAcrossQueues()
    {
        remember(std::nullopt);
        ShownWindow w;
        QTRY_VERIFY(w.store().hasLoaded());
        const auto shown = [&](const QString& queue) {
            if (!showQueue(w, queue)) return std::pair(-1, -1);
            settle();
            auto* pane = named<PrinterDetailView>(w.content, "detailPane");
            auto* bar = pane->jobsView()->findChild<QWidget*>("jobs.bar");
            return std::pair(pane->header()->height(), bar->mapTo(pane, QPoint(0, 0)).y());
        };
        const auto plain = shown("Plain");
        QCOMPARE(plain.first, PrinterHeaderView::regularHeight);
        QCOMPARE(shown("Described"), plain);
        QCOMPARE(shown("Flagged").first, PrinterHeaderView::flaggedHeight);
        QCOMPARE(shown("Plain"), plain);
    }

    // On the Options tab the pane has one scroll area, the editor's: the
    // header scrolls away with the rows and the bar stays in reach; the
    // cards and the scroll bar lie within the pane, the wheel anywhere over
    // it scrolls that area, and once the header is out of sight the rows
    // fill the view below the bar.
    void optionsEditorScrollsAsOne()
    {
        remember(QString("Described"), "options");
        ShownWindow w;
        QTRY_VERIFY_WITH_TIMEOUT(optionsModel(w.content) && optionsModel(w.content)->state().has_value(), cupsTimeout);
        settle();
        auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        OptionsView* view = pane->optionsView();
        QVERIFY(view);
        QScrollArea* area = view->scrollArea();
        QScrollBar* bar = area->verticalScrollBar();
        auto* column = named<QScrollArea>(w.content, "detailScroller");
        // Only the editor scrolls, the header with it.
        QCOMPARE(column->verticalScrollBar()->maximum(), 0);
        QVERIFY(area->widget()->isAncestorOf(pane->header()));
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(reachable(bar, w.main.get()));
        const QRect inView = area->viewport()->rect();
        for (auto* box : area->widget()->findChildren<SectionBox*>()) {
            if (!box->isVisible()) continue;
            const QRect r(box->mapTo(area->viewport(), QPoint(0, 0)), box->size());
            QVERIFY2(r.left() >= inView.left() && r.right() <= inView.right(),
                qPrintable(QStringLiteral("card %1-%2 in %3").arg(r.left()).arg(r.right()).arg(inView.width())));
        }
        w.snapshot("options-top");

        // The wheel over the header, passed on by it to the area it lies in
        // as the platform's wheel is, scrolls the rows' area.
        QWidget* header = pane->header();
        const QPointF inside(header->mapTo(area->viewport(), QPoint(header->width() / 2, header->height() / 2)));
        QWheelEvent wheel(inside, area->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        QVERIFY(bar->value() > 0);

        // The header out of sight: the bar at the top, the rows under it.
        bar->setValue(std::min(bar->maximum(), pane->header()->height() + 40));
        settle();
        auto* actions = view->findChild<QWidget*>("options.actionBar");
        QVERIFY(actions);
        QCOMPARE(actions->mapTo(view, QPoint(0, 0)), area->viewport()->mapTo(view, QPoint(0, 0)));
        QVERIFY(reachable(view->findChild<QWidget*>("options.apply"), w.main.get()));
        QVERIFY(pane->header()->visibleRegion().isEmpty());
        const QRect below(0, actions->height(), inView.width(), inView.height() - actions->height());
        int covered = 0;
        for (const OptionRowView* row : view->rows())
            covered += QRect(row->mapTo(area->viewport(), QPoint(0, 0)), row->size()).intersected(below).height();
        QVERIFY2(covered * 10 >= below.height() * 6,
            qPrintable(QStringLiteral("rows %1 of %2").arg(covered).arg(below.height())));
        w.snapshot("options-scrolled");
    }

    // At the window's smallest, no text is cut off mid-word without an
    // ellipsis and the whole text as tooltip: the jobs' filter and buttons,
    // the empty table's title, the options' scope.
    void nothingIsCutMidWord()
    {
        remember(QString("Flagged"));
        ShownWindow w;
        QTRY_VERIFY(detailModel(w.content) && detailModel(w.content)->driverFilters().has_value());
        settle();
        const auto whole = [](const QString& shown, const QString& full, const QString& tip) {
            return shown == full || (shown.endsWith(QStringLiteral("…")) && tip == full);
        };
        const auto check = [&](const QString& when) {
            auto* pane = named<PrinterDetailView>(w.content, "detailPane");
            JobsView* jobs = pane->jobsView();
            for (auto* segment : jobs->findChildren<SegmentButton*>())
                QVERIFY2(whole(segment->shownText(), segment->text(), segment->toolTip()),
                    qPrintable(when + ": " + segment->shownText()));
            for (auto* button : jobs->findChild<QWidget*>("jobs.bar")->findChildren<QToolButton*>()) {
                if (qobject_cast<SegmentButton*>(button) || !button->isVisible()) continue;
                // Its title beside its symbol at full width, or its symbol
                // alone with the title as its name.
                QVERIFY2(button->toolButtonStyle() == Qt::ToolButtonIconOnly
                        ? button->accessibleName() == button->text()
                        : button->width() >= button->sizeHint().width(),
                    qPrintable(when + ": " + button->text()));
            }
            auto* empty = jobs->findChild<UnavailableView*>("jobs.empty");
            if (empty->isVisible()) QVERIFY2(reachable(empty, w.main.get()), qPrintable(when));
            // The header's values: those that cut their texts end them in
            // "…", the others have room for them.
            for (auto* value : pane->header()->findChildren<QLabel*>()) {
                if (!value->isVisible() || value->text().isEmpty() || !value->pixmap().isNull()) continue;
                if (auto* clamped = qobject_cast<LineClampedLabel*>(value)) {
                    const bool cut = clamped->text().endsWith(QStringLiteral("…"));
                    QVERIFY2(!cut || !clamped->toolTip().isEmpty(), qPrintable(when + ": " + clamped->text()));
                } else if (!qobject_cast<MiddleElidedLabel*>(value)) {
                    QVERIFY2(value->fontMetrics().horizontalAdvance(value->text()) <= value->contentsRect().width(),
                        qPrintable(when + ": " + value->text()));
                }
            }
        };
        check("opened");
        w.main->resize(w.main->minimumSizeHint());
        settle();
        check("smallest");
        w.snapshot("smallest-jobs");
        auto* column = named<QScrollArea>(w.content, "detailScroller");
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        settle();
        check("smallest, scrolled");

        w.content->setDetailTab(DetailTab::options);
        QTRY_VERIFY_WITH_TIMEOUT(optionsModel(w.content) && optionsModel(w.content)->state().has_value(), cupsTimeout);
        w.main->resize(w.main->minimumSizeHint());
        settle();
        auto* scope = named<LineClampedLabel>(w.content, "options.scope");
        QVERIFY(whole(scope->text(), scope->fullText(), scope->toolTip()));
        QVERIFY(reachable(scope, w.main.get()));
        w.snapshot("smallest-options");
    }

private:
    TestSupport::TemporaryDirectory folder_;
};

// The screen is set up before the application starts: 1366 x 768 pixels at
// scale 1.5, whatever screen the other test programs get.
int main(int argc, char** argv) { return FitScreen::run<WindowFitTests>(argc, argv, defaultScreen); }

#include "WindowFitTests.moc"
