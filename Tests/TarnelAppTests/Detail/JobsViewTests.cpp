// The jobs table in the application's window at its default size, against a
// private cupsd whose job ids have four digits, as on a server that has
// printed for a while: readable columns whatever the width, the Move To
// destinations of many queues, and the keyboard.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Detail/JobsTableModel.h"
#include "TarnelApp/Detail/JobsView.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/MoveToMenu.h"
#include "TarnelApp/Window/ContentView.h"
#include "TarnelApp/Window/Sidebar.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QScopeGuard>

#include <fstream>
#include <string>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

// The room a cell leaves on each side of its text.
constexpr int cellPadding = 6;

// The application's window at its default size, showing a queue's jobs.
struct Window {
    std::unique_ptr<QMainWindow> main;
    ContentView* content = nullptr;

    explicit Window(const QString& queue)
    {
        SettingsWriter::forget();
        QSettings settings;
        settings.setValue("selectedQueue", queue);
        settings.setValue("detailTab", "jobs");
        main = TarnelApp().body();
        content = main->findChild<ContentView*>();
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        QTRY_VERIFY(content->store().hasLoaded());
        QTRY_VERIFY(named<PrinterDetailView>(content, "detailPane")
            && named<PrinterDetailView>(content, "detailPane")->jobsView());
        QTRY_VERIFY(!detailModel(content)->jobs().empty());
    }

    JobsView* jobs() const { return named<PrinterDetailView>(content, "detailPane")->jobsView(); }
    QTableView* table() const { return jobs()->table(); }
    QHeaderView* header() const { return table()->horizontalHeader(); }
    int width(JobColumn column) const { return header()->sectionSize(static_cast<int>(column)); }
    template <typename T = QToolButton> T* bar(const char* name) const { return part<T>(jobs(), name); }

    // Every column's width, by column.
    std::vector<int> widths() const
    {
        std::vector<int> all;
        for (auto column : allJobColumns)
            all.push_back(width(column));
        return all;
    }

    // The columns whose header or cells are cut off: every header needs room
    // for its title and a sort indicator, and the cells of the columns that
    // do not elide well need room for their text.
    QStringList clipped() const
    {
        QStringList found;
        auto* rows = jobs()->tableModel();
        const QFontMetrics metrics(table()->font());
        for (auto column : allJobColumns) {
            const int logical = static_cast<int>(column);
            if (header()->isSectionHidden(logical)) continue;
            if (header()->sectionSizeHint(logical) > width(column)) found << title(column) + " (header)";
            if (column == JobColumn::name || column == JobColumn::reasons || column == JobColumn::user) continue;
            for (int row = 0; row < rows->rowCount(); ++row) {
                const QString text = rows->data(rows->index(row, logical)).toString();
                if (metrics.horizontalAdvance(text) + 2 * cellPadding > width(column)) {
                    found << title(column) + ": " + text;
                    break;
                }
            }
        }
        return found;
    }

    // The width of the shown columns together.
    int total() const
    {
        int sum = 0;
        for (int logical = 0; logical < header()->count(); ++logical)
            if (!header()->isSectionHidden(logical)) sum += header()->sectionSize(logical);
        return sum;
    }
};

// Whether the job, ended or not, is listed on the queue, as lpstat sees it.
bool listedOn(const std::string& queue, int id)
{
    GuiThreadGuard::TestCodeMayBlock ask;
    const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-W", "all", "-o", queue });
    return listed.message().find(queue + "-" + std::to_string(id) + " ") != std::string::npos;
}

// Runs `inside` once the menu that pressing the button opens is shown (the
// button waits in the menu's own event loop), then closes the menu unless
// `inside` did.
void whileMenuOpen(QWidget* button, const std::function<void()>& press, const std::function<void(QMenu*)>& inside)
{
    bool ran = false;
    QTimer::singleShot(0, button, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QPointer<QMenu> open(menu);
        auto close = qScopeGuard([&] {
            if (open) open->close();
        });
        ran = true;
        QVERIFY(menu);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        inside(menu);
    });
    press();
    QVERIFY(ran);
}

