// The window driven by the keyboard alone: Tab reaches every toolbar button
// and Space presses it; the standard shortcuts add a printer and refresh;
// Shift+F10 opens the row menu of the sidebar and of the jobs table, whose
// every entry the arrow keys and Return reach; Delete asks to delete the
// selected queue; a quick action that cannot be chosen says why in the menu
// itself; and Tab into the options form lands on its first option.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Detail/JobsView.h"
#include "TarnelApp/Detail/PrinterDetailModel.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/OptionsEditor/OptionRowView.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Sheets/AddPrinterModel.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/Sheets/QuickActionModel.h"
#include "TarnelApp/Sheets/QuickActionSheet.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Window/Sidebar.h"

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QMessageBox>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

struct Window : ShownWindow {
    Window()
    {
        QTRY_VERIFY(content->store().hasLoaded());
        QTRY_COMPARE(content->store().drivers().size(), content->store().printers().size());
        if (content->selection()) QTRY_VERIFY(named<PrinterDetailView>(content, "detailPane"));
        QTRY_VERIFY(!content->store().isRefreshing());
    }

    SidebarView* sidebar() const { return named<SidebarView>(content, "sidebar"); }

    // The widgets Tab reaches from `start`, in order, once round the window.
    QList<QWidget*> tabChain(QWidget* start) const
    {
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget*> reached;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (!focused || reached.contains(focused)) break;
            reached << focused;
        }
        return reached;
    }

    // Moves the menu's active entry down to the one of that name with the
    // arrow keys; false when it is never reached.
    static bool arrowTo(QMenu* menu, const QString& name)
    {
        for (int i = 0; i < 2 * menu->actions().size() + 2; ++i) {
            QAction* active = menu->activeAction();
            if (active && active->objectName() == name) return true;
            QTest::keyClick(menu, Qt::Key_Down);
        }
        return false;
    }

    // Opens the sidebar's menu for the list's current row with Shift+F10.
    QMenu* rowMenuByKey() const
    {
        auto* list = sidebar()->list();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        return sidebar()->openMenu();
    }

    // Chooses the row menu's entry by keyboard alone: Shift+F10, the arrow
    // keys, Return.
    bool chooseByKey(const QString& name) const
    {
        QMenu* menu = rowMenuByKey();
        if (!menu || !arrowTo(menu, name)) return false;
        QTest::keyClick(menu, Qt::Key_Return);
        return !sidebar()->openMenu();
    }

    // Closes the modal dialog or sheet open over the window with Escape;
    // the window is active again, as a window manager makes it.
    void escape() const
    {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QApplication::setActiveWindow(main.get());
    }

    void settle() const { QTRY_VERIFY(!store().isRefreshing()); }
};

// Runs `then` on the menu once it shows: a toolbar button's menu runs its
// own event loop, so the key press that opens it returns only when it closes.
void whileMenuOpen(QMenu* menu, std::function<void(QMenu*)> then)
{
    auto* poll = new QTimer(menu);
    QObject::connect(poll, &QTimer::timeout, menu, [menu, poll, then = std::move(then)] {
        if (!menu->isVisible()) return;
        poll->deleteLater();
        then(menu);
    });
    poll->start(20);
}

bool lpstatSays(const std::string& queue, const std::string& text)
{
    GuiThreadGuard::TestCodeMayBlock witness;
    return PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-p", queue }).message().find(text) != std::string::npos;
}

} // namespace

class KeyboardTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        keepSettingsIn(folder_.path(), "Tarnel");
        GuiThreadGuard::install();
        addQueue("Keys");
        addQueue("Other");
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause("Other");
        }
        submit("Other");
    }

    void init() { remember(QString("Keys")); }

    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    // Tab reaches the picker, Quick Actions, Pause, Accept/Reject, Add
    // Printer and Refresh; Space presses each.
    void toolbarByTab()
    {
        Window w;
        WindowToolbar* bar = w.toolbar();
        const QList<QWidget*> chain = w.tabChain(w.sidebar()->list());
        const struct {
            const char* what;
            QWidget* widget;
        } wanted[] = {
            // The picker's chosen segment; the arrow keys move between them.
            { "jobs tab", bar->findChild<QToolButton*>("tab.jobs") },
            { "quick actions", bar->findChild<QToolButton*>("toolbar.quickActions") },
            { "pause", bar->widgetForAction(entry(bar, "queue.pauseResume")) },
            { "accept", bar->widgetForAction(entry(bar, "queue.acceptReject")) },
            { "add printer", bar->widgetForAction(bar->addPrinterAction()) },
            { "refresh", bar->widgetForAction(bar->refreshAction()) },
        };
        for (const auto& part : wanted) {
            QVERIFY2(part.widget, part.what);
            QVERIFY2(chain.contains(part.widget), part.what);
        }

        // Space on Pause pauses the selected queue.
        const auto press = [](QWidget* button) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        };
        press(bar->widgetForAction(entry(bar, "queue.pauseResume")));
        QTRY_VERIFY(w.store().statusLine().startsWith("Paused Keys in "));
        w.settle();
        QVERIFY(lpstatSays("Keys", "disabled"));
        press(bar->widgetForAction(entry(bar, "queue.pauseResume")));
        QTRY_VERIFY(w.store().statusLine().startsWith("Resumed Keys in "));
        w.settle();
        press(bar->widgetForAction(entry(bar, "queue.acceptReject")));
        QTRY_VERIFY(w.store().statusLine().startsWith("Rejecting jobs on Keys in "));
        w.settle();
        press(bar->widgetForAction(entry(bar, "queue.acceptReject")));
        QTRY_VERIFY(w.store().statusLine().startsWith("Accepting jobs on Keys in "));
        w.settle();

        // Add Printer opens its sheet; Escape closes it.
        press(bar->widgetForAction(bar->addPrinterAction()));
        QTRY_VERIFY(addPrinterModel(w.content));
        w.escape();

        // Quick Actions opens its menu; the arrow keys and Return choose.
        bool reached = false;
        whileMenuOpen(bar->findChild<QToolButton*>("toolbar.quickActions")->menu(), [&](QMenu* menu) {
            reached = Window::arrowTo(menu, "quick.default");
            QTest::keyClick(menu, reached ? Qt::Key_Return : Qt::Key_Escape);
        });
        press(bar->findChild<QToolButton*>("toolbar.quickActions"));
        QVERIFY(reached);
        QTRY_VERIFY(quickActionModel(w.content));
        QCOMPARE(quickActionModel(w.content)->queue(), QString("Keys"));
        QCOMPARE(quickActionModel(w.content)->action().id, std::string("default"));
        w.escape();

        // The arrow keys choose the other segment.
        bar->findChild<QToolButton*>("tab.jobs")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->findChild<QToolButton*>("tab.jobs"), Qt::Key_Right);
        QCOMPARE(w.content->detailTab(), DetailTab::options);
        QTest::keyClick(bar->findChild<QToolButton*>("tab.options"), Qt::Key_Left);
        QCOMPARE(w.content->detailTab(), DetailTab::jobs);

        // Refresh.
        const qint64 revision = w.store().revision();
        press(bar->widgetForAction(bar->refreshAction()));
        QTRY_COMPARE(w.store().revision(), revision + 1);
        w.settle();
    }

    // Ctrl+N adds a printer; Ctrl+R and F5 refresh.
    void standardShortcuts()
    {
        Window w;
        w.sidebar()->list()->setFocus();
        QTest::keyClick(w.main.get(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(addPrinterModel(w.content));
        QVERIFY(!addPrinterModel(w.content)->original());
        w.escape();
        for (const QKeySequence& key : { QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5) }) {
            const qint64 revision = w.store().revision();
            QApplication::setActiveWindow(w.main.get());
            QTest::keySequence(w.main.get(), key);
            QTRY_VERIFY2(w.store().revision() == revision + 1, qPrintable(key.toString()));
            w.settle();
        }
    }

    // Shift+F10 opens the menu of the list's current row; every entry is
    // reached with the arrow keys and chosen with Return.
    void rowMenuByKeyboard()
    {
        Window w;
        auto* list = w.sidebar()->list();
        QMenu* menu = w.rowMenuByKey();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        // The menu is the current row's, placed on that row.
        QVERIFY(!entry(menu, "queue.cancelAll")->isEnabled());
        const QRect row = list->visualRect(list->currentIndex());
        QVERIFY(QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()));
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isEnabled()) continue;
            QVERIFY2(Window::arrowTo(menu, action->objectName()), qPrintable(action->objectName()));
        }
        menu->close();

        // Commands that run at once.
        const std::pair<QString, QString> toggles[] = {
            { "queue.pauseResume", "Paused Keys in " },
            { "queue.pauseResume", "Resumed Keys in " },
            { "queue.acceptReject", "Rejecting jobs on Keys in " },
            { "queue.acceptReject", "Accepting jobs on Keys in " },
        };
        for (const auto& [command, line] : toggles) {
            QVERIFY(w.chooseByKey(command));
            QTRY_VERIFY(w.store().statusLine().startsWith(line));
            w.settle();
        }
        QVERIFY(w.chooseByKey("queue.testPage"));
        QTRY_VERIFY_WITH_TIMEOUT(w.store().statusLine().startsWith("Sent test page to Keys"), cupsTimeout);
        w.settle();
        QVERIFY(w.chooseByKey("queue.copyDeviceURI"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("file:///dev/null"));

        // Commands that open a dialog or a sheet.
        QVERIFY(w.chooseByKey("queue.setDefault"));
        QTRY_VERIFY(quickActionModel(w.content));
        QCOMPARE(quickActionModel(w.content)->action().id, std::string("default"));
        w.escape();
        QVERIFY(w.chooseByKey("queue.modify"));
        QTRY_VERIFY_WITH_TIMEOUT(addPrinterModel(w.content), cupsTimeout);
        QVERIFY(addPrinterModel(w.content)->original());
        w.escape();
        QVERIFY(w.chooseByKey("queue.delete"));
        QTRY_VERIFY(named<QMessageBox>(w.content, "deleteDialog"));
        w.escape();

        // The Quick Actions submenu opens with the Right key.
        menu = w.rowMenuByKey();
        QVERIFY(Window::arrowTo(menu, "queue.quickActions"));
        QTest::keyClick(menu, Qt::Key_Right);
        QMenu* quick = w.sidebar()->findChild<QMenu*>("queue.quickActions");
        if (!quick) quick = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QTRY_VERIFY(quick && quick->isVisible());
        QVERIFY(Window::arrowTo(quick, "quick.default"));
        QTest::keyClick(quick, Qt::Key_Return);
        QTRY_VERIFY(quickActionModel(w.content));
        w.escape();

        // Another row: Down moves the current row, Shift+F10 opens its menu,
        // whose Cancel All Jobs… asks first.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(w.content->selection(), std::optional<QString>("Other"));
        QVERIFY(w.chooseByKey("queue.cancelAll"));
        QTRY_VERIFY(named<QMessageBox>(w.content, "cancelAllDialog"));
        w.escape();
        // Delete asks to delete the selected queue.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_VERIFY(named<QMessageBox>(w.content, "deleteDialog"));
        QVERIFY(named<QMessageBox>(w.content, "deleteDialog")->text().contains("Other"));
        w.escape();
        QVERIFY(lpstatSays("Other", "disabled"));
    }

    // Shift+F10 in the jobs table opens the menu of the current job.
    void jobsMenuByKeyboard()
    {
        remember(QString("Other"));
        Window w;
        auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        QTableView* table = pane->jobsView()->table();
        QTRY_VERIFY(table->model()->rowCount() > 0);
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->currentIndex().isValid());
        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = pane->jobsView()->openMenu();
        QVERIFY(menu && menu->isVisible());
        QVERIFY(entry(menu, "jobs.menu.copy")->isEnabled());
        QVERIFY(entry(menu, "jobs.menu.hold")->isEnabled());
        QVERIFY(Window::arrowTo(menu, "jobs.menu.copy"));
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(QGuiApplication::clipboard()->text().split('\n').size() >= 2);
    }

    // A quick action that cannot be chosen shows its reason in the menu.
    void unavailableReasonsAreShown()
    {
        Window w;
        WindowToolbar* bar = w.toolbar();
        int unavailable = 0;
        QStringList wrong;
        bool grabbed = false;
        whileMenuOpen(bar->findChild<QToolButton*>("toolbar.quickActions")->menu(), [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                const QString beside = Mnemonics::shown(action->text()).section('\t', 1);
                // The reason beside the title, cut in the middle where long.
                if (action->isEnabled() ? !beside.isEmpty() : !isWholeOrMiddleCut(beside, action->toolTip()))
                    wrong << action->text();
                if (!action->isEnabled()) ++unavailable;
            }
            grabbed = grabInto(menu, "quick-actions-reasons");
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        bar->findChild<QToolButton*>("toolbar.quickActions")->setFocus();
        QTest::keyClick(bar->findChild<QToolButton*>("toolbar.quickActions"), Qt::Key_Space);
        QVERIFY(unavailable > 0);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('|')));
        QVERIFY(grabbed);
    }

    // Tab from the picker into the options form lands on the first option,
    // not on the manual entry row at its end.
    void tabIntoOptionsLandsOnTheFirstOption()
    {
        remember(QString("Keys"), QStringLiteral("options"));
        Window w;
        QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content)->state().has_value());
        auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        QTRY_VERIFY(pane->optionsView() && !pane->optionsView()->rows().empty());
        // Tab passes over rows that are made but not yet on screen.
        QTRY_VERIFY(pane->optionsView()->rows().front()->isVisible());
        auto* form = pane->optionsView()->findChild<QScrollArea*>("options.form");
        const QList<QWidget*> chain = w.tabChain(w.toolbar()->findChild<QToolButton*>("tab.options"));
        QWidget* firstInForm = nullptr;
        for (QWidget* widget : chain)
            if (form->isAncestorOf(widget)) {
                firstInForm = widget;
                break;
            }
        QVERIFY(firstInForm);
        QVERIFY2(pane->optionsView()->rows().front()->isAncestorOf(firstInForm), qPrintable(firstInForm->objectName()));
    }

private:
    TestSupport::TemporaryDirectory folder_;
};

QTEST_MAIN(KeyboardTests)
#include "KeyboardTests.moc"
