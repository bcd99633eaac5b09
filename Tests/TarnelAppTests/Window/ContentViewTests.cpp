// The main window against a private cupsd, driven as a user would: the
// remembered selection and tab, the detail column, the toolbar, the discard
// guard, the cancel-all and delete confirmations, the sheets, the failure
// alert and the status bar.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/Sheets/AddPrinterModel.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/Sheets/QuickActionSheet.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/ShownText.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/ConfirmationDialogs.h"
#include "TarnelApp/Window/ContentView.h"
#include "TarnelApp/Window/StatusBar.h"
#include "TarnelApp/Window/Toolbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <utility>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

// Drives the main window's ContentView end to end against one private cupsd that every slot
// shares: it clicks, types and right-clicks as a user would, then checks the store, the widgets,
// the saved settings and, through lpstat, what cupsd itself holds. Each slot builds its own
// Window, whose constructor by default waits for the first refresh and for one driver entry per
// listed printer. initTestCase sets up two queues that stay for the whole run: Lab, with a
// description and a location, and office_2, paused with one job kept waiting. Many slots add
// queues of their own and remove them again with lpadmin -x. Settings are kept in folder_, init
// calls remember(std::nullopt) before every slot, and blocking test steps run inside
// GuiThreadGuard::TestCodeMayBlock scopes so that cleanupTestCase can demand zero guard
// violations.
QAbstractButton* button(QMessageBox* box, const char* objectName)
{
    return box ? box->findChild<QAbstractButton*>(objectName) : nullptr;
}

// The application's window, shown, with its first refresh and driver load done.
struct Window : ShownWindow {
    // With wait false a slot can look at the window before cupsd has answered, as the
    // remembered-queue slots do. With wait true the constructor returns only once the first list
    // has loaded and the store holds exactly as many driver entries as printers, so later checks
    // never race the initial driver loads.
    explicit Window(bool wait = true)
    {
        // QTRY macros in a constructor record a failure and return early, so a timed-out load
        // leaves a half-ready window rather than aborting the slot here.
        if (!wait) return;
        QTRY_VERIFY(content->store().hasLoaded());
        // Comparing sizes rather than checking one queue works because the drivers map gets one
        // entry per listed printer once every load has landed, for example two entries for Lab and
        // office_2.
        QTRY_COMPARE(content->store().drivers().size(), content->store().printers().size());
    }

    // Looked up by object name on every call, so it still finds the list after the sidebar
    // rebuilds its contents.
    QListView* list() const { return named<SidebarView>(content, "sidebar")->list(); }

    // Looks the printer up in the store's current list, so it returns null as soon as a refresh
    // drops the queue, which slots use to wait for a deletion.
    const PrinterSummary* printer(const QString& name) const { return printerNamed(store(), name); }

    // Matches the row's display text in column 0, which is the shown name, escapes included; a
    // non-UTF-8 queue is found here by its escaped form while printer() takes the store's name for
    // it.
    QModelIndex row(const QString& name) const
    {
        auto* model = list()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == name) return model->index(r, 0);
        // An invalid index means no row shows that text; callers treat it as "not listed".
        return {};
    }

    // Ctrl as a modifier toggles the row off, which clears the selection, or asks through the
    // discard dialog first when options have unsaved changes.
    void click(const QString& name, Qt::KeyboardModifiers modifiers = {}) const
    {
        const QModelIndex index = row(name);
        // QVERIFY2 inside a void helper only returns from the helper; the failure is still
        // recorded for the running slot.
        QVERIFY2(index.isValid(), qPrintable(name));
        // A real mouse click on the row's centre goes through the view's own selection handling,
        // including the discard guard, rather than setting the selection model directly.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, list()->visualRect(index).center());
        // The selected queue's pane is built over a few turns of the event
        // loop.
        if (content->selectedPrinter()) QTRY_VERIFY(showsSelection());
    }

    // Whether the detail pane on screen is the selected queue's.
    bool showsSelection() const
    {
        auto* pane = named<PrinterDetailView>(content, "detailPane");
        // A null pane or an empty selection both count as false; comparing the pane model's queue
        // with the selection catches a pane left over from an earlier selection.
        return pane && content->selection() && pane->model()->queue() == *content->selection();
    }

    QMenu* rowMenu(const QString& name) const
    {
        // The event is built by hand rather than with a right-click, so the sidebar sees exactly
        // one context-menu request at the row's centre.
        const QPoint point = list()->visualRect(row(name)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list()->viewport(), &event);
        // Read right after sendEvent returns, so the sidebar must have opened the menu while
        // handling the event; a null result means no menu opened.
        return named<SidebarView>(content, "sidebar")->openMenu();
    }

    void choose(QMenu* menu, const QString& objectName) const
    {
        // Looked up by object name, so the check holds whatever text the entry shows, for instance
        // Pause or Resume.
        QAction* action = entry(menu, objectName);
        QVERIFY2(action, qPrintable(objectName));
        // Clicking the entry's geometry inside the menu triggers it the way a user does, and the
        // menu closes afterwards.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    void press(QAction* action) const
    {
        // Requires the toolbar to have a visible widget for the action, so an action hidden for
        // lack of a queue fails here instead of being triggered in code.
        QWidget* widget = toolbar()->widgetForAction(action);
        QVERIFY(widget && widget->isVisible());
        // A plain left click; the action's own enabled state decides whether anything runs.
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    bool showsPlaceholder() const
    {
        // Page 0 of the "detail" stack is the placeholder; the visibility check also rules out a
        // window that is not shown.
        auto* stack = content->findChild<QStackedWidget*>("detail");
        return stack->currentIndex() == 0 && named<UnavailableView>(content, "detailPlaceholder")->isVisible();
    }
};

// Sets state reasons and a state message through IPP, as a driver would.
void setState(const std::string& queue, const std::vector<std::string>& reasons, const std::string& message)
{
    // Running ipptool blocks the GUI thread, which this scope declares as allowed so that
    // cleanupTestCase does not count it.
    GuiThreadGuard::TestCodeMayBlock setup;
    auto& cupsd = PrivateCupsd::shared();
    std::string values;
    // Joins the keywords with commas, for example {"paused", "door-open-error"} becomes
    // "paused,door-open-error"; an empty vector gives an empty value.
    for (const auto& reason : reasons)
        values += (values.empty() ? "" : ",") + reason;
    TestSupport::TemporaryDirectory folder;
    // A CUPS-Add-Modify-Printer request that sets printer-state-reasons and printer-state-message;
    // ipptool replaces $uri with the URI on its command line, and STATUS successful-ok makes the
    // run fail when cupsd answers anything else.
    const std::string test = folder.write("state.test",
        "{\n OPERATION CUPS-Add-Modify-Printer\n GROUP operation-attributes-tag\n"
        " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
        " ATTR uri printer-uri $uri\n GROUP printer-attributes-tag\n"
        " ATTR keyword printer-state-reasons "
            + values + "\n ATTR text printer-state-message \"" + message + "\"\n STATUS successful-ok\n}\n");
    // cupsd listens on a local socket, so the URI's host is the socket path with each '/' written
    // as %2F, for example "/run/cups.sock" becomes "%2Frun%2Fcups.sock".
    std::string escaped;
    for (char c : cupsd.socketPath())
        escaped += c == '/' ? std::string("%2F") : std::string(1, c);
    // mustRun stops the slot's setup when ipptool fails, so a later check never reads a state that
    // was not applied.
    cupsd.mustRun("/usr/bin/ipptool", { "ipp://" + escaped + "/printers/" + queue, test });
}

// Runs `then` on the turn after the first widget is added to the detail
// stack: the only page added after the window's own is a pane, still under
// construction then.
struct OnFirstPane : QObject {
    // Set by the slot before the filter is installed; it is cleared when it fires, so it runs once
    // however many children arrive later.
    std::function<void()> then;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only ChildAdded events carry a child worth looking at; every other event leaves child
        // null and is passed over.
        auto* child = event->type() == QEvent::ChildAdded ? static_cast<QChildEvent*>(event)->child() : nullptr;
        if (then && child && child->isWidgetType())
            QMetaObject::invokeMethod(this, std::exchange(then, nullptr), Qt::QueuedConnection);
        // Returning false lets the stack handle the event as usual; the filter only watches.
        return false;
    }
};

} // namespace

// Slots run in declaration order within one process, so queues, settings and the cupsd state left
// by one slot are what the next one starts from unless it resets them.
class ContentViewTests : public QObject {
    Q_OBJECT

private slots:
    // Settings must point at folder_ before any QSettings is read, and the guard must be installed
    // before any window exists so that every later GUI-thread block is counted.
    void initTestCase()
    {
        keepSettingsIn(folder_.path(), "Tarnel");
        GuiThreadGuard::install();
        GuiThreadGuard::TestCodeMayBlock setup;
        auto& cupsd = PrivateCupsd::shared();
        cupsd.addQueue("Lab");
        // Lab's description and location are what modifySheet reads back and what
        // tabPickedBeforeTheRememberedPaneShows finds in the header.
        lpadmin({ "-p", "Lab", "-D", "Lab printer", "-L", "Room 4" });
        cupsd.addQueue("office_2", { "-m", "drv:///sample.drv/deskjet.ppd" });
        // Pausing office_2 before submitting keeps its job queued for the whole run; the row
        // menu's Cancel All entry depends on that job, and the toolbar shows Resume for this
        // queue.
        cupsd.pause("office_2");
        cupsd.submitJob("office_2");
    }

    // Clears the remembered queue before every slot, so a slot that ends with a selection does not
    // hand it to the next one's window.
    void init() { remember(std::nullopt); }

    // Counts every block on the GUI thread outside a TestCodeMayBlock scope across all slots, so a
    // single stray block fails the run here.
    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    void firstLaunchWithoutARememberedQueue()
    {
        // Nothing is remembered, so the window opens with the placeholder and no pane or options
        // model.
        Window w;
        QCOMPARE(w.main->windowTitle(), QString("Tarnel"));
        QVERIFY(w.showsPlaceholder());
        QCOMPARE(named<UnavailableView>(w.content, "detailPlaceholder")->title(), QString("Select a Printer"));
        QCOMPARE(named<UnavailableView>(w.content, "detailPlaceholder")->description(),
            QString("Choose a queue in the sidebar."));
        QCOMPARE(named<UnavailableView>(w.content, "detailPlaceholder")->symbol(), QString("printer"));
        QVERIFY(!named<PrinterDetailView>(w.content, "detailPane"));
        QVERIFY(!optionsModel(w.content));
        // No picker and no queue buttons; Quick Actions only asks for a queue.
        QVERIFY(!w.toolbar()->findChild<QAction*>("toolbar.tabPicker")->isVisible());
        QVERIFY(!entry(w.toolbar(), "queue.pauseResume")->isVisible());
        QVERIFY(!entry(w.toolbar(), "queue.acceptReject")->isVisible());
        // Quick Actions stays enabled without a selection; its menu then holds only a hint instead
        // of actions.
        QVERIFY(w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->isEnabled());
        QCOMPARE(w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->toolTip(),
            QString("Quick Actions for the selected printer"));
        const auto hint = w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->menu()->actions();
        // Exactly one entry, so no real quick action is offered while no queue is selected.
        QCOMPARE(hint.size(), 1);
        QCOMPARE(hint.first()->text(), QString("Select a printer first"));
        QVERIFY(w.toolbar()->addPrinterAction()->isEnabled());
        QCOMPARE(w.toolbar()->addPrinterAction()->toolTip(), QString("Add a printer (lpadmin -p … -E)"));
        QCOMPARE(named<QAction>(w.content, "refresh")->toolTip(), QString("Refresh printers and jobs"));
        QVERIFY(named<QAction>(w.content, "refresh")->isEnabled());
        // Saves a picture of the window for visual review; the comparisons above are what decide
        // pass or fail.
        w.snapshot("window-empty");
    }