void waitForState(const std::string& queue, int id, const std::string& which)
{
    GuiThreadGuard::TestCodeMayBlock wait;
    const std::string name = queue + "-" + std::to_string(id);
    for (int i = 0; i < 200; ++i) {
        const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-W", which, "-o", queue });
        if (listed.message().find(name + " ") != std::string::npos) return;
        QTest::qSleep(50);
    }
    QFAIL(qPrintable(QString::fromStdString(name + " never " + which)));
}

} // namespace

class JobsViewTests : public QObject {
    Q_OBJECT

    int held_ = 0;
    TestSupport::TemporaryDirectory folder_;

private slots:
    void initTestCase()
    {
        keepSettingsIn(folder_.path(), "TarnelJobsTests");
        GuiThreadGuard::install();
        GuiThreadGuard::TestCodeMayBlock setup;
        auto& cupsd = PrivateCupsd::shared();
        // Job ids of four digits: cupsd numbers the next job from its cache.
        cupsd.stop();
        std::ofstream(cupsd.directory() + "/cache/job.cache") << "NextJobId 5000\n";
        cupsd.start();
        // One completed job, one canceled, one held and a screenful pending.
        cupsd.addQueue("Busy");
        const int done = cupsd.submitJob("Busy", "printed.pdf");
        waitForState("Busy", done, "completed");
        QVERIFY(done >= 5000);
        cupsd.pause("Busy");
        cancel(cupsd.submitJob("Busy", "dropped.pdf"));
        held_ = cupsd.submitJob("Busy", "waiting.pdf");
        hold(held_);
        for (int i = 0; i < 30; ++i)
            cupsd.submitJob("Busy", "report " + std::to_string(i) + ".pdf");
        cupsd.addQueue("Spare");
    }

