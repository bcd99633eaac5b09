// The queue sidebar against a private cupsd: rows with their dots, second
// lines, star, badge and driver warning; the search filter; the overlays; the
// row menu with its enablement and actions; the quick-action entries.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/PrinterListModel.h"
#include "TarnelApp/Window/PrinterRowDelegate.h"
#include "TarnelApp/Window/QueueCommands.h"
#include "TarnelApp/Window/QuickActionItems.h"
#include "TarnelApp/Window/Sidebar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <QCoroTask>

#include <algorithm>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

// A sidebar over a store, with the window's side played by plain fields.
struct Harness {
    // Declared before commands and view, so it is destroyed after both of them, because both hold
    // a reference to it.
    PrinterStore store;
    // Stands in for the window's selected queue name, with nullopt meaning no selection. The first
    // binding reads it and writes it.
    std::optional<QString> selection;
    QString search;
    // Each SidebarActions callback appends one "verb name" line here, which the menu tests compare
    // against.
    QStringList calls;
    std::vector<std::string> quickIDs;
    std::unique_ptr<QueueCommands> commands;
    std::unique_ptr<SidebarView> view;

    Harness()
    {
        SidebarActions actions;
        // Each callback records which entry fired and for which queue, so a test can check that a
        // click reached the window exactly once.
        actions.cancelAll = [this](const PrinterSummary& p) { calls << "cancelAll " + p.name; };
        actions.deleteQueue = [this](const PrinterSummary& p) { calls << "delete " + p.name; };
        actions.modify = [this](const PrinterSummary& p) { calls << "modify " + p.name; };
        // Quick actions are logged as "quick <id> <name>". For example, the default-printer action
        // on Alpha gives "quick default Alpha", which menuCallsTheWindow expects from the Set as
        // Default entry.
        actions.quick = [this](const DudiVed::QuickAction& a, const PrinterSummary& p) {
            calls << "quick " + QString::fromStdString(a.id) + " " + p.name;
        };
        // Built before the view because the view is handed *commands, and it is destroyed after
        // the view because members are destroyed in reverse order.
        commands = std::make_unique<QueueCommands>(store, actions);
        // The getters and setters capture this, so the Harness must stay at its address for as
        // long as the view lives.
        view = std::make_unique<SidebarView>(store,
            Binding<std::optional<QString>> {
                [this] { return selection; }, [this](const std::optional<QString>& v) { selection = v; } },
            Binding<QString> { [this] { return search; }, [this](const QString& v) { search = v; } }, *commands);
        // The default size. showShort shrinks the height to 170 so that some rows fall out of
        // sight.
        view->resize(280, 500);
    }

    void load()
    {
        // Both steps are awaited synchronously. Tests that need the state before any driver is
        // loaded call refresh alone and skip loadPPDs.
        QCoro::waitFor(store.refresh());
        QCoro::waitFor(store.loadPPDs());
    }

    const PrinterSummary& printer(const QString& name)
    {
        const auto* found = printerNamed(store, name);
        // Aborts the run rather than dereferencing a null pointer for a queue the store does not
        // list.
        if (!found) qFatal("no queue %s", qPrintable(name));
        return *found;
    }

    QModelIndex index(const QString& name) const
    {
        // Scans the list view's current model by NameRole. It returns an invalid index when the
        // queue is filtered out or absent, and visualRect and isSelected then see no row.
        auto* model = view->list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(PrinterListModel::NameRole).toString() == name) return model->index(row, 0);
        return {};
    }

    // Shows the sidebar too short for every row.
    bool showShort()
    {
        // At 170 px high the four rows do not all fit; the last one, Office_10, starts out of
        // view.
        view->resize(280, 170);
        view->show();
        // Callers QVERIFY this result, so later visualRect geometry comes from a window that has
        // really been exposed.
        return QTest::qWaitForWindowExposed(view.get());
    }

    // Whether the queue's row is wholly in sight in the list.
    bool inView(const QString& name) const
    {
        auto* list = view->list();
        // An invalid index gives an invalid rect. contains needs the whole row inside the
        // viewport, so a row that is only partly clipped counts as out of view.
        const QRect row = list->visualRect(index(name));
        return row.isValid() && list->viewport()->rect().contains(row);
    }

    // Opens the row's context menu as a right click would.
    QMenu* openMenu(const QString& name)
    {
        auto* list = view->list();
        // The row's centre in viewport coordinates; the global position is mapped from it, as a
        // real right click would supply.
        const QPoint point = list->visualRect(index(name)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        // Delivered synchronously, so view->openMenu() can be read straight away and returns the
        // menu this event opened, or null.
        QApplication::sendEvent(list->viewport(), &event);
        return view->openMenu();
    }
};

} // namespace

class SidebarTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Builds the shared fixture. Alpha is paused with one job and has a location and
        // description. beta.printer rejects jobs. Office_10 has a sample driver and is the server
        // default. Gamma has a broken filter. The later tests count on exactly this state.
        setUpCupsd([this](PrivateCupsd& cupsd) {
            cupsd.addQueue("Alpha");
            // The location "Room (4)" is what the location, parenthesis and unbalanced search rows
            // match.
            lpadmin({ "-p", "Alpha", "-L", "Room (4)", "-D", "Colour laser" });
            // Pausing before the submit keeps the job queued, which gives Alpha a JobCountRole of
            // 1.
            cupsd.pause("Alpha");
            cupsd.submitJob("Alpha");
            cupsd.addQueue("beta.printer");
            // Rejecting leaves the state idle (3) but clears accepting, which is the combination
            // behind beta.printer's dot.
            run("/usr/sbin/cupsreject", { "beta.printer" });
            // Only Office_10 gets a driver file, so Alpha's Show PPD entry stays disabled.
            cupsd.addQueue("Office_10", { "-m", "drv:///sample.drv/deskjet.ppd" });
            lpadmin({ "-d", "Office_10" });

            // A driver whose filter program does not exist.
            addQueueWithMissingFilter("Gamma", folder_);
        });
    }

    // Any blocking on the GUI thread outside a TestCodeMayBlock scope counts as a violation. The
    // run passes only if none happened in any test.
    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    void spinnerUntilTheFirstRefreshEnds()
    {
        Harness h;
        h.view->show();
        // Before the first refresh ends there is a spinner and no overlay, not a "No Printers"
        // overlay for a store that has not loaded yet.
        QVERIFY(h.view->findChild<Spinner*>("sidebar.spinner")->isVisible());
        QVERIFY(!h.view->overlay());
        h.load();
        QVERIFY(!h.view->findChild<Spinner*>("sidebar.spinner")->isVisible());
        QVERIFY(!h.view->overlay());
        // The order is case-insensitive: beta.printer comes before Gamma even though 'b' sorts
        // after 'G' in ASCII.
        QCOMPARE(h.view->filtered(), QStringList({ "Alpha", "beta.printer", "Gamma", "Office_10" }));
    }

    void rowsShowStateDefaultAndDriver()
    {
        Harness h;
        h.load();
        const auto data = [&](const QString& name, int role) { return h.index(name).data(role); };
        // Stopped, and rejecting: red; idle and accepting: green.
        QCOMPARE(data("Alpha", PrinterListModel::StateColourRole).value<QColor>(), Colours::stateColour(5, true));
        QCOMPARE(
            data("beta.printer", PrinterListModel::StateColourRole).value<QColor>(), Colours::stateColour(3, false));
        QCOMPARE(data("Office_10", PrinterListModel::StateColourRole).value<QColor>(), Colours::stateColour(3, true));
        QCOMPARE(data("Alpha", PrinterListModel::SecondaryLineRole).toString(), QString("Room (4)"));
        QCOMPARE(data("Alpha", PrinterListModel::JobCountRole).toLongLong(), 1);
        QCOMPARE(data("Office_10", PrinterListModel::JobCountRole).toLongLong(), 0);
        QVERIFY(data("Office_10", PrinterListModel::IsDefaultRole).toBool());
        QVERIFY(!data("Alpha", PrinterListModel::IsDefaultRole).toBool());
        // Only the default row's accessible text gains ", Default printer".
        QCOMPARE(data("Office_10", Qt::AccessibleTextRole).toString(), QString("Office_10, Default printer"));

        // Help text: the state summary, then the driver warning when there is one.
        QCOMPARE(data("Alpha", Qt::ToolTipRole).toString(), h.printer("Alpha").stateSummary());
        QCOMPARE(data("Office_10", Qt::ToolTipRole).toString(), QString("Idle"));
        const QString gamma = data("Gamma", Qt::ToolTipRole).toString();
        // Gamma's tip adds the warning after " · ". Its accessible description keeps only the
        // summary.
        QVERIFY2(gamma.endsWith(" · Driver filter missing"), qPrintable(gamma));
        QVERIFY(gamma.startsWith(h.printer("Gamma").stateSummary()));
        QCOMPARE(data("Gamma", Qt::AccessibleDescriptionRole).toString(), h.printer("Gamma").stateSummary());

        // The star's own help text.
        h.view->show();
        QStyleOptionViewItem option;
        option.initFrom(h.view->list()->viewport());
        option.rect = h.view->list()->visualRect(h.index("Office_10"));
        // starRect is non-null only on the default printer's row. Alpha's rect at the end of this
        // test is null.
        QVERIFY(!PrinterRowDelegate::starRect(option, h.index("Office_10")).isNull());
        const QRect star = PrinterRowDelegate::starRect(option, h.index("Office_10"));
        auto* viewport = h.view->list()->viewport();
        QHelpEvent onStar(QEvent::ToolTip, star.center(), viewport->mapToGlobal(star.center()));
        QApplication::sendEvent(viewport, &onStar);
        QTRY_COMPARE(QToolTip::text(), QString("Server default printer"));
        QToolTip::hideText();
        // A point 40 px in from the row's left edge at half height lies off the star, so the row's
        // own tip shows instead of the star's.
        const QPoint onName = option.rect.topLeft() + QPoint(40, option.rect.height() / 2);
        QHelpEvent onRow(QEvent::ToolTip, onName, viewport->mapToGlobal(onName));
        QApplication::sendEvent(viewport, &onRow);
        QTRY_COMPARE(QToolTip::text(), QString("Idle"));
        QToolTip::hideText();
        option.rect = h.view->list()->visualRect(h.index("Alpha"));
        QVERIFY(PrinterRowDelegate::starRect(option, h.index("Alpha")).isNull());
        // Must succeed; it grabs the sidebar into an image named tarnel-sidebar.
        QVERIFY(grabInto(h.view.get(), "tarnel-sidebar"));
    }

    // A refresh that lists the same queues redraws only the rows that
    // changed, and those rows show the new state.
    void sameQueuesUpdateOnlyTheirChangedRows()
    {
        Harness h;
        h.load();
        auto* rows = h.view->rows();
        // Must stay at zero: a refresh over the same queues has to update rows in place through
        // dataChanged.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        // Flattens each dataChanged range into its row numbers and clears the spy so each step
        // sees only its own signals. For example, the signals (0,0) and (3,3) give {0, 3}. Sorting
        // removes any dependence on the order the signals were emitted in.
        const auto changedRows = [&] {
            QList<int> changed;
            for (const auto& arguments : changes) {
                const int first = arguments.at(0).toModelIndex().row();
                for (int row = first; row <= arguments.at(1).toModelIndex().row(); ++row)
                    changed << row;
            }
            changes.clear();
            std::sort(changed.begin(), changed.end());
            return changed;
        };

        // Nothing changed: nothing announced.
        QCoro::waitFor(h.store.refresh());
        QCOMPARE(changedRows(), QList<int>());

        // The default moves from Office_10 to Alpha: those two rows.
        lpadmin({ "-d", "Alpha" });
        QCoro::waitFor(h.store.refresh());
        // Rows 0 and 3 are Alpha and Office_10 in the sorted list.
        QCOMPARE(changedRows(), QList<int>({ 0, 3 }));
        QVERIFY(h.index("Alpha").data(PrinterListModel::IsDefaultRole).toBool());
        QVERIFY(!h.index("Office_10").data(PrinterListModel::IsDefaultRole).toBool());

        // beta.printer accepts jobs again and the default moves back: the
        // three rows involved, beta.printer's with its new dot.
        run("/usr/sbin/cupsaccept", { "beta.printer" });
        lpadmin({ "-d", "Office_10" });
        QCoro::waitFor(h.store.refresh());
        // Restores the rejecting state for the later tests. The refresh has already been captured,
        // so this does not affect the rows compared next.
        run("/usr/sbin/cupsreject", { "beta.printer" });
        // Row 0 is Alpha losing the default, row 1 is beta.printer now accepting, and row 3 is
        // Office_10 regaining the default.
        QCOMPARE(changedRows(), QList<int>({ 0, 1, 3 }));
        QCOMPARE(h.index("beta.printer").data(PrinterListModel::StateColourRole).value<QColor>(),
            Colours::stateColour(3, true));
        QCOMPARE(h.index("beta.printer").data(PrinterListModel::StateSummaryRole).toString(), QString("Idle"));
        QCOMPARE(resets.count(), 0);
    }

    void stateColourTable()
    {
        // Stopped-but-accepting shares a colour with an unknown state that rejects. A processing
        // queue (4) that rejects also gets that colour. Processing while accepting gets its own
        // colour. An unknown state, or one outside 3–5 such as 7, colours as idle when the queue
        // accepts.
        QCOMPARE(Colours::stateColour(5, true), Colours::stateColour(std::nullopt, false));
        QCOMPARE(Colours::stateColour(4, false), Colours::stateColour(5, true));
        QVERIFY(Colours::stateColour(4, true) != Colours::stateColour(3, true));
        QVERIFY(Colours::stateColour(4, true) != Colours::stateColour(5, true));
        QCOMPARE(Colours::stateColour(std::nullopt, true), Colours::stateColour(3, true));
        QCOMPARE(Colours::stateColour(7, true), Colours::stateColour(3, true));
    }

    // The rows show a case-insensitive literal substring match over name, location, description
    // and device URI. The text is not trimmed.
    void searchFilters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty") << "" << QStringList { "Alpha", "beta.printer", "Gamma", "Office_10" };
        QTest::newRow("other case") << "ALPHA" << QStringList { "Alpha" };
        QTest::newRow("location") << "room" << QStringList { "Alpha" };
        QTest::newRow("description") << "colour LASER" << QStringList { "Alpha" };
        // All four queues list, so every device URI in the fixture contains "dev/null".
        QTest::newRow("device URI") << "dev/null" << QStringList { "Alpha", "beta.printer", "Gamma", "Office_10" };
        QTest::newRow("parenthesis") << "(" << QStringList { "Alpha" };
        // The text is taken literally: as a regular expression "(4" would not even be valid.
        QTest::newRow("unbalanced") << "(4" << QStringList { "Alpha" };
        // As a regular expression, "a.p" would also match "Alp" in Alpha; literal matching lists
        // only beta.printer.
        QTest::newRow("dot is a dot") << "a.p" << QStringList { "beta.printer" };
        // As a regular expression, "a*" would match every queue.
        QTest::newRow("star is a star") << "a*" << QStringList {};
        QTest::newRow("trailing blank kept") << "Alpha " << QStringList {};
        QTest::newRow("nothing") << "zzz" << QStringList {};
    }

    void searchFilters()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        Harness h;
        h.load();
        h.view->show();
        // keyClicks types one character at a time, and each keystroke goes through the search
        // binding's setter into h.search.
        QTest::keyClicks(h.view->searchField(), text);
        QCOMPARE(h.search, text);
        QCOMPARE(h.view->filtered(), listed);
        if (listed.isEmpty()) {
            QVERIFY(h.view->overlay());
            // An empty result swaps in an overlay whose title quotes the typed text in curly
            // quotes.
            QCOMPARE(h.view->overlay()->title(), "No Results for “" + text + "”");
        } else {
            QVERIFY(!h.view->overlay());
        }
        // Clearing the field must bring back all four rows and drop the overlay.
        h.view->searchField()->clear();
        QCOMPARE(h.view->filtered().size(), 4);
        QVERIFY(!h.view->overlay());
    }

    void selectionFollowsTheBindingAndSurvivesFiltering()
    {
        Harness h;
        h.load();
        h.view->show();
        auto* list = h.view->list();
        // A click on the row centre writes the queue's name through the selection binding.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(h.index("Gamma")).center());
        QCOMPARE(h.selection, std::optional<QString>("Gamma"));
        // Hiding the selected row by searching leaves the selection alone, and
        // it shows again when the row comes back.
        QTest::keyClicks(h.view->searchField(), "Alpha");
        QCOMPARE(h.selection, std::optional<QString>("Gamma"));
        h.view->searchField()->clear();
        // When the row is listed again, the list reselects it from the binding's value.
        QVERIFY(list->selectionModel()->isSelected(h.index("Gamma")));
        // A refresh rebuilds the rows and keeps the selected one selected.
        QCoro::waitFor(h.store.refresh());
        QCOMPARE(h.selection, std::optional<QString>("Gamma"));
        QVERIFY(list->selectionModel()->isSelected(h.index("Gamma")));
        // A window that holds the change back keeps the list on its row.
        h.view.reset();
        PrinterStore& store = h.store;
        std::optional<QString> kept = QString("Alpha");
        // The setter discards every write, so kept stays "Alpha", and the list must go back to it
        // after the click on Gamma.
        SidebarView holding(store,
            Binding<std::optional<QString>> { [&] { return kept; }, [](const std::optional<QString>&) {} },
            Binding<QString> { [] { return QString(); }, [](const QString&) {} }, *h.commands);
        holding.resize(280, 500);
        holding.show();
        auto* other = holding.list();
        QModelIndex alpha, gamma;
        // This view's rows are found by display text, because Harness::index searches h.view,
        // which has just been reset.
        for (int row = 0; row < other->model()->rowCount(); ++row) {
            const QModelIndex index = other->model()->index(row, 0);
            if (index.data().toString() == "Alpha") alpha = index;
            if (index.data().toString() == "Gamma") gamma = index;
        }
        QVERIFY(other->selectionModel()->isSelected(alpha));
        QTest::mouseClick(other->viewport(), Qt::LeftButton, {}, other->visualRect(gamma).center());
        QVERIFY(other->selectionModel()->isSelected(alpha));
        QVERIFY(!other->selectionModel()->isSelected(gamma));
    }

    // A list too short for every row: the selected queue, found by a search,
    // stays in sight when the search is cleared.
    void clearingTheSearchKeepsTheSelectionInView()
    {
        Harness h;
        h.load();
        QVERIFY(h.showShort());
        auto* list = h.view->list();
        // Office_10 is the last row and starts out of sight at this height.
        QVERIFY(!h.inView("Office_10"));
        // Filtering to "office" leaves Office_10 as the only row, where it can be clicked.
        QTest::keyClicks(h.view->searchField(), "office");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(h.index("Office_10")).center());
        QCOMPARE(h.selection, std::optional<QString>("Office_10"));
        h.view->searchField()->clear();
        QCOMPARE(list->model()->rowCount(), 4);
        QVERIFY(list->selectionModel()->isSelected(h.index("Office_10")));
        // Clearing the search scrolls the list so the selected row stays visible.
        QVERIFY(h.inView("Office_10"));
        // Typing again, the row stays in sight as long as it is listed.
        QTest::keyClicks(h.view->searchField(), "o");
        QVERIFY(h.inView("Office_10"));
        h.view->searchField()->clear();
        QVERIFY(h.inView("Office_10"));
    }

    // A queue added or removed before the selected one changes the rows in
    // place: the selected row stays selected throughout (never deselected and
    // selected again), and the list stays where it was scrolled.
    void rowsComeAndGoInPlace()
    {
        Harness h;
        h.load();
        QVERIFY(h.showShort());
        auto* list = h.view->list();
        // The selected row is scrolled out of sight: a list rebuilt under it
        // would bring it back into view.
        h.selection = QString("Office_10");
        // syncSelection pushes the binding's value into the list's selection without a click.
        h.view->syncSelection();
        // Scrolling to the top puts Office_10 out of sight again, so a rebuild that scrolled to
        // the selection would show up.
        list->scrollToTop();
        QVERIFY(!h.inView("Office_10"));
        QScrollBar* bar = list->verticalScrollBar();
        const int scrolled = bar->value();
        QSignalSpy resets(h.view->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy selections(list->selectionModel(), &QItemSelectionModel::selectionChanged);
        // The first pass adds Aardvark, which sorts ahead of Alpha and pushes every row down by
        // one. The second pass removes it.
        for (const bool added : { true, false }) {
            {
                // Blocking calls to cupsd on the GUI thread are allowed only inside this scope.
                GuiThreadGuard::TestCodeMayBlock setup;
                if (added)
                    PrivateCupsd::shared().addQueue("Aardvark");
                else
                    lpadmin({ "-x", "Aardvark" });
            }
            QCoro::waitFor(h.store.refresh());
            QCOMPARE(h.view->filtered().contains("Aardvark"), added);
            // Office_10 sits at index 4 with Aardvark ahead of it and at 3 without.
            QCOMPARE(h.view->filtered().indexOf("Office_10"), added ? 4 : 3);
            QVERIFY(list->selectionModel()->isSelected(h.index("Office_10")));
            QCOMPARE(list->currentIndex(), h.index("Office_10"));
            // Qt may announce a selection that did not change.
            for (const auto& change : selections) {
                // Any selectionChanged signal must carry empty selected and deselected ranges,
                // meaning no real deselect-then-reselect happened.
                QVERIFY(change.at(0).value<QItemSelection>().isEmpty());
                QVERIFY(change.at(1).value<QItemSelection>().isEmpty());
            }
            // The scroll position must not move when a row is inserted or removed.
            QCOMPARE(bar->value(), scrolled);
            QVERIFY(!h.inView("Office_10"));
        }
        // Rows come and go through row insertion and removal, never through a model reset.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(h.selection, std::optional<QString>("Office_10"));
    }

    void menuFollowsTheQueue()
    {
        Harness h;
        h.load();
        h.view->show();
        QMenu* alpha = h.openMenu("Alpha");
        QVERIFY(alpha);
        QVERIFY(alpha->isVisible());
        QVERIFY(grabInto(alpha, "tarnel-row-menu"));
        QStringList titles;
        for (auto* action : alpha->actions())
            titles << (action->isSeparator() ? QString("—") : action->text());
        QCOMPARE(titles,
            QStringList({ "Resume", "Reject Jobs", "Print Test Page", "Cancel All Jobs…", "—", "Set as Default Printer",
                "Modify Printer…", "Delete Printer…", "—", "Quick Actions", "—", "Copy Device URI",
                "Show PPD in File Manager" }));
        // Alpha: stopped but accepting, one job, no PPD (raw).
        QCOMPARE(entry(alpha, "queue.pauseResume")->property("symbol").toString(), QString("play.circle"));
        QCOMPARE(entry(alpha, "queue.acceptReject")->text(), QString("Reject Jobs"));
        QCOMPARE(entry(alpha, "queue.acceptReject")->property("symbol").toString(), QString("nosign"));
        QVERIFY(entry(alpha, "queue.cancelAll")->isEnabled());
        // Cancel All and Delete carry a "destructive" property, set on the action itself.
        QVERIFY(entry(alpha, "queue.cancelAll")->property("destructive").toBool());
        QVERIFY(entry(alpha, "queue.delete")->property("destructive").toBool());
        QVERIFY(entry(alpha, "queue.setDefault")->isEnabled());
        // Alpha has no driver file, so there is no PPD to show.
        QVERIFY(!entry(alpha, "queue.showPPD")->isEnabled());
        QVERIFY(entry(alpha, "queue.copyDeviceURI")->isEnabled());
        // No entry shows a help text, though the toolbar's pause/resume and
        // accept/reject are the same actions.
        for (auto* action : alpha->actions()) {
            if (action->isSeparator()) continue;
            // Sends a help event at each entry's centre. No tip may appear, or only an empty one.
            const QPoint at = alpha->actionGeometry(action).center();
            QHelpEvent help(QEvent::ToolTip, at, alpha->mapToGlobal(at));
            QApplication::sendEvent(alpha, &help);
            QVERIFY2(!QToolTip::isVisible() || QToolTip::text().isEmpty(), qPrintable(action->text()));
        }
        alpha->close();

        // One menu over one set of commands, aimed at each row in turn.
        QAction* pauseResume = entry(alpha, "queue.pauseResume");
        QMenu* beta = h.openMenu("beta.printer");
        QCOMPARE(beta, alpha);
        QCOMPARE(entry(beta, "queue.pauseResume"), pauseResume);
        QCOMPARE(entry(beta, "queue.pauseResume")->text(), QString("Pause"));
        QCOMPARE(entry(beta, "queue.pauseResume")->property("symbol").toString(), QString("pause.circle"));
        QCOMPARE(entry(beta, "queue.acceptReject")->text(), QString("Accept Jobs"));
        QCOMPARE(entry(beta, "queue.acceptReject")->property("symbol").toString(), QString("checkmark.circle"));
        // beta.printer has no jobs, so Cancel All is disabled.
        QVERIFY(!entry(beta, "queue.cancelAll")->isEnabled());
        beta->close();

        QMenu* office = h.openMenu("Office_10");
        // Office_10 is already the default, so Set as Default is disabled.
        QVERIFY(!entry(office, "queue.setDefault")->isEnabled());
        QVERIFY(entry(office, "queue.showPPD")->isEnabled());
        office->close();
    }

    void menuCallsTheWindow()
    {
        Harness h;
        h.load();
        h.view->show();
        // Maps each entry's object name to the line it should log. Set as Default goes through the
        // quick action with id "default".
        const struct {
            const char* entry;
            QString call;
        } cases[] = {
            { "queue.cancelAll", "cancelAll Alpha" },
            { "queue.delete", "delete Alpha" },
            { "queue.modify", "modify Alpha" },
            { "queue.setDefault", "quick default Alpha" },
        };
        for (const auto& c : cases) {
            QMenu* menu = h.openMenu("Alpha");
            QAction* action = entry(menu, c.entry);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QCOMPARE(h.calls.last(), c.call);
            // The menu closes after the click. QTRY waits in case the close is not immediate.
            QTRY_VERIFY(!h.view->openMenu());
        }
        // Four clicks, four lines: no entry reached the window twice.
        QCOMPARE(h.calls.size(), 4);
    }

    void quickActionEntries()
    {
        Harness h;
        // Only the queues are listed, with no driver contexts yet, which is the state that makes
        // the quick-action entries wait.
        QCoro::waitFor(h.store.refresh());
        // No driver context yet: everything but the default printer waits.
        QMenu waiting;
        std::vector<std::string> chosen;
        // entries builds the list for one queue, and fill adds one QAction per entry that reports
        // the chosen action to the callback.
        QuickActionItems::fill(&waiting, QuickActionItems::entries(h.store, "Alpha"),
            [&](const DudiVed::QuickAction& a) { chosen.push_back(a.id); });
        // One menu entry per quick action in QuickActionItems::all().
        QCOMPARE(waiting.actions().size(), qsizetype(DudiVed::QuickAction::all().size()));
        QVERIFY(waiting.toolTipsVisible());
        for (auto* action : waiting.actions()) {
            if (action->objectName() == "quick.default") {
                QVERIFY(action->isEnabled());
                QCOMPARE(action->toolTip(), QString("Server default printer (lpadmin -d)"));
            } else {
                QVERIFY(!action->isEnabled());
                QCOMPARE(action->toolTip(), QString("Checking Alpha’s driver…"));
            }
        }
        // The last entry is the default-printer one. Alpha is not the default, so it is enabled
        // and triggering it reports "default".
        waiting.actions().last()->trigger();
        QCOMPARE(chosen, std::vector<std::string>({ "default" }));

        QCoro::waitFor(h.store.loadPPDs());
        QMenu office;
        QuickActionItems::fill(
            &office, QuickActionItems::entries(h.store, "Office_10"), [](const DudiVed::QuickAction&) {});
        QAction* makeDefault = entry(&office, "quick.default");
        // The current default gets its default-printer entry disabled, with a tip saying why.
        QVERIFY(!makeDefault->isEnabled());
        QCOMPARE(makeDefault->toolTip(), QString("Office_10 is already the default printer"));
        // at throws if loadPPDs gave Office_10 no driver context.
        const auto& context = h.store.drivers().at("Office_10");
        for (const auto& action : DudiVed::QuickAction::all()) {
            QAction* item = entry(&office, "quick." + QString::fromStdString(action.id));
            // Shown as written: "Black & White" keeps its "&"; the reason an
            // entry cannot be chosen follows its title after a tab, whole or
            // cut in the middle.
            const QStringList shown = Mnemonics::shown(item->text()).split(QLatin1Char('\t'));
            QCOMPARE(shown.first(), QString::fromStdString(action.titleIn(context)));
            QCOMPARE(shown.size(), item->isEnabled() ? 1 : 2);
            if (!item->isEnabled())
                QVERIFY2(isWholeOrMiddleCut(shown.last(), item->toolTip()), qPrintable(shown.last()));
            QCOMPARE(item->property("symbol").toString(), QString::fromStdString(action.systemImage));
            // Skipped here because the default entry's availability depends on which queue is the
            // default, not on the driver, and it was checked above.
            if (action.id == "default") continue;
            const auto reason = action.unavailableReason(context);
            QCOMPARE(item->isEnabled(), !reason);
            // The tip gives the reason when the entry is unavailable, and the action's summary
            // otherwise.
            QCOMPARE(item->toolTip(), QString::fromStdString(reason.value_or(action.summary)));
        }

        // A long reason keeps the menu well within the screen: cut in the
        // middle beside the title, where what the driver lacks still reads,
        // and whole in the tool tip.
        const QString driver = "Vendor Model 9000 Series PostScript Level 3 " + QString(60, 'x');
        const QString longReason = "Not available for " + driver + " (no Duplex=DuplexTumble)";
        QMenu narrow;
        // A single entry titled "Two-Sided" carrying the long reason, filled straight in without
        // the store.
        QuickActionItems::fill(&narrow, { { DudiVed::QuickAction::all().front(), "Two-Sided", longReason } },
            [](const DudiVed::QuickAction&) {});
        QAction* cut = narrow.actions().front();
        QCOMPARE(cut->toolTip(), longReason);
        // U+2026 marks the cut in the middle, and the end "(no Duplex=DuplexTumble)", which names
        // what the driver lacks, stays intact.
        QVERIFY(cut->text().contains(QChar(0x2026)) && cut->text().endsWith("DuplexTumble)"));
        QVERIFY2(narrow.sizeHint().width() <= 64 * narrow.fontMetrics().averageCharWidth(),
            qPrintable(QString::number(narrow.sizeHint().width())));

        // The row's submenu holds the same entries and reports to the window.
        h.view->show();
        QMenu* menu = h.openMenu("Office_10");
        QMenu* submenu = entry(menu, "queue.quickActions")->menu();
        QVERIFY(submenu);
        // The submenu is filled from the same entries as the standalone menu for Office_10.
        QCOMPARE(submenu->actions().size(), office.actions().size());
        for (auto* action : submenu->actions())
            if (action->isEnabled()) {
                action->trigger();
                break;
            }
        QVERIFY(h.calls.last().startsWith("quick ") && h.calls.last().endsWith(" Office_10"));
        menu->close();
    }

    void copyDeviceURI()
    {
        Harness h;
        h.load();
        h.view->show();
        // Seeds the clipboard so the copy shows up as a change.
        QGuiApplication::clipboard()->setText("before");
        QMenu* menu = h.openMenu("Gamma");
        QAction* copy = entry(menu, "queue.copyDeviceURI");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("file:///dev/null"));
        QCOMPARE(h.store.statusLine(), QString("Copied device URI for Gamma"));

        // A queue without a device URI offers no copy.
        PrinterSummary bare;
        bare.name = "Bare";
        QMenu* none = h.view->menu(bare);
        QVERIFY(!entry(none, "queue.copyDeviceURI")->isEnabled());
        // Triggering a disabled QAction does not emit triggered, so the clipboard keeps Gamma's
        // URI.
        entry(none, "queue.copyDeviceURI")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("file:///dev/null"));
        QVERIFY(!entry(none, "queue.showPPD")->isEnabled());
    }

    void pauseAndResumeFromTheMenu()
    {
        Harness h;
        h.load();
        h.view->show();
        QMenu* menu = h.openMenu("Office_10");
        QAction* pause = entry(menu, "queue.pauseResume");
        QCOMPARE(pause->text(), QString("Pause"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pause).center());
        // Only the start of the status line is fixed. QTRY waits for the command to finish.
        QTRY_VERIFY(h.store.statusLine().startsWith("Paused Office_10 in "));
        // The row's dot follows once the store has reread the state as stopped (5).
        QTRY_COMPARE(h.printer("Office_10").state, std::optional<qint64>(5));
        QCOMPARE(h.index("Office_10").data(PrinterListModel::StateColourRole).value<QColor>(),
            Colours::stateColour(5, true));

        menu = h.openMenu("Office_10");
        QAction* resume = entry(menu, "queue.pauseResume");
        QCOMPARE(resume->text(), QString("Resume"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(resume).center());
        QTRY_VERIFY(h.store.statusLine().startsWith("Resumed Office_10 in "));
        QTRY_COMPARE(h.printer("Office_10").state, std::optional<qint64>(3));

        // Rejecting and then accepting leaves Office_10 as it was for the later tests.
        menu = h.openMenu("Office_10");
        QAction* reject = entry(menu, "queue.acceptReject");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(reject).center());
        QTRY_VERIFY(h.store.statusLine().startsWith("Rejecting jobs on Office_10 in "));
        QTRY_VERIFY(!h.printer("Office_10").accepting);
        menu = h.openMenu("Office_10");
        QAction* accept = entry(menu, "queue.acceptReject");
        QCOMPARE(accept->text(), QString("Accept Jobs"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(accept).center());
        QTRY_VERIFY(h.store.statusLine().startsWith("Accepting jobs on Office_10 in "));
        QTRY_VERIFY(h.printer("Office_10").accepting);
    }

    void unreachableCupsAndNoPrinters()
    {
        // The same daemon every test uses. It is stopped and restarted here, and its queues are
        // deleted at the end.
        auto& cupsd = PrivateCupsd::shared();
        {
            Harness h;
            h.view->show();
            {
                GuiThreadGuard::TestCodeMayBlock setup;
                // Stopped only for the duration of one refresh, then started again so the next
                // refresh can succeed.
                cupsd.stop();
            }
            QCoro::waitFor(h.store.refresh());
            {
                GuiThreadGuard::TestCodeMayBlock setup;
                cupsd.start();
            }
            // A failed first refresh, with no queues listed yet, shows the unreachable overlay
            // carrying the store's error text.
            QVERIFY(h.view->overlay());
            QCOMPARE(h.view->overlay()->title(), QString("Can’t Reach CUPS"));
            QCOMPARE(h.view->overlay()->description(), *h.store.errorMessage());
            QCOMPARE(h.view->overlay()->symbol(), QString("exclamationmark.triangle"));
            QVERIFY(!h.view->findChild<Spinner*>("sidebar.spinner")->isVisible());
            QVERIFY(grabInto(h.view.get(), "tarnel-sidebar-unreachable"));

            // A failed later refresh keeps the listed queues and shows no overlay.
            QCoro::waitFor(h.store.refresh());
            QVERIFY(!h.view->overlay());
            {
                GuiThreadGuard::TestCodeMayBlock setup;
                cupsd.stop();
            }
            QCoro::waitFor(h.store.refresh());
            {
                GuiThreadGuard::TestCodeMayBlock setup;
                cupsd.start();
            }
            // After a later failure the error is kept but the four queues stay listed, with no
            // overlay over them.
            QVERIFY(h.store.errorMessage());
            QVERIFY(!h.view->overlay());
            QCOMPARE(h.view->filtered().size(), 4);
        }
        // Deletes every fixture queue. This test must run last, since QTest runs the slots in
        // declaration order.
        for (const char* queue : { "Alpha", "beta.printer", "Gamma", "Office_10" })
            lpadmin({ "-x", queue });
        Harness h;
        h.view->show();
        h.load();
        QVERIFY(h.view->overlay());
        QCOMPARE(h.view->overlay()->title(), QString("No Printers"));
        QCOMPARE(h.view->overlay()->description(), QString("No queues are set up on this computer."));
        // The search plays no part while there are no queues.
        QTest::keyClicks(h.view->searchField(), "x");
        QCOMPARE(h.view->overlay()->title(), QString("No Printers"));
    }

private:
    // The temporary folder passed to addQueueWithMissingFilter. As a member, it lasts as long as
    // the test object.
    TestSupport::TemporaryDirectory folder_;
};

// Creates the application and runs the private slots in the order they are declared.
QTEST_MAIN(SidebarTests)
#include "SidebarTests.moc"