    void contentOutsideAMainWindowKeepsItsToolbar()
    {
        // A bare ContentView with no QMainWindow around it, shown at 900 by 600.
        ContentView content;
        content.resize(900, 600);
        content.show();
        QVERIFY(named<WindowToolbar>(&content, "toolbar")->isVisible());
        // The toolbar is parented to the view itself rather than to a main window.
        QCOMPARE(named<WindowToolbar>(&content, "toolbar")->parentWidget(), &content);
        QTRY_VERIFY(content.store().hasLoaded());
        // The toolbar's bottom edge lies above the sidebar's top, so it sits as a bar over the
        // content rather than overlapping it.
        QVERIFY(named<WindowToolbar>(&content, "toolbar")->geometry().bottom()
            < named<SidebarView>(&content, "sidebar")->mapTo(&content, QPoint(0, 0)).y());
        // The view is destroyed on return; the slot ends only once no refresh is running.
        QTRY_VERIFY(!content.store().isRefreshing());
    }

    void rememberedQueueShowsOnceListed()
    {
        remember(QString("Lab"));
        // Built without waiting, so the checks below run before the first list arrives.
        Window w(false);
        // The title names the queue at once; the pane waits for the list.
        QCOMPARE(w.main->windowTitle(), QString("Lab"));
        // Until the list has the remembered queue, the placeholder shows even though the title
        // already names it.
        QVERIFY(w.showsPlaceholder());
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        QVERIFY(named<PrinterDetailView>(w.content, "detailPane")->isVisible());
        QCOMPARE(detailModel(w.content)->queue(), QString("Lab"));
        // Once listed, the sidebar row is selected to match the remembered queue.
        QVERIFY(w.list()->selectionModel()->isSelected(w.row("Lab")));
        // The pane's model fills its printer only after its own load, a turn or more after the
        // pane appears.
        QTRY_VERIFY(detailModel(w.content)->printer().has_value());
        QVERIFY(w.toolbar()->findChild<QAction*>("toolbar.tabPicker")->isVisible());
        w.snapshot("window-lab");
    }

    // The remembered queue's pane is built with the window and shown a turn
    // after the list has the queue; a selection made in between gets its own
    // pane, never the one built.
    void selectionBetweenBuildingAndShowingAPane()
    {
        remember(QString("Lab"));
        Window w(false);
        auto* stack = w.content->findChild<QStackedWidget*>("detail");
        // Exactly one pane exists already, built ahead for the remembered Lab before cupsd has
        // answered.
        QCOMPARE(stack->findChildren<PrinterDetailView*>().size(), 1);
        QObject hook;
        // The lambda clicks office_2 the first time the list changes while Lab is still selected;
        // after the click the condition is false, so it acts once. The hook object ends the
        // connection when it goes out of scope.
        QObject::connect(&w.store(), &PrinterStore::printersChanged, &hook, [&] {
            if (w.content->selection() == std::optional<QString>("Lab")) w.click("office_2");
        });
        QTRY_COMPARE(w.content->selection(), std::optional<QString>("office_2"));
        QTRY_VERIFY(w.showsSelection());
        // The pane on screen is office_2's, not the prebuilt Lab pane relabelled.
        QCOMPARE(named<PrinterDetailView>(w.content, "detailPane")->model()->queue(), QString("office_2"));
        QVERIFY(named<PrinterDetailView>(w.content, "detailPane")->isVisible());
        // The pane built for Lab goes, and a later turn shows no other.
        QTRY_COMPARE(stack->findChildren<PrinterDetailView*>().size(), 1);
        // Letting several turns pass gives a late switch back to the prebuilt pane the chance to
        // happen before the stack is checked again.
        settle();
        QCOMPARE(stack->currentWidget(), named<PrinterDetailView>(w.content, "detailPane"));
        QCOMPARE(named<PrinterDetailView>(w.content, "detailPane")->model()->queue(), QString("office_2"));
    }

    // A tab picked before the list arrives is the one the remembered queue's
    // pane shows, and that pane is the one built with the window.
    void tabPickedBeforeTheRememberedPaneShows()
    {
        remember(QString("Lab"));
        // Remembered tab is jobs, so the prebuilt pane starts on jobs and must follow the change
        // made below.
        QSettings().setValue("detailTab", "jobs");
        Window w(false);
        auto* stack = w.content->findChild<QStackedWidget*>("detail");
        // A QPointer turns null if the prebuilt pane is deleted, so comparing it below shows
        // whether the shown pane is the same object.
        const QPointer<PrinterDetailView> built = stack->findChild<PrinterDetailView*>();
        QVERIFY(built);
        // Changed before the list arrives and the pane is shown.
        w.content->setDetailTab(DetailTab::options);
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        QCOMPARE(pane, built.data());
        QCOMPARE(pane->tab(), DetailTab::options);
        QVERIFY(pane->optionsView() && pane->optionsView()->isVisible());
        QVERIFY(!pane->jobsView()->isVisible());
        // No second pane was built for the tab change.
        QCOMPARE(stack->findChildren<PrinterDetailView*>().size(), 1);
        QTRY_VERIFY(pane->header()->isVisible());
        QCOMPARE(
            pane->header()->findChild<LineClampedLabel*>("header.description")->fullText(), QString("Lab printer"));
        // Removed so later slots start again from the default jobs tab.
        QSettings().remove("detailTab");
    }

    // The window opens as wide as the remembered queue's pane needs: it does
    // not widen under the user when the list arrives and the pane appears.
    void windowOpensWideEnoughForTheRememberedPane()
    {
        remember(QString("Lab"));
        // The whole application window, not the Window helper, so its opening size comes from the
        // app's own sizing.
        auto main = TarnelApp().body();
        // Asked for 200 by 400, far below what a pane needs; the width it actually opens with is
        // taken as the baseline.
        main->resize(200, 400);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const int opened = main->width();
        QTRY_VERIFY(named<PrinterDetailView>(main.get(), "detailPane"));
        // Lets pending layout passes finish before the width is compared.
        settleLayout();
        QCOMPARE(main->width(), opened);
        // The window's minimum width fits in what it opened with, so no later layout has a reason
        // to widen it.
        QVERIFY(main->minimumSizeHint().width() <= opened);
        // Waits for the refresh to end before the window is destroyed at return.
        QTRY_VERIFY(!main->findChild<ContentView*>()->store().isRefreshing());
    }