    void init()
    {
        SettingsWriter::forget();
        QSettings().clear();
    }

    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    // With eighty queues and a name of 118 bytes, the Move To menu stays on
    // the screen, in one column: every destination can be reached with the
    // keyboard and shows in view, the long name shortened in its middle with
    // the whole name as tool tip; typing a name's first letters goes to it.
    void moveToReachesEveryQueue()
    {
        const QString longName = "R&D_" + QString(110, 'x') + "_end";
        QCOMPARE(longName.toUtf8().size(), 118);
        for (int i = 1; i <= 80; ++i)
            lpadmin(
                { "-p", QString("Queue_%1").arg(i, 2, 10, QChar('0')).toStdString(), "-E", "-v", "file:///dev/null" });
        lpadmin({ "-p", longName.toStdString(), "-E", "-v", "file:///dev/null" });
        auto removeQueues = qScopeGuard([&] {
            for (int i = 1; i <= 80; ++i)
                lpadmin({ "-x", QString("Queue_%1").arg(i, 2, 10, QChar('0')).toStdString() });
            lpadmin({ "-x", longName.toStdString() });
        });
        const int job = submit("Busy", "to move");
        Window w("Busy");
        QTRY_VERIFY(w.jobs()->tableModel()->row(job) >= 0);
        detailModel(w.content)->setSelection({ job });
        auto* moveTo = w.bar("jobs.moveTo");
        QVERIFY(moveTo->isEnabled());
        QCOMPARE(w.jobs()->otherQueues().size(), 82);

        whileMenuOpen(
            moveTo, [&] { QTest::mouseClick(moveTo, Qt::LeftButton); },
            [&](QMenu* menu) {
                const QRect screen = menu->screen()->availableGeometry();
                // One column no larger than the screen (where on it is the
                // window system's to say).
                QVERIFY2(menu->width() <= screen.width() && menu->height() <= screen.height(),
                    qPrintable(QString("%1x%2").arg(menu->width()).arg(menu->height())));
                const auto entries = menu->actions();
                QCOMPARE(entries.size(), 82);
                QAction* last = entries.back();
                QCOMPARE(MoveToMenu::queue(last), QString("Spare"));
                for (QAction* each : entries)
                    QCOMPARE(menu->actionGeometry(each).left(), menu->actionGeometry(last).left());
                const auto inView
                    = [menu](QAction* entry) { return menu->rect().contains(menu->actionGeometry(entry)); };
                // Down to the first entry, Up past it to the last one.
                QTest::keyClick(menu, Qt::Key_Down);
                QCOMPARE(menu->activeAction(), entries.front());
                QTest::keyClick(menu, Qt::Key_Up);
                QCOMPARE(menu->activeAction(), last);
                QVERIFY(inView(last));
                QVERIFY(grabInto(menu, "move-to-menu-end"));
                // The long name, shortened in its middle.
                QAction* longEntry = entry(menu, "jobs.moveTo." + longName);
                QVERIFY(longEntry);
                const QString shown = Mnemonics::shown(longEntry->text());
                QVERIFY2(shown.startsWith("R&D_") && shown.endsWith("_end") && shown.contains(QChar(0x2026)),
                    qPrintable(shown));
                QVERIFY(shown.size() < longName.size());
                QCOMPARE(longEntry->toolTip(), longName);
                QVERIFY(menu->actionGeometry(longEntry).width() <= screen.width() / 2);
                QTest::keyClick(menu, Qt::Key_Up);
                QCOMPARE(menu->activeAction(), longEntry);
                QVERIFY(inView(longEntry));
                // Typing goes to the queue whose name begins so.
                QTest::keyClicks(menu, "queue_4");
                QCOMPARE(MoveToMenu::queue(menu->activeAction()), QString("Queue_40"));
                QVERIFY(inView(menu->activeAction()));
                QVERIFY(grabInto(menu, "move-to-menu-typed"));
                QTest::keyClick(menu, Qt::Key_Return);
            });
        QTRY_VERIFY(!detailModel(w.content)->isWorking());
        QVERIFY2(w.content->store().statusLine().startsWith(QString("Moved to Queue_40: job %1 in ").arg(job)),
            qPrintable(w.content->store().statusLine()));
        QVERIFY(listedOn("Queue_40", job));

        // The row menu's Move To is the same list.
        std::unique_ptr<QMenu> rowMenu(w.jobs()->jobMenu({ job }, nullptr));
        auto* submenu = qobject_cast<MoveToMenu*>(entry(rowMenu.get(), "jobs.menu.moveTo")->menu());
        QVERIFY(submenu);
        QCOMPARE(submenu->actions().size(), 82);
        QCOMPARE(entry(submenu, "jobs.moveTo." + longName)->toolTip(), longName);
    }

