// The window on a screen smaller than it would like: 1366 x 768 at scale
// 1.5, as the offscreen platform is set up by this program's main. The first
// size fits the screen, and no selected queue (a tall header with a driver
// warning included) or tab makes the window or its minimum size larger than
// the screen: the detail column scrolls instead.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/Window/Sidebar.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace AppTestSupport;

namespace {

QString describe(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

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
        QCOMPARE(screen->devicePixelRatio(), 1.5);
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        QVERIFY2(qAbs(pixels.width() - 1366) <= 2 && qAbs(pixels.height() - 768) <= 2, qPrintable(describe(pixels)));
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
        };
        QTRY_VERIFY(w.store().hasLoaded());
        // The drivers are in and the window laid out for the remembered pane.
        settle();
        fits("first");
        QVERIFY(w.main->width() < 980);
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

private:
    TestSupport::TemporaryDirectory folder_;
};

// The screen is set up before the application starts: 1366 x 768 pixels at
// scale 1.5, whatever screen the other test programs get.
int main(int argc, char** argv)
{
    const QTemporaryDir folder;
    if (!folder.isValid()) return 2;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
        file.write(R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": 1366, "height": 768,
            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "1.5");
    int result = 0;
    {
        QApplication application(argc, argv);
        WindowFitTests tests;
        result = QTest::qExec(&tests, argc, argv);
    }
    return result;
}

#include "WindowFitTests.moc"