    void rememberedQueueThatIsGone()
    {
        remember(QString("Ghost"));
        Window w;
        // The title names the remembered queue even though cupsd does not list it.
        QCOMPARE(w.main->windowTitle(), QString("Ghost"));
        QVERIFY(w.showsPlaceholder());
        QVERIFY(!w.list()->selectionModel()->hasSelection());
        QVERIFY(!entry(w.toolbar(), "queue.pauseResume")->isVisible());
        QVERIFY(!entry(w.toolbar(), "queue.acceptReject")->isVisible());
        // A remembered queue that no longer exists is not reported as a failure, neither as an
        // alert nor as an ERROR status line.
        QVERIFY(!w.store().failure());
        QVERIFY(!w.store().statusLine().startsWith("ERROR"));
        // The pane built ahead for it goes with the list that lacks it.
        auto* stack = w.content->findChild<QStackedWidget*>("detail");
        QTRY_VERIFY(stack->findChildren<PrinterDetailView*>().isEmpty());
        // Only the placeholder page is left in the stack.
        QCOMPARE(stack->count(), 1);

        // Back again: its pane is built over several turns, and a tab picked
        // meanwhile is the one it shows.
        QSettings().setValue("detailTab", "jobs");
        // Adds the queue in cupsd only; the window learns of it at the Ctrl+R refresh below.
        addQueue("Ghost");
        OnFirstPane onFirstPane;
        onFirstPane.then = [&w] { w.content->setDetailTab(DetailTab::options); };
        // The filter watches the stack, so the tab change fires while the new pane is still being
        // built.
        stack->installEventFilter(&onFirstPane);
        QTest::keyClick(w.main.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        // QTRY because the queued tab change lands a turn after the pane first appears.
        QTRY_COMPARE(pane->tab(), DetailTab::options);
        QVERIFY(pane->optionsView() && pane->optionsView()->isVisible());
        QCOMPARE(stack->findChildren<PrinterDetailView*>().size(), 1);
        QTRY_VERIFY(!w.store().isRefreshing());
        // Removes Ghost so later lists do not include it.
        lpadmin({ "-x", "Ghost" });
        QSettings().remove("detailTab");
    }

    void selectionIsRememberedAcrossRestarts()
    {
        {
            Window w;
            w.click("office_2");
            QCOMPARE(w.content->selection(), std::optional<QString>("office_2"));
            // QTRY because the saved selection can be written a turn after the click.
            QTRY_COMPARE(QSettings().value("selectedQueue").toString(), QString("office_2"));
            QCOMPARE(w.main->windowTitle(), QString("office_2"));
            QVERIFY(named<PrinterDetailView>(w.content, "detailPane"));
            // Kept to check by identity that a repeated click keeps the same model and another
            // queue replaces it.
            const auto* detail = detailModel(w.content).get();
            // Selecting it again changes nothing.
            w.click("office_2");
            QCOMPARE(detailModel(w.content).get(), detail);
            // Another queue: both models replaced, the tab unchanged.
            w.click("Lab");
            QVERIFY(detailModel(w.content).get() != detail);
            QCOMPARE(detailModel(w.content)->queue(), QString("Lab"));
            // The tab stays at the default, jobs, when the selection moves between queues.
            QCOMPARE(w.content->detailTab(), DetailTab::jobs);
            // Ctrl+click clears the selection.
            w.click("Lab", Qt::ControlModifier);
            QCOMPARE(w.content->selection(), std::nullopt);
            // Clearing the selection removes the key rather than storing an empty name.
            QTRY_VERIFY(!QSettings().contains("selectedQueue"));
            QCOMPARE(w.main->windowTitle(), QString("Tarnel"));
            QVERIFY(!named<PrinterDetailView>(w.content, "detailPane"));
            QVERIFY(w.showsPlaceholder());
            // Lab is selected again here so that the window built below restores it.
            w.click("Lab");
        }
        Window again;
        // The new window reads Lab back from the settings, with no click.
        QCOMPARE(again.content->selection(), std::optional<QString>("Lab"));
        QVERIFY(again.list()->selectionModel()->isSelected(again.row("Lab")));
        // The pane is built over a few turns of the event loop.
        QTRY_VERIFY(named<PrinterDetailView>(again.content, "detailPane"));
    }

    void tabIsRememberedAcrossRestarts()
    {
        remember(QString("Lab"));
        {
            Window w;
            QToolButton* options = w.toolbar()->findChild<QToolButton*>("tab.options");
            QCOMPARE(options->text(), QString("Options"));
            QCOMPARE(w.toolbar()->findChild<QToolButton*>("tab.jobs")->text(), QString("Jobs"));
            // Jobs is checked by default, since no tab is remembered at this point.
            QVERIFY(w.toolbar()->findChild<QToolButton*>("tab.jobs")->isChecked());
            QTest::mouseClick(options, Qt::LeftButton);
            QCOMPARE(w.content->detailTab(), DetailTab::options);
            // The tab is saved as its lower-case name, "options".
            QTRY_COMPARE(QSettings().value("detailTab").toString(), QString("options"));
            QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
            QCOMPARE(named<PrinterDetailView>(w.content, "detailPane")->tab(), DetailTab::options);
            QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content)->state().has_value());
            w.snapshot("window-options");
            // Without a listed queue the picker goes, and the tab stays.
            w.click("Lab", Qt::ControlModifier);
            QVERIFY(!w.toolbar()->findChild<QAction*>("toolbar.tabPicker")->isVisible());
            QCOMPARE(w.content->detailTab(), DetailTab::options);
            // Reselected so that the next window restores both the queue and the options tab.
            w.click("Lab");
        }
        Window again;
        QCOMPARE(again.content->detailTab(), DetailTab::options);
        QVERIFY(again.toolbar()->findChild<QToolButton*>("tab.options")->isChecked());
        // The remembered queue's pane is built over a few turns.
        QTRY_VERIFY(named<PrinterDetailView>(again.content, "detailPane"));
        QCOMPARE(named<PrinterDetailView>(again.content, "detailPane")->tab(), DetailTab::options);
        QTest::mouseClick(again.toolbar()->findChild<QToolButton*>("tab.jobs"), Qt::LeftButton);
        // Leaves jobs saved, so later slots open on the jobs tab again.
        QTRY_COMPARE(QSettings().value("detailTab").toString(), QString("jobs"));
    }

    void toolbarFollowsTheQueueState()
    {
        // A fresh queue that is enabled and accepting, so the buttons start at Pause and Reject
        // Jobs.
        addQueue("Press");
        remember(QString("Press"));
        Window w;
        QAction* pause = entry(w.toolbar(), "queue.pauseResume");
        QAction* accept = entry(w.toolbar(), "queue.acceptReject");
        QCOMPARE(pause->text(), QString("Pause"));
        QCOMPARE(pause->toolTip(), QString("Pause printing (cupsdisable)"));
        QCOMPARE(pause->property("symbol").toString(), QString("pause.circle"));
        QCOMPARE(accept->text(), QString("Reject Jobs"));
        QCOMPARE(accept->toolTip(), QString("Stop accepting new jobs (cupsreject)"));
        QCOMPARE(accept->property("symbol").toString(), QString("nosign"));

        w.press(pause);
        // Each status line names the action and queue and then " in " and the time the tool took.
        QTRY_VERIFY(w.store().statusLine().startsWith("Paused Press in "));
        QTRY_COMPARE(pause->text(), QString("Resume"));
        QCOMPARE(pause->toolTip(), QString("Resume printing (cupsenable)"));
        QCOMPARE(pause->property("symbol").toString(), QString("play.circle"));
        // The action starts a refresh; waiting for it to end keeps its status line from replacing
        // the next action's.
        QTRY_VERIFY(!w.store().isRefreshing());
        w.press(accept);
        QTRY_VERIFY(w.store().statusLine().startsWith("Rejecting jobs on Press in "));
        QTRY_COMPARE(accept->text(), QString("Accept Jobs"));
        QCOMPARE(accept->toolTip(), QString("Accept new jobs (cupsaccept)"));
        QCOMPARE(accept->property("symbol").toString(), QString("checkmark.circle"));
        QTRY_VERIFY(!w.store().isRefreshing());
        w.snapshot("window-stopped");

        w.press(pause);
        QTRY_VERIFY(w.store().statusLine().startsWith("Resumed Press in "));
        // Otherwise the running refresh would put the resume's line back over
        // the next action's.
        QTRY_VERIFY(!w.store().isRefreshing());
        w.press(accept);
        QTRY_VERIFY(w.store().statusLine().startsWith("Accepting jobs on Press in "));
        QTRY_COMPARE(pause->text(), QString("Pause"));
        QTRY_COMPARE(accept->text(), QString("Reject Jobs"));

        // Gone behind the window's back: the queue items go, the title stays.
        lpadmin({ "-x", "Press" });
        // A refresh already running would be ignored, so the slot waits before pressing Ctrl+R.
        QTRY_VERIFY(!w.store().isRefreshing());
        QTest::keyClick(w.main.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(!w.printer("Press"));
        // The detail column follows the new list one turn of the event loop later.
        QTRY_VERIFY(w.showsPlaceholder());
        // The pause button is disabled once the queue is no longer listed.
        QVERIFY(!pause->isEnabled());
        QVERIFY(!w.toolbar()->findChild<QAction*>("toolbar.tabPicker")->isVisible());
        QCOMPARE(w.main->windowTitle(), QString("Press"));
    }

    void refreshCommand()
    {
        Window w;
        // Each finished refresh raises the revision by one, which is how the slot counts
        // refreshes.
        const qint64 revision = w.store().revision();
        QTest::keyClick(w.main.get(), Qt::Key_R, Qt::ControlModifier);
        // The refresh starts synchronously with the key press, and the action is disabled at once.
        QVERIFY(w.store().isRefreshing());
        QVERIFY(!named<QAction>(w.content, "refresh")->isEnabled());
        // Disabled while it runs: a second Ctrl+R does nothing.
        QTest::keyClick(w.main.get(), Qt::Key_R, Qt::ControlModifier);
        // Exactly one more revision: the second Ctrl+R was ignored.
        QTRY_COMPARE(w.store().revision(), revision + 1);
        QVERIFY(named<QAction>(w.content, "refresh")->isEnabled());
        QVERIFY(w.store().statusLine().startsWith(
            QStringLiteral("Refreshed %1 printers in ").arg(w.store().printers().size())));
        // Still one more, so no delayed refresh from the ignored key press has landed.
        QTRY_COMPARE(w.store().revision(), revision + 1);
        // The toolbar button does the same.
        w.press(named<QAction>(w.content, "refresh"));
        // The toolbar button adds one more refresh, two in all.
        QTRY_COMPARE(w.store().revision(), revision + 2);

        // Every revision change loads the drivers still missing. What the
        // refreshes started lands first; the new load waits at the gate.
        settle();
        HeldWorkers held(Workers::ipp());
        w.store().noteChange(QString("Lab"));
        // noteChange drops Lab's driver entry at once, and the new load cannot land while the
        // workers are held, so the count is zero here.
        QCOMPARE(w.store().drivers().count("Lab"), std::size_t(0));
        held.open();
        // Once the gate opens, the load refills Lab's driver entry.
        QTRY_COMPARE(w.store().drivers().count("Lab"), std::size_t(1));
    }

    void discardGuard()
    {
        // The second argument remembers the options tab, so the options model is built for Lab.
        remember(QString("Lab"), "options");
        Window w;
        QTRY_VERIFY(optionsModel(w.content));
        auto options = optionsModel(w.content);
        options->setCustomEntry("foo=bar");
        // One custom entry counts as one change.
        options->addCustomEntry();
        QVERIFY(options->hasChanges());
        QCOMPARE(options->changeCount(), 1);

        // The click asks first, so the selection and the sidebar row stay on Lab while the dialog
        // is open.
        w.click("office_2");
        QMessageBox* dialog = named<QMessageBox>(w.content, "discardDialog");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->text(), QString("Discard unsaved option changes for Lab?"));
        QCOMPARE(dialog->informativeText(), QString("1 change(s) haven’t been applied."));
        QCOMPARE(button(dialog, "confirm")->text(), QString("Discard Changes"));
        QCOMPARE(dialog->buttonRole(button(dialog, "confirm")), QMessageBox::DestructiveRole);
        QCOMPARE(button(dialog, "keep")->text(), QString("Keep Editing"));
        // Escape maps to Keep Editing, so dismissing the dialog never discards.
        QCOMPARE(dialog->escapeButton(), button(dialog, "keep"));
        QCOMPARE(w.content->selection(), std::optional<QString>("Lab"));
        QVERIFY(w.list()->selectionModel()->isSelected(w.row("Lab")));
        w.snapshot("window-discard");

        QTest::mouseClick(button(dialog, "keep"), Qt::LeftButton);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "discardDialog"));
        QCOMPARE(w.content->selection(), std::optional<QString>("Lab"));
        // The same options model object, still holding the edit.
        QCOMPARE(optionsModel(w.content), options);
        QVERIFY(options->hasChanges());

        // Escape keeps editing too.
        w.click("office_2");
        QTest::keyClick(named<QMessageBox>(w.content, "discardDialog"), Qt::Key_Escape);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "discardDialog"));
        QCOMPARE(w.content->selection(), std::optional<QString>("Lab"));

        w.click("office_2");
        QTest::mouseClick(button(named<QMessageBox>(w.content, "discardDialog"), "confirm"), Qt::LeftButton);
        QTRY_COMPARE(w.content->selection(), std::optional<QString>("office_2"));
        // Confirming replaces the model with a fresh one for office_2, with no changes.
        QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content) != options);
        QVERIFY(!optionsModel(w.content)->hasChanges());
        QVERIFY(w.list()->selectionModel()->isSelected(w.row("office_2")));

        // Clearing the selection asks the same.
        optionsModel(w.content)->setCustomEntry("a=1");
        optionsModel(w.content)->addCustomEntry();
        optionsModel(w.content)->setCustomEntry("b=2");
        optionsModel(w.content)->addCustomEntry();
        // Two entries make two changes; clearing the selection with Ctrl+click raises the same
        // dialog.
        w.click("office_2", Qt::ControlModifier);
        dialog = named<QMessageBox>(w.content, "discardDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), QString("Discard unsaved option changes for office_2?"));
        QCOMPARE(dialog->informativeText(), QString("2 change(s) haven’t been applied."));
        QTest::mouseClick(button(dialog, "confirm"), Qt::LeftButton);
        // Confirming clears the selection, drops the options model and removes the pane.
        QTRY_COMPARE(w.content->selection(), std::nullopt);
        QVERIFY(!optionsModel(w.content));
        QVERIFY(!named<PrinterDetailView>(w.content, "detailPane"));
        QCOMPARE(w.main->windowTitle(), QString("Tarnel"));
    }

    void longContentKeepsTheWindowSize()
    {
        // The longest name cupsd takes, reasons enough for three lines, and
        // texts without a place to break.
        const std::string name = "Long_" + std::string(122, 'q');
        const std::string unbroken(300, 'm');
        {
            // With a driver, so that the PPD's long path shows as well.
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueue(name, { "-m", "drv:///sample.drv/deskjet.ppd" });
        }
        // A location of "Building 7, " plus 200 characters and a description of 300 characters
        // with no place to break.
        lpadmin({ "-p", name, "-L", "Building 7, " + std::string(200, 'l'), "-D", unbroken });
        // Eight state reasons, with the same 300-character message.
        setState(name,
            { "media-low-warning", "toner-low-report", "door-open-error", "paused", "marker-supply-low-warning",
                "cover-open-warning", "input-tray-missing-warning", "output-area-almost-full-report" },
            unbroken);
        remember(QString::fromStdString(name));
        Window w;
        // The screen's geometry is read but not compared in this slot.
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        const QSize start = w.main->size();
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        QTRY_VERIFY(detailModel(w.content)->printer().has_value());
        auto* header = named<PrinterDetailView>(w.content, "detailPane")->header();
        QTRY_VERIFY(header->isVisible());
        w.snapshot("window-long-content");
        // Neither the pane nor the long texts widen the window beyond the size it opened with.
        QVERIFY2(w.main->width() <= start.width(), qPrintable(QString::number(w.main->width())));
        QVERIFY(w.main->height() <= start.height());
        // The smallest size the window will accept, from its hint and its explicit minimum, must
        // stay within 980 by 640.
        const QSize floor = w.main->minimumSizeHint().expandedTo(w.main->minimumSize());
        QVERIFY2(floor.width() <= 980 && floor.height() <= 640,
            qPrintable(QStringLiteral("%1 x %2").arg(floor.width()).arg(floor.height())));
        Q_UNUSED(screen);
        // Everything the user works with stays inside the window.
        const QRect inside = w.main->rect();
        for (QWidget* part : std::initializer_list<QWidget*> {
                 w.toolbar(), named<PrinterDetailView>(w.content, "detailPane")->jobsView(), header }) {
            // Each part's rectangle in window coordinates must lie inside the window's own
            // rectangle.
            const QRect r(part->mapTo(w.main.get(), QPoint(0, 0)), part->size());
            QVERIFY2(inside.contains(r), qPrintable(part->objectName()));
        }
        // The message takes at most two lines and ends in an ellipsis; the
        // reasons wrap between reasons.
        auto* message = header->findChild<QLabel*>("header.message");
        QVERIFY(message->text().endsWith(QStringLiteral("…")));
        // At most two lines of text, with 4 pixels of slack for margins.
        QVERIFY(message->height() <= 2 * message->fontMetrics().lineSpacing() + 4);
        // A single line break at most, so the text is cut to two lines rather than hidden by the
        // label's height.
        QVERIFY(message->text().count(QLatin1Char('\n')) <= 1);
        auto* reasons = header->findChild<QLabel*>("header.reasons");
        QVERIFY(reasons->text().contains(QStringLiteral("door-open-error")));
        const QStringList lines = reasons->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 1);
        // Each of the first three reasons appears whole on one line, so breaks fall between
        // reasons.
        for (const char* reason : { "media-low-warning", "toner-low-report", "door-open-error" })
            QVERIFY2(
                std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(reason); }), reason);
        // The label is at least as tall as its lines, for example 3 lines at 17 pixels need 51
        // pixels, so no line is clipped.
        QVERIFY(reasons->height() >= lines.size() * reasons->fontMetrics().lineSpacing());

        // Another queue: the window shrinks back to where it was.
        w.click("Lab");
        QTRY_VERIFY(detailModel(w.content)->printer().has_value());
        // The exact size it had before the long queue's pane appeared.
        QCOMPARE(w.main->size(), start);
        // Removes the long queue so later lists do not include it.
        lpadmin({ "-x", name });
    }

    void dialogsWrapLongNames()
    {
        // "Dialog_" plus 120 characters, 127 characters in all.
        const std::string name = "Dialog_" + std::string(120, 'w');
        const QString queue = QString::fromStdString(name);
        addQueue(name);
        Window w;
        // The QVERIFY calls inside the lambda return from the lambda only; the failure still
        // counts for the slot.
        const auto holdsItsParts = [](QMessageBox* box) {
            QVERIFY(box && box->isVisible());
            // QTRY because the box takes its final width after being shown.
            QTRY_VERIFY(box->width() > 100);
            QVERIFY2(box->width() <= 980, qPrintable(QString::number(box->width())));
            for (QWidget* part : box->findChildren<QWidget*>()) {
                // Hidden widgets and the box itself are skipped.
                if (!part->isVisible() || part->parentWidget() == nullptr) continue;
                // Only labels and buttons are checked, the parts that carry the long name.
                if (!qobject_cast<QLabel*>(part) && !qobject_cast<QAbstractButton*>(part)) continue;
                const QRect r(part->mapTo(box, QPoint(0, 0)), part->size());
                QVERIFY2(box->rect().contains(r), qPrintable(part->objectName()));
                // Each part is at least as wide as its minimum size hint, so no text is cut off.
                QVERIFY2(part->width() >= part->minimumSizeHint().width(), qPrintable(part->objectName()));
            }
        };
        w.choose(w.rowMenu(queue), "queue.delete");
        holdsItsParts(named<QMessageBox>(w.content, "deleteDialog"));
        // The name is there as it is, only drawn on several lines.
        QCOMPARE(named<QMessageBox>(w.content, "deleteDialog")->text(), "Delete printer " + queue + "?");
        QCOMPARE(button(named<QMessageBox>(w.content, "deleteDialog"), "confirm")->text(), "Delete " + queue);
        w.snapshot("dialog-long-name");
        QTest::keyClick(named<QMessageBox>(w.content, "deleteDialog"), Qt::Key_Escape);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "deleteDialog"));

        // Raises the failure straight through the store, with a 300-character message, without
        // running any tool.
        w.store().fail("Couldn’t delete " + queue, "lpadmin: " + QString(300, 'x'));
        QTRY_VERIFY(named<QMessageBox>(w.content, "failureAlert"));
        holdsItsParts(named<QMessageBox>(w.content, "failureAlert"));
        QTest::keyClick(named<QMessageBox>(w.content, "failureAlert"), Qt::Key_Escape);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "failureAlert"));
        // Removes the long queue again.
        lpadmin({ "-x", name });
    }

    void toolbarSymbolsReadClearly()
    {
        // office_2 is paused, so its pause button shows play.circle.
        remember(QString("office_2"));
        Window w;
        // The button is enabled once the queue is listed and known.
        QTRY_VERIFY(entry(w.toolbar(), "queue.pauseResume")->isEnabled());
        // Dark, opaque strokes at toolbar size: a faint or washed-out symbol
        // has few of them.
        const auto strokes = [](const QIcon& icon) {
            // The icon is drawn at 16 by 16, 256 pixels in all.
            const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Counted pixels are nearly opaque and dark; the threshold of 30 below is
                    // about 12 percent of the 256.
                    if (c.alpha() > 180 && c.lightness() < 100) ++count;
                }
            return count;
        };
        const auto shown = [&](QAction* action) {
            auto* button = qobject_cast<QToolButton*>(w.toolbar()->widgetForAction(action));
            // What the user sees is the button's icon when the toolbar has a button, otherwise the
            // action's.
            return button ? button->icon() : action->icon();
        };
        QCOMPARE(entry(w.toolbar(), "queue.pauseResume")->property("symbol").toString(), QString("play.circle"));
        QVERIFY2(strokes(shown(entry(w.toolbar(), "queue.pauseResume"))) >= 30, "play");
        QVERIFY2(strokes(shown(named<QAction>(w.content, "refresh"))) >= 30, "refresh");
        const QIcon bolt = w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->icon();
        QVERIFY2(strokes(bolt) >= 30, "bolt");
        // The bolt is a bolt, not the theme's gears of "run a program".
        QVERIFY(bolt.name() != "system-run");
        // Lab is running, so the same button switches to pause.circle.
        w.click("Lab");
        QTRY_COMPARE(entry(w.toolbar(), "queue.pauseResume")->property("symbol").toString(), QString("pause.circle"));
        QVERIFY2(strokes(shown(entry(w.toolbar(), "queue.pauseResume"))) >= 30, "pause");
        // Saves a picture of the toolbar for visual review.
        QVERIFY(grabInto(w.toolbar(), "toolbar"));
    }

    void jobColumnsFitThePane()
    {
        // Drops any pending settings writes and the saved column layout, so the table starts from
        // its default column widths.
        SettingsWriter::forget();
        QSettings().remove(JobsView::layoutKey);
        remember(QString("office_2"));
        Window w;
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        QTRY_VERIFY(detailModel(w.content)->printer().has_value());
        JobsView* jobs = named<PrinterDetailView>(w.content, "detailPane")->jobsView();
        QTableView* table = jobs->table();
        QHeaderView* header = table->horizontalHeader();
        // The rightmost edge of any visible section must equal the viewport's width exactly, with
        // no horizontal scroll bar: no gap and no overflow.
        const auto fits = [&] {
            int right = 0;
            for (int logical = 0; logical < header->count(); ++logical)
                if (!header->isSectionHidden(logical))
                    right = std::max(right, header->sectionViewportPosition(logical) + header->sectionSize(logical));
            return right == table->viewport()->width() && !table->horizontalScrollBar()->isVisible();
        };
        QTRY_VERIFY(fits());
        // The name column's preferred width is 220 pixels.
        QCOMPARE(jobs->preferredWidth(JobColumn::name), 220);

        // Hiding a column through the header menu leaves no blank space; the
        // other columns take up the room.
        std::unique_ptr<QMenu> menu(jobs->columnMenu(nullptr));
        entry(menu.get(), "jobs.column.reasons")->trigger();
        // Triggering the entry toggles the column, here hiding reasons.
        QVERIFY(header->isSectionHidden(static_cast<int>(JobColumn::reasons)));
        QTRY_VERIFY(fits());
        w.snapshot("window-columns");
        // A fresh menu is built for the second toggle, which shows the column again.
        menu.reset(jobs->columnMenu(nullptr));
        entry(menu.get(), "jobs.column.reasons")->trigger();
        QTRY_VERIFY(fits());
        // Leaves no saved layout behind for later slots.
        SettingsWriter::forget();
        QSettings().remove(JobsView::layoutKey);
    }

    void rightClickOpensTheRowMenuOnly()
    {
        // Lab with options remembered, so unsaved edits can be put into its options model.
        remember(QString("Lab"), "options");
        Window w;
        QTRY_VERIFY(optionsModel(w.content));
        const auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        auto options = optionsModel(w.content);
        options->setCustomEntry("foo=bar");
        options->addCustomEntry();
        QVERIFY(options->hasChanges());

        // A right-click on another row while Lab has unsaved edits.
        rightClick(w.list()->viewport(), w.list()->visualRect(w.row("office_2")).center());
        QTRY_VERIFY(named<SidebarView>(w.content, "sidebar")->openMenu());
        QMenu* menu = named<SidebarView>(w.content, "sidebar")->openMenu();
        QVERIFY(!named<QMessageBox>(w.content, "discardDialog"));
        // Opening a row's menu neither moves the selection nor asks to discard, and the Lab pane
        // stays.
        QCOMPARE(w.content->selection(), std::optional<QString>("Lab"));
        QCOMPARE(named<PrinterDetailView>(w.content, "detailPane"), pane);
        QVERIFY(w.list()->selectionModel()->isSelected(w.row("Lab")));
        // The menu is office_2's: it has a job to cancel.
        QVERIFY(entry(menu, "queue.cancelAll")->isEnabled());

        // The destructive entries are drawn in red, the others are not.
        QVERIFY(menu->isVisible());
        // The menu is grabbed as drawn, so the colour check sees what a user sees.
        const QImage picture = menu->grab().toImage();
        const auto redPixels = [&](const char* name) {
            const QRect r = menu->actionGeometry(entry(menu, name)) & picture.rect();
            int count = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left() + r.width() / 4; x <= r.right(); ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    // A pixel counts as red when red is above 150 and green and blue are both
                    // below 90.
                    if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++count;
                }
            return count;
        };
        QVERIFY(redPixels("queue.delete") > 10);
        QVERIFY(redPixels("queue.cancelAll") > 10);
        // No red pixel at all on Modify, which is not destructive.
        QCOMPARE(redPixels("queue.modify"), 0);
        w.snapshot("window-row-menu");
        QVERIFY(grabInto(menu, "row-menu"));
        // Closing the menu leaves the edits in place, as the next line checks.
        menu->close();
        QVERIFY(options->hasChanges());
    }

    // A row's menu acts on its row, also when the list changes while it is
    // open; the toolbar acts on the selected queue and shows it all along.
    void rowMenuAndToolbarActOnTheirOwnQueues()
    {
        // Two fresh queues, both enabled, so each can be paused on its own.
        addQueue("Left");
        addQueue("Right");
        remember(QString("Left"));
        Window w;
        const auto enabled = [](const std::string& queue) {
            GuiThreadGuard::TestCodeMayBlock witness;
            const std::string state = PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-p", queue }).message();
            // lpstat -p reports "disabled" for a paused queue; the lambda asks cupsd directly
            // rather than trusting the window.
            return state.find("disabled") == std::string::npos;
        };
        QAction* toolbarPause = entry(w.toolbar(), "queue.pauseResume");
        QTRY_VERIFY(toolbarPause->isEnabled());
        QCOMPARE(toolbarPause->text(), QString("Pause"));

        // Right's menu, over a refresh that lists the queues again.
        QMenu* menu = w.rowMenu("Right");
        QVERIFY(menu);
        // A full refresh lists the queues again while Right's menu is still open.
        QCoro::waitFor(w.store().refresh());
        // The menu survives the refresh.
        QVERIFY(menu->isVisible());
        QCOMPARE(entry(menu, "queue.pauseResume")->text(), QString("Pause"));
        w.choose(menu, "queue.pauseResume");
        QTRY_VERIFY(w.store().statusLine().startsWith("Paused Right in "));
        QTRY_VERIFY(!w.store().isRefreshing());
        // Only Right was paused; Left is untouched.
        QVERIFY(!enabled("Right"));
        QVERIFY(enabled("Left"));

        // Right's menu once more, closed without a choice: the toolbar keeps
        // Left's title while it is open.
        menu = w.rowMenu("Right");
        // The menu shows Right's state, Resume, while the toolbar keeps showing Left's, Pause.
        QCOMPARE(entry(menu, "queue.pauseResume")->text(), QString("Resume"));
        QCOMPARE(toolbarPause->text(), QString("Pause"));
        QCOMPARE(toolbarPause->toolTip(), QString("Pause printing (cupsdisable)"));
        menu->close();
        // After the menu closes the toolbar still shows Left's state.
        QTRY_COMPARE(toolbarPause->text(), QString("Pause"));
        QCOMPARE(toolbarPause->toolTip(), QString("Pause printing (cupsdisable)"));
        w.press(toolbarPause);
        QTRY_VERIFY(w.store().statusLine().startsWith("Paused Left in "));
        QTRY_VERIFY(!w.store().isRefreshing());
        // The toolbar paused Left, the selected queue, not Right, whose menu was opened last.
        QVERIFY(!enabled("Left"));
        QVERIFY(!enabled("Right"));
        QCOMPARE(toolbarPause->text(), QString("Resume"));
        lpadmin({ "-x", "Left" });
        lpadmin({ "-x", "Right" });
    }

    // Another administrator deletes Spare and adds a queue of that name (on
    // another device, with jobs of its own) while Tarnel shows the old one:
    // every road the user takes on the queue as shown refuses the new one,
    // with the reason on the status line, and leaves it and its jobs alone.
    // An add whose name someone else takes just before lpadmin runs is not
    // called an add.
    void actionsOnAQueueReplacedMeanwhileLeaveTheNewOneAlone()
    {
        // Deletes Spare and adds a new queue of that name on another device with a raw driver,
        // paused with two jobs of its own.
        const auto replaceSpare = [] {
            lpadmin({ "-x", "Spare" });
            lpadmin({ "-p", "Spare", "-E", "-v", "socket://other.example:9100", "-m", "raw" });
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause("Spare");
            submitJobs("Spare", 2);
        };
        // Reads the device URI and the job list cupsd holds for Spare, joined by " | ".
        const auto theirs = [] {
            GuiThreadGuard::TestCodeMayBlock look;
            auto& cupsd = PrivateCupsd::shared();
            return cupsd.mustRun("/usr/bin/lpstat", { "-v", "Spare" }).message() + " | "
                + cupsd.mustRun("/usr/bin/lpstat", { "-o", "Spare" }).message();
        };
        // The start of every refusal line below, before the part that names the road.
        const QString refused = "Not applied: Spare was deleted and added again since it was listed, so nothing was "
                                "changed on the new queue Spare. ";
        addQueue("Desk");
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause("Desk");
        }
        // One job on paused Desk, kept waiting, for the move road.
        const int deskJob = submit("Desk");

        struct Road {
            QString name;
            // Shows the queue, replaces it by replaceSpare, then acts.
            std::function<void(Window&)> act;
            QString line;
        };
        // Each road opens its menu or dialog on the old Spare, replaces it through replaceSpare,
        // and only then confirms.
        const Road roads[] = {
            { "delete",
                [&](Window& w) {
                    w.choose(w.rowMenu("Spare"), "queue.delete");
                    replaceSpare();
                    QTest::mouseClick(button(named<QMessageBox>(w.content, "deleteDialog"), "confirm"), Qt::LeftButton);
                },
                "ERROR: delete Spare: " + refused
                    + "The list now shows the new queue: choose Delete Printer… again "
                      "for it." },
            { "cancel all",
                [&](Window& w) {
                    w.choose(w.rowMenu("Spare"), "queue.cancelAll");
                    replaceSpare();
                    QTest::mouseClick(
                        button(named<QMessageBox>(w.content, "cancelAllDialog"), "confirm"), Qt::LeftButton);
                },
                "ERROR: Cancel All Jobs Spare: " + refused
                    + "The list now shows the new queue: choose Cancel All Jobs… again for it." },
            { "test page",
                [&](Window& w) {
                    w.click("Spare");
                    QMenu* menu = w.rowMenu("Spare");
                    replaceSpare();
                    // Triggered from the menu opened before the replacement.
                    w.choose(menu, "queue.testPage");
                },
                "ERROR: test page on Spare: " + refused
                    + "The list now shows the new queue: choose Print Test Page again for it." },
            { "move",
                [&](Window& w) {
                    w.click("Desk");
                    const auto model = detailModel(w.content);
                    QTRY_VERIFY(!model->jobs().empty());
                    auto* jobs = named<PrinterDetailView>(w.content, "detailPane")->jobsView();
                    // The job menu for Desk's job, built with no parent and owned by the
                    // unique_ptr.
                    std::unique_ptr<QMenu> menu(jobs->jobMenu({ deskJob }, nullptr));
                    auto* moveTo = entry(menu.get(), "jobs.menu.moveTo")->menu();
                    replaceSpare();
                    // Moves Desk's job to Spare after the replacement.
                    entry(moveTo, "jobs.moveTo.Spare")->trigger();
                    QTRY_VERIFY(!model->isWorking());
                },
                QString("ERROR: 1 of 1 not applied — job %1: ").arg(deskJob) + refused
                    + "The list now shows the new queue: choose Move To again for it." },
            { "job action",
                [&](Window& w) {
                    w.click("Spare");
                    const auto model = detailModel(w.content);
                    QTRY_COMPARE(model->jobs().size(), std::size_t(1));
                    // Selects the old Spare's job, the single job listed before the replacement.
                    model->setSelection({ model->jobs().front().id });
                    auto* cancel = part<QToolButton>(w.content, "jobs.cancel");
                    QTRY_VERIFY(cancel->isEnabled());
                    replaceSpare();
                    // Cancel is clicked after the replacement, so the job list shown belongs to
                    // the old queue.
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    QTRY_VERIFY(!model->isWorking());
                },
                "ERROR: 1 of 1 not applied — job %1: Not applied: Spare was deleted and added again since its jobs "
                "were listed, so nothing was changed on the new queue Spare. The jobs shown now are the new queue's." },
        };
        // Each road gets a fresh Spare, paused with one job, and a fresh window listing it.
        for (const auto& road : roads) {
            addQueue("Spare");
            {
                GuiThreadGuard::TestCodeMayBlock setup;
                PrivateCupsd::shared().pause("Spare");
            }
            const int oldJob = submit("Spare");
            Window w;
            road.act(w);
            // Only the job-action line carries a placeholder; the old job's number goes into it.
            const QString line = road.name == "job action" ? road.line.arg(oldJob) : road.line;
            QTRY_VERIFY2(w.store().statusLine() == line, qPrintable(road.name + ": " + w.store().statusLine()));
            const std::string left = theirs();
            // The new queue still has the other device.
            QVERIFY2(left.find("socket://other.example:9100") != std::string::npos, qPrintable(road.name));
            // Both of their jobs, one a line.
            QVERIFY2(std::count(left.begin(), left.end(), '\n') == 1 && left.find("Spare-") != std::string::npos,
                left.c_str());
            // Each refusal also shows the failure alert.
            QTRY_VERIFY(named<QMessageBox>(w.content, "failureAlert"));
            settle();
            // Spare is deleted before the next road adds it again.
            lpadmin({ "-x", "Spare" });
        }
        {
            GuiThreadGuard::TestCodeMayBlock look;
            const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-o", "Desk" }).message();
            // Desk's job is still on Desk, since the move was refused.
            QVERIFY(listed.find("Desk-" + std::to_string(deskJob) + " ") != std::string::npos);
        }
        lpadmin({ "-x", "Desk" });

        // The add: someone else adds Newq on another device between the
        // sheet's look for the name and lpadmin, which then changes theirs.
        Window w;
        w.press(w.toolbar()->addPrinterAction());
        AddPrinterSheet* sheet = named<AddPrinterSheet>(w.content, "addPrinterSheet");
        QVERIFY(sheet && sheet->isVisible());
        const auto model = addPrinterModel(w.content);
        // The typed name and URI are what the app hands to lpadmin.
        type(sheet->findChild<QLineEdit*>("addPrinter.name"), "Newq");
        type(sheet->findChild<QLineEdit*>("addPrinter.deviceURI"), "file:///dev/null");
        model->setDriver(AddPrinterModel::Driver::file);
        model->setPPDFile(QString::fromStdString(TestSupport::supportFile("PPDs/admin-office.ppd")));
        {
            const TestSupport::StandInTools tools("lpadmin",
                "/usr/sbin/lpadmin -p Newq -E -v socket://other.example:9100 -m raw 2>/dev/null || exit 9\n"
                "exec /usr/sbin/lpadmin \"$@\"");
            QTest::mouseClick(sheet->findChild<QPushButton*>("addPrinter.submit"), Qt::LeftButton);
            // Waits for the add to start and then to finish, with the cupsd timeout for each.
            QTRY_VERIFY_WITH_TIMEOUT(model->isRunning(), cupsTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), cupsTimeout);
        }
        QVERIFY(model->errorText());
        QVERIFY2(model->errorText()->startsWith("Not applied: cupsd reports that Newq was also added or changed by "
                                                "someone else while lpadmin ran (New printer \"Newq\" added by "),
            qPrintable(*model->errorText()));
        QVERIFY2(w.store().statusLine().startsWith("ERROR: add Newq: Not applied: cupsd reports that Newq"),
            qPrintable(w.store().statusLine()));
        // The sheet stays open with the error, and Newq does not become the selection.
        QVERIFY(sheet->isVisible());
        QVERIFY(w.content->selection() != std::optional<QString>("Newq"));
        lpadmin({ "-x", "Newq" });
    }

    void dialogTexts()
    {
        using namespace ConfirmationDialogs;
        QCOMPARE(cancelAllTitle("Lab"), QString("Cancel all jobs on Lab?"));
        QCOMPARE(cancelAllButton(1), QString("Cancel 1 Job"));
        QCOMPARE(cancelAllButton(3), QString("Cancel 3 Jobs"));
        QCOMPARE(cancelAllMessage("Lab"), QString("Runs IPP Cancel-Jobs Lab. This can’t be undone."));
        QCOMPARE(deleteTitle("Lab"), QString("Delete printer Lab?"));
        QCOMPARE(deleteButton("Lab"), QString("Delete Lab"));
        QCOMPARE(deleteMessage("Lab", 0), QString("Runs lpadmin -x Lab. This can’t be undone."));
        // A negative job count gives the same text as zero.
        QCOMPARE(deleteMessage("Lab", -1), QString("Runs lpadmin -x Lab. This can’t be undone."));
        QCOMPARE(deleteMessage("Lab", 1),
            QString("Runs lpadmin -x Lab. Its 1 active job will be canceled. This can’t be undone."));
        QCOMPARE(deleteMessage("Lab", 2),
            QString("Runs lpadmin -x Lab. Its 2 active jobs will be canceled. This can’t be undone."));
        // With no queue the name is empty, leaving nothing between "for" and "?".
        QCOMPARE(discardTitle(std::nullopt), QString("Discard unsaved option changes for ?"));
        // The count goes into the text as given, even zero.
        QCOMPARE(discardMessage(0), QString("0 change(s) haven’t been applied."));
    }

    void cancelAllJobs()
    {
        addQueue("Busy");
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause("Busy");
        }
        // Three jobs on a paused queue stay listed until canceled.
        submitJobs("Busy", 3);
        Window w;
        QCOMPARE(w.printer("Busy")->jobCount, 3);
        w.choose(w.rowMenu("Busy"), "queue.cancelAll");
        QMessageBox* dialog = named<QMessageBox>(w.content, "cancelAllDialog");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->text(), QString("Cancel all jobs on Busy?"));
        QCOMPARE(dialog->informativeText(), QString("Runs IPP Cancel-Jobs Busy. This can’t be undone."));
        // The button counts the queue's jobs, 3 here.
        QCOMPARE(button(dialog, "confirm")->text(), QString("Cancel 3 Jobs"));
        QCOMPARE(dialog->buttonRole(button(dialog, "confirm")), QMessageBox::DestructiveRole);
        QCOMPARE(button(dialog, "keep")->text(), QString("Keep Jobs"));
        w.snapshot("window-cancel-all");
        QTest::mouseClick(button(dialog, "keep"), Qt::LeftButton);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "cancelAllDialog"));
        settle();
        // Keeping the jobs runs nothing, not even a refresh.
        QVERIFY(!w.store().isRefreshing());
        QCOMPARE(w.printer("Busy")->jobCount, 3);

        w.choose(w.rowMenu("Busy"), "queue.cancelAll");
        QTest::mouseClick(button(named<QMessageBox>(w.content, "cancelAllDialog"), "confirm"), Qt::LeftButton);
        QTRY_VERIFY(w.store().statusLine().startsWith("Canceled all jobs on Busy in "));
        // After the cancel, the next list shows no jobs on Busy.
        QTRY_COMPARE(w.printer("Busy")->jobCount, 0);
        QVERIFY(!w.store().failure());
    }

    void deletePrinters()
    {
        addQueue("Doomed");
        addQueue("Spare");
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // Spare is paused so its single job stays active, giving the "Its 1 active job"
            // sentence.
            PrivateCupsd::shared().pause("Spare");
        }
        submitJobs("Spare", 1);
        // Doomed is selected so the slot can check both deleting another queue and deleting the
        // selected one.
        remember(QString("Doomed"));
        Window w;
        // Another queue: the selection stays.
        w.choose(w.rowMenu("Spare"), "queue.delete");
        QMessageBox* dialog = named<QMessageBox>(w.content, "deleteDialog");
        QCOMPARE(dialog->text(), QString("Delete printer Spare?"));
        QCOMPARE(dialog->informativeText(),
            QString("Runs lpadmin -x Spare. Its 1 active job will be canceled. This can’t be undone."));
        QCOMPARE(button(dialog, "confirm")->text(), QString("Delete Spare"));
        QCOMPARE(button(dialog, "keep")->text(), QString("Keep Printer"));
        w.snapshot("window-delete");
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "deleteDialog"));
        QVERIFY(w.printer("Spare"));

        w.choose(w.rowMenu("Spare"), "queue.delete");
        QTest::mouseClick(button(named<QMessageBox>(w.content, "deleteDialog"), "confirm"), Qt::LeftButton);
        QTRY_VERIFY(w.store().statusLine().startsWith("Deleted Spare in "));
        QTRY_VERIFY(!w.printer("Spare"));
        // Deleting another queue leaves the selection on Doomed.
        QCOMPARE(w.content->selection(), std::optional<QString>("Doomed"));

        // The selected queue: the selection goes with it.
        w.choose(w.rowMenu("Doomed"), "queue.delete");
        QCOMPARE(named<QMessageBox>(w.content, "deleteDialog")->informativeText(),
            QString("Runs lpadmin -x Doomed. This can’t be undone."));
        // Keeps the pane's model alive after the pane is removed, so the slot can make it load the
        // deleted queue.
        const auto dropped = detailModel(w.content);
        QTest::mouseClick(button(named<QMessageBox>(w.content, "deleteDialog"), "confirm"), Qt::LeftButton);
        QTRY_COMPARE(w.content->selection(), std::nullopt);
        // The selection goes at once; the list follows the refresh, which
        // lists again when the one started by the first deletion still runs.
        QTRY_VERIFY(!w.printer("Doomed"));
        QTRY_VERIFY2(w.store().statusLine().startsWith("Deleted Doomed in "), qPrintable(w.store().statusLine()));
        // The dropped pane's model, reloading the vanished queue late, keeps
        // the action's line.
        QCoro::waitFor(dropped->load());
        QVERIFY(dropped->loadError());
        QVERIFY2(w.store().statusLine().startsWith("Deleted Doomed in "), qPrintable(w.store().statusLine()));
        QVERIFY(!w.store().failure());
        QCOMPARE(w.main->windowTitle(), QString("Tarnel"));
        QVERIFY(w.showsPlaceholder());
        QVERIFY(!named<PrinterDetailView>(w.content, "detailPane"));
    }

    // A tool that writes megabytes of message: the status line and the alert
    // show its start and its end, and measure no more of it than they show;
    // the alert stays on the screen with its button in reach.
    void megabytesOfToolMessageShowAsTheirStartAndEnd()
    {
        addQueue("Chatty");
        Window w;
        // charactersMeasured is a running counter, so only the difference over this slot is
        // compared.
        const qint64 measuredBefore = MiddleElidedLabel::charactersMeasured();
        {
            const TestSupport::StandInTools tools("cupsdisable",
                "echo 'cupsdisable: first words' >&2\n"
                "yes 'cupsdisable: the same again and again' | head -n 100000 >&2\n"
                "echo 'cupsdisable: last words' >&2\nexit 1");
            w.click("Chatty");
            w.press(entry(w.toolbar(), "queue.pauseResume"));
            QTRY_VERIFY_WITH_TIMEOUT(named<QMessageBox>(w.content, "failureAlert"), cupsTimeout);
        }
        const QString line = w.store().statusLine();
        QVERIFY2(line.startsWith("ERROR: Pause Chatty: cupsdisable: first words\n"), qPrintable(line.left(80)));
        QVERIFY2(line.endsWith("\ncupsdisable: last words"), qPrintable(line.right(80)));
        QVERIFY(line.contains(" bytes left out (the log has them) …"));
        // The status line keeps the start and the end and drops the middle, staying under 64 KiB.
        QVERIFY(line.size() < 64 * 1024);
        settle();
        auto* bar = named<StatusBar>(w.content, "statusBar");
        QVERIFY(bar && bar->findChild<MiddleElidedLabel*>("statusLine")->fullText() == line);
        const qint64 measured = MiddleElidedLabel::charactersMeasured() - measuredBefore;
        // Measuring stays below 20 characters per pixel of window width, for example under 18000
        // for a 900-pixel window, however long the full text is.
        QVERIFY2(measured < 20 * w.main->width(), qPrintable(QString::number(measured)));

        QMessageBox* alert = named<QMessageBox>(w.content, "failureAlert");
        auto* message = alert->findChild<SelectableText*>("dialog.message");
        QVERIFY(message);
        // At most ShownText::mostCharacters plus 8 characters for the ellipsis and line breaks.
        QVERIFY(message->text().size() <= ShownText::mostCharacters + 8);
        QVERIFY(message->text().startsWith("cupsdisable: first words\n"));
        QVERIFY(message->text().contains("\n…\n"));
        // The message ends with the command that was run, the tool's path and the queue name.
        QVERIFY(message->text().trimmed().endsWith("/cupsdisable Chatty"));
        settleLayout();
        auto* ok = alert->button(QMessageBox::Ok);
        // The alert's frame lies inside the screen's available area, and its OK button can be
        // reached.
        QVERIFY(alert->screen()->availableGeometry().contains(alert->frameGeometry()));
        QVERIFY(reachable(ok, alert));
        w.snapshot("window-megabytes-alert");
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "failureAlert"));
        lpadmin({ "-x", "Chatty" });
    }

    void queueNamesWithAmpersandsAreShownAsWritten()
    {
        // CUPS allows "&" in a queue name; a button must not read it as a
        // keyboard mnemonic and swallow it.
        addQueue("R&D");
        Window w;
        w.choose(w.rowMenu("R&D"), "queue.delete");
        QMessageBox* dialog = named<QMessageBox>(w.content, "deleteDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), QString("Delete printer R&D?"));
        // The button text as Mnemonics::shown renders it reads "Delete R&D", with the ampersand
        // kept.
        QCOMPARE(Mnemonics::shown(button(dialog, "confirm")->text()), QString("Delete R&D"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "deleteDialog"));
        // Escape keeps the printer.
        QVERIFY(w.printer("R&D"));
        lpadmin({ "-x", "R&D" });
    }

    void failedDeletionKeepsTheSelection()
    {
        addQueue("Stubborn");
        remember(QString("Stubborn"));
        Window w;
        {
            const TestSupport::StandInTools tools("lpadmin", "exit 0\n");
            w.choose(w.rowMenu("Stubborn"), "queue.delete");
            QTest::mouseClick(button(named<QMessageBox>(w.content, "deleteDialog"), "confirm"), Qt::LeftButton);
            QTRY_VERIFY(w.store().statusLine().startsWith("ERROR: delete Stubborn: "));
        }
        // A delete that did not take keeps the selection.
        QCOMPARE(w.content->selection(), std::optional<QString>("Stubborn"));
        // The store's failure shows as the window's alert.
        QTRY_VERIFY(named<QMessageBox>(w.content, "failureAlert"));
        QCOMPARE(named<QMessageBox>(w.content, "failureAlert")->text(), QString("Couldn’t delete Stubborn"));
        lpadmin({ "-x", "Stubborn" });
    }

    void failureAlert()
    {
        Window w;
        // The message holds HTML markup and a blank line.
        w.store().fail("Couldn’t pause Lab", "<b>not bold</b>\n\nsecond line");
        QMessageBox* alert = named<QMessageBox>(w.content, "failureAlert");
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), QString("Couldn’t pause Lab"));
        // Plain text, so markup in the title is not interpreted.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        // Markup in a message is shown as written.
        auto* label = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
        QVERIFY(label);
        // The markup is escaped, so it shows as written.
        QVERIFY2(label->text().contains("&lt;b&gt;not bold&lt;/b&gt;"), qPrintable(label->text()));
        w.snapshot("window-alert");

        // A new failure replaces the shown one.
        w.store().fail("Second", "two");
        // A new failure gives a new box object, not the old box with new text.
        QTRY_VERIFY(
            named<QMessageBox>(w.content, "failureAlert") && named<QMessageBox>(w.content, "failureAlert") != alert);
        alert = named<QMessageBox>(w.content, "failureAlert");
        QCOMPARE(alert->text(), QString("Second"));
        QCOMPARE(alert->informativeText(), QString("two"));
        // Return dismisses the alert and clears the store's failure.
        QTest::keyClick(alert, Qt::Key_Return);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "failureAlert"));
        QVERIFY(!w.store().failure());

        w.store().fail("Third", "three");
        QVERIFY(named<QMessageBox>(w.content, "failureAlert"));
        QCOMPARE(named<QMessageBox>(w.content, "failureAlert")->text(), QString("Third"));
        // Escape does the same.
        QTest::keyClick(named<QMessageBox>(w.content, "failureAlert"), Qt::Key_Escape);
        QTRY_VERIFY(!w.store().failure());
    }

    void statusBar()
    {
        Window w;
        StatusBar* bar = named<StatusBar>(w.content, "statusBar");
        MiddleElidedLabel* line = bar->findChild<MiddleElidedLabel*>("statusLine");
        QCOMPARE(line->objectName(), QString("statusLine"));
        // The summary label follows the store's summary line.
        QCOMPARE(bar->findChild<QLabel*>("summaryLine")->text(), w.store().summaryLine());
        QVERIFY(bar->findChild<QLabel*>("summaryLine")->text().contains(" printers · "));
        // The failure red readable on the status bar's shade.
        const QColor red = Colours::failure(line->palette().color(QPalette::Window));
        const struct {
            QString text;
            bool failure;
        } cases[] = {
            { "ERROR: Pause Lab: refused", true },
            { "ERROR", true },
            { "Error: lower case is no failure", false },
            { " ERROR: leading blank", false },
            { "Paused Lab in 3 ms", false },
        };
        for (const auto& c : cases) {
            w.store().report(c.text);
            QCOMPARE(line->fullText(), c.text);
            // QTRY because the palette can change a turn after the text.
            QTRY_COMPARE(line->palette().color(QPalette::WindowText) == red, c.failure);
        }
        // A long line stays on one line, shortened in the middle.
        const QString longLine = "Sent test page to " + QString(400, QChar('x')) + " as job 7";
        w.store().report(longLine);
        QCOMPARE(line->fullText(), longLine);
        QVERIFY(line->text().size() < longLine.size());
        QVERIFY(line->text().startsWith("Sent test page"));
        QVERIFY(line->text().endsWith("as job 7"));
        QVERIFY(line->text().contains(QChar(0x2026)));
        // Less than two lines' height: one line.
        QVERIFY(line->height() < 2 * line->fontMetrics().height());
        // Copying takes the whole line.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(line, &event);
        auto* menu = line->findChild<QMenu*>("statusLineMenu");
        QVERIFY(menu);
        // The menu's first entry copies the full text, not the shortened one shown.
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QGuiApplication::clipboard()->text(), longLine);
        w.store().report("ERROR: " + longLine);
        w.snapshot("window-status-error");

        // Before the first refresh ends, and after a failed one, no summary.
        Window fresh(false);
        QCOMPARE(named<StatusBar>(fresh.content, "statusBar")->findChild<QLabel*>("summaryLine")->text(), QString());
        QTRY_VERIFY(fresh.store().hasLoaded());
        QVERIFY(!named<StatusBar>(fresh.content, "statusBar")->findChild<QLabel*>("summaryLine")->text().isEmpty());
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // With cupsd stopped the refresh fails; cupsd is started again right after so later
            // slots find it running.
            PrivateCupsd::shared().stop();
        }
        QCoro::waitFor(fresh.content->refreshCommand());
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().start();
        }
        // A failed refresh clears the summary and leaves an ERROR line.
        QCOMPARE(named<StatusBar>(fresh.content, "statusBar")->findChild<QLabel*>("summaryLine")->text(), QString());
        QVERIFY(named<StatusBar>(fresh.content, "statusBar")
                    ->findChild<MiddleElidedLabel*>("statusLine")
                    ->fullText()
                    .startsWith("ERROR: "));
    }

    // The toolbar's menu follows the selected queue's driver: waiting for it
    // while it is unknown, offering the actions once it is loaded again.
    void quickActionsFollowTheSelectedDriver()
    {
        remember(QString("office_2"));
        Window w;
        QMenu* menu = w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->menu();
        const QString checking("Checking office_2’s driver…");
        // Counts entries other than quick.default whose tooltip says the driver is being checked.
        const auto waiting = [&] {
            QStringList tips;
            for (QAction* action : menu->actions())
                if (action->objectName() != "quick.default" && action->toolTip() == checking) tips << action->toolTip();
            return tips.size();
        };
        // One less than all quick actions: quick.default never waits for the driver.
        const int others = static_cast<int>(DudiVed::QuickAction::all().size()) - 1;
        QCOMPARE(waiting(), 0);
        // noteChange drops the driver synchronously, so every action but the default waits right
        // away.
        w.store().noteChange(QString("office_2"));
        QCOMPARE(waiting(), others);
        // The driver loads again and the actions stop waiting.
        QTRY_COMPARE(waiting(), 0);
        QVERIFY(w.store().drivers().count("office_2"));
    }

    void quickActionSheets()
    {
        remember(QString("office_2"));
        Window w;
        QMenu* menu = w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->menu();
        // One menu entry per quick action.
        QCOMPARE(menu->actions().size(), qsizetype(DudiVed::QuickAction::all().size()));
        QAction* makeDefault = entry(menu, "quick.default");
        QVERIFY(makeDefault->isEnabled());
        makeDefault->trigger();
        QuickActionSheet* sheet = named<QuickActionSheet>(w.content, "quickActionSheet");
        QVERIFY(sheet && sheet->isVisible());
        // Window-modal, so the main window is blocked while it shows.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        const auto model = quickActionModel(w.content);
        QCOMPARE(model->queue(), QString("office_2"));
        QCOMPARE(model->action().id, std::string("default"));
        w.snapshot("window-quick-sheet");
        sheet->reject();
        // Rejecting the sheet drops its model.
        QTRY_VERIFY(!quickActionModel(w.content));

        // The same choice again: a new sheet with a fresh model. Chosen once
        // more while that sheet shows, it replaces the sheet, and the old
        // sheet's closing leaves the new model in place.
        makeDefault->trigger();
        QVERIFY(quickActionModel(w.content));
        // A fresh model, told apart by its id.
        QVERIFY(quickActionModel(w.content)->id() != model->id());
        QPointer<QuickActionSheet> replaced = named<QuickActionSheet>(w.content, "quickActionSheet");
        const auto replacedModel = quickActionModel(w.content);
        makeDefault->trigger();
        // The replaced sheet is either deleted or hidden.
        QVERIFY(!replaced || !replaced->isVisible());
        QVERIFY(named<QuickActionSheet>(w.content, "quickActionSheet") != replaced);
        QVERIFY(named<QuickActionSheet>(w.content, "quickActionSheet")->isVisible());
        QVERIFY(quickActionModel(w.content));
        // The old sheet's closing leaves the new model in place.
        QVERIFY(quickActionModel(w.content) != replacedModel);
        named<QuickActionSheet>(w.content, "quickActionSheet")->reject();
        QTRY_VERIFY(!quickActionModel(w.content));

        // From a row's menu, for that row's queue.
        QMenu* row = w.rowMenu("Lab");
        // The row's menu uses its own queue, Lab, although office_2 is selected.
        w.choose(row, "queue.setDefault");
        QVERIFY(quickActionModel(w.content));
        QCOMPARE(quickActionModel(w.content)->queue(), QString("Lab"));
        named<QuickActionSheet>(w.content, "quickActionSheet")->reject();
        QTRY_VERIFY(!quickActionModel(w.content));
    }

    void modifySheet()
    {
        Window w;
        w.choose(w.rowMenu("Lab"), "queue.modify");
        QTRY_VERIFY(named<AddPrinterSheet>(w.content, "addPrinterSheet"));
        const auto model = addPrinterModel(w.content);
        QVERIFY(model->isModifying());
        // The original holds what initTestCase set on Lab with lpadmin.
        QCOMPARE(model->original()->name, QString("Lab"));
        QCOMPARE(model->original()->location, QString("Room 4"));
        QCOMPARE(model->original()->description, QString("Lab printer"));
        w.snapshot("window-modify-sheet");
        named<AddPrinterSheet>(w.content, "addPrinterSheet")->reject();
        // Rejecting drops the model, and then the sheet goes.
        QTRY_VERIFY(!addPrinterModel(w.content));
        QTRY_VERIFY(!named<AddPrinterSheet>(w.content, "addPrinterSheet"));

        // cupsd unreachable: nothing at all.
        const QString line = w.store().statusLine();
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().stop();
        }
        // With cupsd stopped, modify returns without a sheet, a model, a new line or a failure.
        QCoro::waitFor(w.content->modify(*w.printer("Lab")));
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // cupsd is started again so that later slots find it running.
            PrivateCupsd::shared().start();
        }
        QVERIFY(!named<AddPrinterSheet>(w.content, "addPrinterSheet"));
        QVERIFY(!addPrinterModel(w.content));
        QCOMPARE(w.store().statusLine(), line);
        QVERIFY(!w.store().failure());
    }

    // A modify that changes the driver leaves the Options pane of the same
    // window with the new driver's rows, not the old one's.
    void modifyThatChangesTheDriverReloadsTheOptions()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // A queue added with no -m, whose options have no Duplex row.
            PrivateCupsd::shared().addQueue("Switch");
        }
        remember(QString("Switch"), "options");
        Window w;
        QTRY_VERIFY(optionsModel(w.content));
        const auto options = optionsModel(w.content);
        // Loading explicitly so that the rows can be checked.
        options->load();
        QTRY_VERIFY(options->state().has_value());
        const auto hasRow = [&](const std::string& key) {
            for (const auto& section : options->sections()) {
                for (const auto& row : section.rows) {
                    if (row.key == key) return true;
                }
            }
            return false;
        };
        QVERIFY(!hasRow("Duplex"));
        options->setCustomEntry("foo=bar");
        // An unapplied edit that the modify is expected to drop.
        options->addCustomEntry();
        QVERIFY(options->hasChanges());

        QCoro::waitFor(w.content->modify(*w.printer("Switch")));
        QTRY_VERIFY(named<AddPrinterSheet>(w.content, "addPrinterSheet"));
        const auto model = addPrinterModel(w.content);
        // Switches the driver to the admin-office PPD, which brings a Duplex row.
        model->setDriver(AddPrinterModel::Driver::file);
        model->setPPDFile(QString::fromStdString(TestSupport::supportFile("PPDs/admin-office.ppd")));
        QTest::mouseClick(
            named<AddPrinterSheet>(w.content, "addPrinterSheet")->findChild<QPushButton*>("addPrinter.submit"),
            Qt::LeftButton);
        // Up to 20 seconds for lpadmin and the reload that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!addPrinterModel(w.content), 20000);
        // The same options model object, now reloaded with the new driver's rows.
        QCOMPARE(optionsModel(w.content), options);
        QTRY_VERIFY(hasRow("Duplex"));
        // The unapplied edit was dropped with the reload.
        QVERIFY(!options->hasChanges());
        QVERIFY(w.store().statusLine().startsWith("Modified Switch in "));
    }

    void addedQueueBecomesTheSelection()
    {
        remember(QString("Lab"), "options");
        Window w;
        // Unapplied edits on the queue selected before are dropped unasked.
        QTRY_VERIFY(optionsModel(w.content));
        optionsModel(w.content)->setCustomEntry("foo=bar");
        optionsModel(w.content)->addCustomEntry();
        w.press(w.toolbar()->addPrinterAction());
        AddPrinterSheet* sheet = named<AddPrinterSheet>(w.content, "addPrinterSheet");
        QVERIFY(sheet && sheet->isVisible());
        // A fresh add: the model is not modifying a queue.
        auto model = addPrinterModel(w.content);
        QVERIFY(!model->isModifying());
        QTest::keyClicks(sheet->findChild<QLineEdit*>("addPrinter.name"), "Fresh");
        QTest::keyClicks(sheet->findChild<QLineEdit*>("addPrinter.deviceURI"), "file:///dev/null");
        model->setDriver(AddPrinterModel::Driver::file);
        model->setPPDFile(QString::fromStdString(TestSupport::supportFile("PPDs/admin-office.ppd")));
        QVERIFY(model->canSubmit());
        QTest::mouseClick(sheet->findChild<QPushButton*>("addPrinter.submit"), Qt::LeftButton);
        // Up to 20 seconds for the add, the refresh and the selection.
        QTRY_COMPARE_WITH_TIMEOUT(w.content->selection(), std::optional<QString>("Fresh"), 20000);
        // The previous queue's unapplied edits were dropped without asking.
        QVERIFY(!named<QMessageBox>(w.content, "discardDialog"));
        QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content)->queue() == QString("Fresh"));
        // The new queue's options start with no changes.
        QVERIFY(!optionsModel(w.content)->hasChanges());
        QCOMPARE(w.main->windowTitle(), QString("Fresh"));
        QTRY_VERIFY(!addPrinterModel(w.content));
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        QVERIFY(w.list()->selectionModel()->isSelected(w.row("Fresh")));
    }

    // A queue just added gets its driver loaded once a list has it, with no
    // Refresh: its quick actions stop waiting for the driver, and a filter
    // the driver names but that is not installed is flagged on its row.
    void addedQueueGetsItsDriverLoaded()
    {
        Window w;
        w.press(w.toolbar()->addPrinterAction());
        AddPrinterSheet* sheet = named<AddPrinterSheet>(w.content, "addPrinterSheet");
        QVERIFY(sheet && sheet->isVisible());
        QTest::keyClicks(sheet->findChild<QLineEdit*>("addPrinter.name"), "Flawed");
        QTest::keyClicks(sheet->findChild<QLineEdit*>("addPrinter.deviceURI"), "file:///dev/null");
        const auto model = addPrinterModel(w.content);
        model->setDriver(AddPrinterModel::Driver::file);
        // A PPD written into folder_ that names a filter that is not installed.
        model->setPPDFile(QString::fromStdString(writePPDWithMissingFilter("Flawed", folder_)));
        QTest::mouseClick(sheet->findChild<QPushButton*>("addPrinter.submit"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.content->selection(), std::optional<QString>("Flawed"), 20000);
        // The new queue has a row in the list.
        QTRY_VERIFY(w.row("Flawed").isValid());

        const QString checking("Checking Flawed’s driver…");
        const auto waiting = [&] {
            const auto actions = w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")->menu()->actions();
            return std::count_if(
                actions.begin(), actions.end(), [&](const QAction* a) { return a->toolTip() == checking; });
        };
        // Once the driver is loaded, no quick action waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(waiting(), 0, cupsTimeout);
        // The row's tooltip flags the missing filter.
        QTRY_VERIFY_WITH_TIMEOUT(
            w.row("Flawed").data(Qt::ToolTipRole).toString().endsWith(" · Driver filter missing"), cupsTimeout);
        lpadmin({ "-x", "Flawed" });
    }

    // cupsd takes queue names that are not UTF-8. Such a name stays its
    // queue's own, shown with a visible escape, from the list to the tool
    // run: the queue named with U+FFFD beside it is never the one acted on.
    void aNameThatIsNotUTF8ActsOnItsOwnQueue()
    {
        // raw and lookalike are two different queue names, whose shown forms are rawShown and
        // lookalikeShown below.
        const std::string raw = "bad\xFF";
        const std::string lookalike = "bad\xEF\xBF\xBD";
        addQueue(raw);
        addQueue(lookalike);
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause(raw);
            PrivateCupsd::shared().pause(lookalike);
        }
        const int rawJob = submit(raw);
        const int lookalikeJob = submit(lookalike);
        const auto lpstat = [](const std::vector<std::string>& arguments) {
            GuiThreadGuard::TestCodeMayBlock witness;
            // Runs lpstat directly, under a guard scope since it blocks.
            return DudiVed::CupsTools::run("/usr/bin/lpstat", arguments);
        };
        // The store's name for raw; rows are found by rawShown, printers by rawName.
        const QString rawName = Texts::name(raw);
        const QString rawShown = QStringLiteral("bad\\xFF");
        const QString lookalikeShown = QStringLiteral("bad\uFFFD");
        {
            Window w;
            QVERIFY(w.printer(rawName) && w.printer(Texts::name(lookalike)));
            QVERIFY(w.row(rawShown).isValid());
            QVERIFY(w.row(lookalikeShown).isValid());
            // Only raw's job is counted on raw.
            QTRY_COMPARE(w.printer(rawName)->jobCount, 1);

            w.click(rawShown);
            QCOMPARE(w.content->selection(), std::optional<QString>(rawName));
            QCOMPARE(w.main->windowTitle(), rawShown);
            QTRY_VERIFY(detailModel(w.content)->printer());
            QVERIFY(!detailModel(w.content)->loadError());
            QTRY_COMPARE(detailModel(w.content)->jobs().size(), std::size_t(1));
            // The job listed is raw's own, not lookalike's.
            QCOMPARE(detailModel(w.content)->jobs().front().id, rawJob);

            // raw is paused, so the button resumes it.
            w.press(entry(w.toolbar(), "queue.pauseResume"));
            QTRY_VERIFY2(
                w.store().statusLine().startsWith("Resumed " + rawShown + " in "), qPrintable(w.store().statusLine()));
            QTRY_VERIFY(!w.store().isRefreshing());
            // Only raw was resumed; lookalike stays disabled.
            QVERIFY(lpstat({ "-p", lookalike }).message().find("disabled") != std::string::npos);
            QVERIFY(lpstat({ "-p", raw }).message().find("disabled") == std::string::npos);
        }
        Window again;
        // The new window reads raw back from the settings.
        QCOMPARE(again.content->selection(), std::optional<QString>(rawName));
        again.choose(again.rowMenu(rawShown), "queue.delete");
        QMessageBox* dialog = named<QMessageBox>(again.content, "deleteDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), "Delete printer " + rawShown + "?");
        QTest::mouseClick(button(dialog, "confirm"), Qt::LeftButton);
        QTRY_VERIFY2(again.store().statusLine().startsWith("Deleted " + rawShown + " in "),
            qPrintable(again.store().statusLine()));
        QTRY_VERIFY(!again.printer(rawName));
        QVERIFY(again.printer(Texts::name(lookalike)));
        // lpstat -p fails once raw is deleted.
        QVERIFY(lpstat({ "-p", raw }).status != 0);
        // lpstat names a job's queue as its URI does, percent-encoded.
        const std::string jobs = lpstat({ "-o" }).message();
        QVERIFY2(jobs.find("bad%EF%BF%BD-" + std::to_string(lookalikeJob) + " ") != std::string::npos, jobs.c_str());
        // Removes lookalike, the only queue this slot still leaves behind.
        lpadmin({ "-x", lookalike });
    }

    // A name, a title or a user from cupsd cannot turn the text around it:
    // direction controls show as escapes in the list, the title and the jobs.
    void directionControlsInNamesAreShown()
    {
        const std::string queue = "report\xE2\x80\xAEgnp.exe";
        // The escaped form used in the list and the title.
        const QString shown = QStringLiteral("report\\u{202E}gnp.exe");
        addQueue(queue);
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause(queue);
        }
        // The job title carries the same kind of direction control as the queue name.
        submit(queue,
            "invoice\xE2\x80\xAE"
            "fdp.exe");
        Window w;
        QVERIFY(w.row(shown).isValid());
        // The accessible text is escaped too.
        QCOMPARE(w.row(shown).data(Qt::AccessibleTextRole).toString(), shown);
        w.click(shown);
        QCOMPARE(w.main->windowTitle(), shown);
        auto* jobs = named<QTableView>(w.content, "jobs.table");
        QVERIFY(jobs);
        QTRY_COMPARE(jobs->model()->rowCount(), 1);
        QStringList cells;
        for (int column = 0; column < jobs->model()->columnCount(); ++column)
            cells << jobs->model()->index(0, column).data().toString();
        // The job's title is escaped in its cell.
        QVERIFY2(cells.contains(QStringLiteral("invoice\\u{202E}fdp.exe")), qPrintable(cells.join(" | ")));
        for (const QString& cell : cells)
            QVERIFY(!cell.contains(QChar(0x202E)));
        lpadmin({ "-x", queue });
    }

private:
    // A temporary folder that holds the settings and the written PPD for the whole run.
    TestSupport::TemporaryDirectory folder_;
};

QTEST_MAIN(ContentViewTests)
#include "ContentViewTests.moc"