    // At the default size the ids, states, sizes, pages, times and every
    // header are readable; a narrower pane takes its room from Name and
    // Reasons first; the widths the user chose stay.
    void columnsAreReadableAtTheDefaultSize()
    {
        Window w("Busy");
        QTest::mouseClick(w.bar("jobs.filter.all"), Qt::LeftButton);
        QTRY_VERIFY(w.jobs()->tableModel()->rowCount() >= 33);
        QCOMPARE(w.main->size(), QSize(980, 640));
        QVERIFY2(w.clipped().isEmpty(), qPrintable(w.clipped().join(" | ")));
        QVERIFY2(w.total() <= w.table()->viewport()->width(),
            qPrintable(QString("%1 > %2").arg(w.total()).arg(w.table()->viewport()->width())));
        QVERIFY(w.width(JobColumn::name) >= 120 && w.width(JobColumn::reasons) >= 120);
        QVERIFY(grabInto(w.main.get(), "jobs-default"));
        // Sorted by Pages, its header keeps its title beside the indicator.
        const int pages = static_cast<int>(JobColumn::pages);
        QTest::mouseClick(w.header()->viewport(), Qt::LeftButton, {},
            QPoint(
                w.header()->sectionViewportPosition(pages) + w.width(JobColumn::pages) / 2, w.header()->height() / 2));
        QCOMPARE(detailModel(w.content)->sortOrder().front().column, JobColumn::pages);
        QVERIFY2(w.clipped().isEmpty(), qPrintable(w.clipped().join(" | ")));
        QVERIFY(grabInto(w.main.get(), "jobs-default-by-pages"));

        // With room for every column at its ideal width, each has it.
        w.main->resize(1600, 800);
        QTRY_VERIFY(w.width(JobColumn::reasons) >= 320);
        // What Reasons has beyond its ideal width is room to spare.
        const int spare = w.width(JobColumn::reasons) - 320;
        const std::vector<int> ideal { 56, 220, 110, 64, 54, 90, 320, 150 };
        for (auto column : { JobColumn::id, JobColumn::name, JobColumn::user, JobColumn::size, JobColumn::state })
            QCOMPARE(w.width(column), ideal[static_cast<std::size_t>(column)]);
        // A little narrower: only Name and Reasons give way.
        w.main->resize(1600 - spare - 120, 800);
        QTRY_VERIFY(w.width(JobColumn::reasons) < 320);
        QVERIFY(w.width(JobColumn::name) < 220);
        for (auto column : { JobColumn::id, JobColumn::user, JobColumn::size, JobColumn::state, JobColumn::submitted })
            QCOMPARE(w.width(column), ideal[static_cast<std::size_t>(column)]);
        QVERIFY2(w.clipped().isEmpty(), qPrintable(w.clipped().join(" | ")));

        // The user widens User: it keeps that width at any window size, and
        // Name and Reasons make room for it.
        w.main->resize(980, 640);
        w.header()->resizeSection(static_cast<int>(JobColumn::user), 180);
        QCOMPARE(w.width(JobColumn::user), 180);
        w.main->resize(1280, 800);
        settleLayout();
        QCOMPARE(w.width(JobColumn::user), 180);
        w.main->resize(980, 640);
        settleLayout();
        QCOMPARE(w.width(JobColumn::user), 180);
        QVERIFY2(w.clipped().isEmpty(), qPrintable(w.clipped().join(" | ")));
        QVERIFY(grabInto(w.main.get(), "jobs-user-width"));
        SettingsWriter::flush();
        const auto saved = QJsonDocument::fromJson(QSettings().value(JobsView::layoutKey).toString().toUtf8());
        for (const auto& value : saved.object().value("columns").toArray()) {
            const auto column = value.toObject();
            // Only the width the user chose is remembered.
            QCOMPARE(column.contains("width"), column.value("id") == "user");
        }

        // The next window shows it as well.
        Window again("Busy");
        QTRY_COMPARE(again.width(JobColumn::user), 180);
        QVERIFY2(again.clipped().isEmpty(), qPrintable(again.clipped().join(" | ")));
    }

    // Tab enters the table and leaves it without changing the selected job;
    // the bar's buttons are in the Tab order, so the selected job can be held
    // and moved without a mouse.
    void keyboardReachesTheJobActions()
    {
        Window w("Busy");
        auto* table = w.table();
        auto* all = w.bar("jobs.filter.all");
        all->setFocus(Qt::TabFocusReason);
        QVERIFY(all->hasFocus());
        // The job actions are off without a selection: Tab goes on to the
        // table.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(table->hasFocus());
        QTest::keyClick(table, Qt::Key_Down);
        const auto chosen = detailModel(w.content)->selection();
        QCOMPARE(chosen.size(), std::size_t(1));
        const int job = *chosen.begin();
        QVERIFY(detailModel(w.content)->jobs().size() > 1);

        // Tab leaves the table; the selection stays.
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(!table->hasFocus());
        QCOMPARE(detailModel(w.content)->selection(), chosen);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(table->hasFocus());
        QCOMPARE(detailModel(w.content)->selection(), chosen);

        // Back from the table: Move To, then Hold (Release is off for a
        // pending job), then Cancel.
        QTest::keyClick(table, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.bar("jobs.moveTo"));
        QVERIFY(grabInto(w.main.get(), "keyboard-move-to"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.bar("jobs.hold"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.bar("jobs.cancel"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.bar("jobs.hold"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!detailModel(w.content)->isWorking());
        QVERIFY2(w.content->store().statusLine().startsWith(QString("Held job %1 in ").arg(job)),
            qPrintable(w.content->store().statusLine()));

        // Move To opens its list from the keyboard, and Return chooses.
        QTRY_VERIFY(w.bar("jobs.moveTo")->isEnabled());
        w.bar("jobs.moveTo")->setFocus(Qt::TabFocusReason);
        whileMenuOpen(
            w.bar("jobs.moveTo"), [&] { QTest::keyClick(w.bar("jobs.moveTo"), Qt::Key_Space); },
            [&](QMenu* menu) {
                QTest::keyClick(menu, Qt::Key_Down);
                QCOMPARE(MoveToMenu::queue(menu->activeAction()), QString("Spare"));
                QTest::keyClick(menu, Qt::Key_Return);
            });
        QTRY_VERIFY(!detailModel(w.content)->isWorking());
        QVERIFY2(w.content->store().statusLine().startsWith(QString("Moved to Spare: job %1 in ").arg(job)),
            qPrintable(w.content->store().statusLine()));
        QVERIFY(listedOn("Spare", job));
    }

    // The queue list shows where the keyboard focus is.
    void sidebarShowsItsFocus()
    {
        Window w("Busy");
        auto* list = named<SidebarView>(w.content, "sidebar")->list();
        auto* search = named<SidebarView>(w.content, "sidebar")->searchField();
        const QRect row = list->visualRect(list->currentIndex());
        QVERIFY(row.isValid());
        const auto picture = [&] { return list->viewport()->grab(row).toImage(); };
        search->setFocus(Qt::TabFocusReason);
        const QImage without = picture();
        QTest::keyClick(search, Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        QVERIFY(picture() != without);
        QVERIFY(grabInto(named<SidebarView>(w.content, "sidebar"), "sidebar-focus"));
        // Down moves the focus to the next row and selects it.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(w.content->selection(), std::optional<QString>("Spare"));
        QVERIFY(grabInto(named<SidebarView>(w.content, "sidebar"), "sidebar-focus-next"));
    }

    // A layout saved before widths were told apart from the defaults lists a
    // width for every column; those equal to the default are not the user's.
    void olderLayoutsKeepTheirChosenWidths()
    {
        QJsonArray columns;
        for (auto column : allJobColumns) {
            const std::vector<int> ideal { 56, 220, 110, 64, 54, 90, 320, 150 };
            int width = ideal[static_cast<std::size_t>(column)];
            if (column == JobColumn::name) width = 300;
            columns.append(QJsonObject { { "id", columnID(column) }, { "visible", true }, { "width", width } });
        }
        SettingsWriter::forget();
        QSettings().setValue(JobsView::layoutKey,
            QString::fromUtf8(QJsonDocument(QJsonObject { { "columns", columns } }).toJson(QJsonDocument::Compact)));
        Window w("Busy");
        QTRY_COMPARE(w.width(JobColumn::name), 300);
        QVERIFY(w.width(JobColumn::reasons) >= 120);
        QVERIFY(w.width(JobColumn::user) < 110);
        QVERIFY2(w.clipped().isEmpty(), qPrintable(w.clipped().join(" | ")));
    }
};

QTEST_MAIN(JobsViewTests)
#include "JobsViewTests.moc"
