// The detail pane against a private cupsd: the printer header and its
// fallbacks, the failure view, reloads on revision changes, the jobs table
// with its filter, sorting, saved column layout, actions, context menu and
// Copy, and the Options tab.
#include "AppTestSupport.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/Format.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Detail/JobsTableModel.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/SectionBox.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/PrinterFilterModel.h"
#include "TarnelApp/Window/QueueCommands.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <QCoroTask>

#include <fstream>
#include <functional>

using DudiVed::IPPAttribute;
using DudiVed::IPPGroup;
using DudiVed::IPPTag;
using DudiVed::IPPValue;
using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

IPPGroup group(std::vector<IPPAttribute> attributes)
{
    return IPPGroup { IPPTag::printerAttributes, std::move(attributes) };
}

IPPAttribute integer(const std::string& name, int value) { return { name, { IPPValue::enumeration(value) } }; }

IPPAttribute keywords(const std::string& name, const std::vector<std::string>& values)
{
    return IPPAttribute::string(name, IPPTag(0x44), values);
}

IPPAttribute text(const std::string& name, const std::string& value)
{
    return IPPAttribute::string(name, IPPTag::textWithoutLanguage, { value });
}

// One pane with its own store, models and window.
// Whether the header has the height of its kind (262, 300 with a flagged
// driver) whatever its texts, and its rows lie within it.
bool holdsItsRows(PrinterHeaderView* header, int height)
{
    settleLayout();
    int rowsEnd = 0;
    for (QWidget* box : header->findChildren<SectionBox*>())
        rowsEnd = std::max(rowsEnd, box->mapTo(header, QPoint(0, box->height())).y());
    return header->height() == height && rowsEnd > 0 && rowsEnd <= height;
}

struct Pane {
    PrinterStore store;
    std::shared_ptr<PrinterDetailModel> model;
    std::shared_ptr<OptionsModel> options;
    std::unique_ptr<PrinterDetailView> view;

    // `beforeLoad` runs after the store's refresh, before the model starts
    // its first load.
    explicit Pane(const QString& queue, DetailTab tab = DetailTab::jobs, bool refresh = true,
        const std::function<void()>& beforeLoad = {})
    {
        if (refresh) QCoro::waitFor(store.refresh());
        if (beforeLoad) beforeLoad();
        model = PrinterDetailModel::create(queue, &store);
        // The options model may outlive the pane while its load runs.
        options = OptionsModel::create(queue, [s = QPointer<PrinterStore>(&store)](const QString& line) {
            if (s) s->report(line);
        });
        view = std::make_unique<PrinterDetailView>(model, options, &store, tab);
        // Wide enough for every column at its ideal width.
        view->resize(1200, 640);
        view->show();
    }
    bool waitLoaded()
    {
        return QTest::qWaitFor([this] { return model->printer() || model->loadError(); }, 10000);
    }
    JobsView* jobs() const { return view->jobsView(); }
    QTableView* table() const { return jobs()->table(); }
    int row(int id) const { return jobs()->tableModel()->row(id); }
    QPoint rowPoint(int id) const
    {
        const QModelIndex index = jobs()->tableModel()->index(row(id), 1);
        return table()->visualRect(index).center();
    }
    void select(std::set<int> ids) { model->setSelection(std::move(ids)); }
    std::vector<int> shownIDs() const
    {
        std::vector<int> ids;
        for (int r = 0; r < jobs()->tableModel()->rowCount(); ++r)
            ids.push_back(jobs()->tableModel()->job(r).id);
        return ids;
    }
};

} // namespace

class PrinterDetailViewTests : public QObject {
    Q_OBJECT

    TestSupport::TemporaryDirectory files_;

private slots:
    // Every library call that blocks ran off the GUI thread.
    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    void initTestCase()
    {
        keepSettingsIn(files_.path(), "TarnelDetailTests");
        setUpCupsd([this](PrivateCupsd& cupsd) { addDetailQueues(cupsd, files_, { "-L", "Room 4" }); });
    }

    void init()
    {
        SettingsWriter::forget();
        QSettings().remove(JobsView::layoutKey);
    }

    void headerOfAPausedRawQueue()
    {
        submit("Lab", "grab me");
        // Every IPP worker waits at a gate, so the first load is still
        // running while the pane shows.
        QSemaphore gate;
        const int workers = Workers::ipp()->maxThreadCount();
        auto open = qScopeGuard([&] { gate.release(workers); });
        Pane pane("Lab", DetailTab::jobs, true, [&] {
            for (int i = 0; i < workers; ++i)
                Workers::ipp()->start([&gate] { gate.acquire(); });
        });
        // Until the first load ends only the jobs table shows.
        QVERIFY(!pane.model->printer() && !pane.model->loadError());
        QVERIFY(pane.view->header()->isHidden());
        QVERIFY(pane.view->failureView()->isHidden());
        QVERIFY(pane.jobs()->isVisible());
        gate.release(workers);
        open.dismiss();
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(!pane.model->jobs().empty());

        auto* header = pane.view->header();
        QVERIFY(header->isVisible());
        QVERIFY(pane.view->failureView()->isHidden());
        QCOMPARE(labelText(header, "header.state"), QString("Stopped"));
        QCOMPARE(header->shownStateColor(), Colours::stateRed);
        QCOMPARE(
            header->findChild<QWidget*>("header.stateDot")->property("stateColor").value<QColor>(), Colours::stateRed);
        QCOMPARE(labelText(header, "header.reasons"), QString("paused"));
        QCOMPARE(header->findChild<QLabel*>("header.reasons")->font().family(),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QCOMPARE(labelText(header, "header.accepting"), QString("Yes"));
        QCOMPARE(labelText(header, "header.model"), QString("Local Raw Printer"));
        QCOMPARE(labelText(header, "header.ppd"), QString("No PPD (driverless or raw)"));
        QCOMPARE(header->findChild<MiddleElidedLabel*>("header.deviceURI")->fullText(), QString("file:///dev/null"));
        QVERIFY(!header->showsDriverRow());
        QVERIFY(holdsItsRows(header, PrinterHeaderView::regularHeight));

        QVERIFY(grabInto(header, "detail-header"));
        QVERIFY(grabInto(pane.view.get(), "detail-pane"));
    }

    void headerWithPPDAndMissingFilter()
    {
        Pane laser("Laser");
        QVERIFY(laser.waitLoaded());
        QTRY_VERIFY(laser.model->driverFilters());
        auto* header = laser.view->header();
        QCOMPARE(labelText(header, "header.model"), QString("Admin Office Printer"));
        QCOMPARE(labelText(header, "header.ppd"), PrinterStore::ppdPath("Laser"));
        QCOMPARE(labelText(header, "header.state"), QString("Idle"));
        QCOMPARE(header->shownStateColor(), Colours::stateGreen);
        QCOMPARE(labelText(header, "header.reasons"), QString("None"));
        QVERIFY(!header->showsDriverRow());
        QVERIFY(holdsItsRows(header, PrinterHeaderView::regularHeight));

        Pane broken("Broken");
        QVERIFY(broken.waitLoaded());
        QTRY_VERIFY(broken.model->driverFilters());
        header = broken.view->header();
        QTRY_VERIFY(header->showsDriverRow());
        // The headline may wrap where the column is narrow, but is never cut.
        QTRY_COMPARE(labelText(header, "header.driverText").replace('\n', ' '), QString("Driver filter missing"));
        const QString tip = header->findChild<QWidget*>("header.driver")->toolTip();
        QVERIFY2(tip.endsWith("tarnel-no-such-filter not found"), qPrintable(tip));
        // The driver row makes the header taller.
        QVERIFY(holdsItsRows(header, PrinterHeaderView::flaggedHeight));
        QCOMPARE(labelText(header, "header.location"), QString("Room 4"));
        QVERIFY(grabInto(broken.view.get(), "detail-broken"));
    }

    void headerFallbacks()
    {
        struct Case {
            const char* name;
            IPPGroup printer;
            QString state;
            QColor color;
            QString reasons;
            QString message;
            QString accepting;
            QString shared;
            QString uri;
        };
        const std::vector<Case> cases {
            { "nothing", group({}), "?", Colours::stateGreen, "None", "—", "Yes", "No", "—" },
            { "state 7, empty texts",
                group({ integer("printer-state", 7), keywords("printer-state-reasons", { "none" }),
                    text("printer-state-message", ""), IPPAttribute::string("device-uri", IPPTag(0x45), { "" }) }),
                "State-7", Colours::stateGreen, "None", "—", "Yes", "No", "" },
            { "processing, two reasons",
                group({ integer("printer-state", 4),
                    keywords("printer-state-reasons", { "none", "media-low-warning", "toner-low-report" }),
                    text("printer-state-message", "Printing page 2"),
                    IPPAttribute::boolean("printer-is-shared", true) }),
                "Processing", Colours::stateBlue, "media-low-warning, toner-low-report", "Printing page 2", "Yes",
                "Yes", "—" },
            { "rejecting",
                group({ integer("printer-state", 4), IPPAttribute::boolean("printer-is-accepting-jobs", false) }),
                "Processing", Colours::stateRed, "None", "—", "No", "No", "—" },
            { "stopped, accepting",
                group({ integer("printer-state", 5), IPPAttribute::boolean("printer-is-accepting-jobs", true) }),
                "Stopped", Colours::stateRed, "None", "—", "Yes", "No", "—" },
            // A message that looks like markup is shown as it is.
            { "markup", group({ text("printer-state-message", "<b>hi</b>") }), "?", Colours::stateGreen, "None",
                "<b>hi</b>", "Yes", "No", "—" },
        };
        PrinterHeaderView header;
        for (const auto& c : cases) {
            header.setContent(c.printer, std::nullopt, std::nullopt);
            QCOMPARE(labelText(&header, "header.state"), c.state);
            QVERIFY2(header.shownStateColor() == c.color, c.name);
            QCOMPARE(labelText(&header, "header.reasons"), c.reasons);
            QCOMPARE(labelText(&header, "header.message"), c.message);
            QCOMPARE(header.findChild<QLabel*>("header.message")->textFormat(), Qt::PlainText);
            QCOMPARE(labelText(&header, "header.accepting"), c.accepting);
            QCOMPARE(labelText(&header, "header.shared"), c.shared);
            QCOMPARE(header.findChild<MiddleElidedLabel*>("header.deviceURI")->fullText(), c.uri);
            QCOMPARE(labelText(&header, "header.model"), QString("—"));
            QCOMPARE(labelText(&header, "header.location"), QString("—"));
            QCOMPARE(labelText(&header, "header.description"), QString("—"));
            // One height whatever the texts; the rows within it.
            QCOMPARE(header.height(), PrinterHeaderView::regularHeight);
            QVERIFY(header.layout()->totalHeightForWidth(header.width()) <= header.height());
        }
    }

    // A device URI too long for its row keeps its scheme, its host and the
    // end of its path, leaving out whole segments first; the row asks for
    // room for that shortest form.
    void deviceURIsAreCutWhereAReaderKnowsThem()
    {
        const QFontMetrics metrics(Fonts::monospaced());
        const auto room = [&](const QString& text) { return metrics.horizontalAdvance(text); };
        const QString office = "ipp://printserver.example.com/printers/floor-3/office";
        struct Case {
            QString uri;
            int width;
            QString shown;
        };
        const Case cases[] = {
            { "file:///dev/null", room("file:///dev/null"), "file:///dev/null" },
            { "file:///dev/null", room("file:///…/null"), "file:///…/null" },
            { office, room("ipp://printserver.example.com/…/floor-3/office"),
                "ipp://printserver.example.com/…/floor-3/office" },
            { office, room("ipp://printserver.example.com/…/office"), "ipp://printserver.example.com/…/office" },
            // No room for the whole host: some of it goes, the scheme and the
            // last segment stay.
            { office, room("ipp://print…com/…/office"), QString() },
        };
        for (const Case& c : cases) {
            const QString shown = MiddleElidedLabel::elidedURI(c.uri, metrics, c.width);
            if (c.shown.isEmpty())
                QVERIFY2(shown.startsWith("ipp://p") && shown.endsWith("…/office"), qPrintable(shown));
            else
                QCOMPARE(shown, c.shown);
            QVERIFY(room(shown) <= c.width);
        }
        PrinterHeaderView header;
        header.setContent(group({ text("device-uri", "file:///dev/null") }), std::nullopt, std::nullopt);
        auto* uri = header.findChild<MiddleElidedLabel*>("header.deviceURI");
        QVERIFY(uri->minimumSizeHint().width() >= QFontMetrics(uri->font()).horizontalAdvance("file:///…/null"));
    }

    // A backend may repeat its device URI, password and all, in the state
    // message or a reason: the header, the queue list and the jobs table
    // show it masked.
    void secretsInTextsFromCupsdAreMasked()
    {
        const std::string said = "Connecting to ipp://alice:open-sesame@printhost/ipp/print";
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            auto& cupsd = PrivateCupsd::shared();
            cupsd.addQueue("Secretive");
            cupsd.mustRun(DudiVed::CupsTools::cupsdisablePath, { "-r", said, "Secretive" });
        }
        // The other tests know the queues of their own.
        const auto remove = qScopeGuard([] {
            GuiThreadGuard::TestCodeMayBlock cleanup;
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", "Secretive" });
        });
        const QString masked = QString::fromStdString(DudiVed::SecretMasking::maskedText(said));
        QVERIFY(!masked.contains("open-sesame") && masked.contains("alice:"));
        Pane pane("Secretive");
        QVERIFY(pane.waitLoaded());
        auto* message = pane.view->header()->findChild<LineClampedLabel*>("header.message");
        QCOMPARE(message->fullText(), masked);
        QVERIFY(!message->toolTip().contains("open-sesame"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(message);
        QVERIFY(accessible && !accessible->text(QAccessible::Name).contains("open-sesame"));
        const auto row = std::find_if(pane.store.printers().begin(), pane.store.printers().end(),
            [](const PrinterSummary& printer) { return printer.name == "Secretive"; });
        QVERIFY(row != pane.store.printers().end());
        QCOMPARE(row->stateMessage.value_or(QString()), masked);

        const std::string reason = "ipp://bob:pw1234@printhost/";
        PrinterHeaderView header;
        header.setContent(group({ keywords("printer-state-reasons", { "connecting-to-device", reason }) }),
            std::nullopt, std::nullopt);
        QCOMPARE(header.findChild<LineClampedLabel*>("header.reasons")->fullText(),
            "connecting-to-device, " + QString::fromStdString(DudiVed::SecretMasking::maskedURI(reason)));
        DudiVed::JobSummary job;
        job.reasons = { reason };
        QVERIFY(!reasonsText(job).contains("pw1234"));
        QVERIFY(PrinterSummary(group({ text("printer-name", "Q"), keywords("printer-state-reasons", { reason }) }))
                    .stateSummary()
                    .contains("bob:••••••@printhost"));
    }

    // A description or location with a URI that carries a password, and a
    // device URI with user-info (cupsd keeps that to itself, another server
    // need not): the header's rows, their tool tips and names read out, the
    // list's row, its search and Copy Device URI show each password masked.
    void uriPasswordsInTheQueuesOwnTextsAreMasked()
    {
        const IPPGroup printer = group(
            { text("printer-name", "Copier"), text("printer-info", "Copier ipp://bob:pw-info@copier.example/ipp"),
                text("printer-location", "smb://WG;carol:pw-place@srv/q"),
                IPPAttribute::string("device-uri", IPPTag::uri, { "ipp://dave:pw-device@copier.example/ipp" }) });
        const QStringList secrets { "pw-info", "pw-place", "pw-device" };
        const auto leaks = [&](const QString& shown) {
            return std::any_of(secrets.begin(), secrets.end(), [&](const QString& s) { return shown.contains(s); });
        };
        PrinterHeaderView header;
        header.setContent(printer, std::nullopt, std::nullopt);
        header.resize(700, header.height());
        header.show();
        for (const char* name : { "header.description", "header.location", "header.deviceURI" }) {
            auto* label = header.findChild<QLabel*>(name);
            QVERIFY(label);
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
            const QString shown
                = label->text() + " | " + label->toolTip() + " | " + (read ? read->text(QAccessible::Name) : QString());
            QVERIFY2(!leaks(shown) && shown.contains("••••"), qPrintable(QString(name) + ": " + shown));
        }
        QCOMPARE(header.findChild<MiddleElidedLabel*>("header.deviceURI")->fullText(),
            QString("ipp://dave:•••••••••@copier.example/ipp"));

        const PrinterSummary row(printer);
        QCOMPARE(row.info, std::optional<QString>("Copier ipp://bob:•••••••@copier.example/ipp"));
        QCOMPARE(row.location, std::optional<QString>("smb://WG;carol:••••••••@srv/q"));
        for (const QString& secret : secrets)
            QVERIFY(!PrinterFilterModel::matches(row, secret));
        QVERIFY(PrinterFilterModel::matches(row, "dave"));

        PrinterStore store;
        QueueCommands commands(store, {});
        commands.followSelection(row);
        QVERIFY(commands.copyDeviceURI()->isEnabled());
        commands.copyDeviceURI()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), *row.deviceURI);
        QVERIFY(!leaks(QGuiApplication::clipboard()->text()));
    }

    // Browsers name a job after the page's address, credentials included:
    // the jobs table's cell, its tool tip, what it reads out and the copied
    // rows show the title with its password masked, the rest of it as is.
    void jobTitlesShowTheirPasswordsMasked()
    {
        const std::string title = "print ipp://carol:jobname-secret@host/x";
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            auto& cupsd = PrivateCupsd::shared();
            cupsd.addQueue("Titled");
            cupsd.pause("Titled");
        }
        const auto remove = qScopeGuard([] {
            GuiThreadGuard::TestCodeMayBlock cleanup;
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", "Titled" });
        });
        const int id = submit("Titled", title);
        Pane pane("Titled");
        QVERIFY(pane.waitLoaded());
        QTRY_COMPARE(pane.row(id), 0);
        const QString masked = QString::fromStdString(DudiVed::SecretMasking::maskedText(title));
        QVERIFY(masked.startsWith("print ipp://carol:") && !masked.contains("jobname-secret"));

        const QModelIndex cell = pane.jobs()->tableModel()->index(0, static_cast<int>(JobColumn::name));
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), masked);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), masked);
        pane.table()->setFocus();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(pane.table());
        QVERIFY(table && table->tableInterface());
        QAccessibleInterface* shown = table->tableInterface()->cellAt(0, static_cast<int>(JobColumn::name));
        QVERIFY(shown);
        QCOMPARE(shown->text(QAccessible::Name), masked);

        pane.select({ id });
        QTest::keyClick(pane.table(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.split('\n').value(1).split('\t').value(1), masked);
        QVERIFY(!copied.contains("jobname-secret"));
    }

    // The header lays out no more of a long text than its rows show, so its
    // work does not grow with the text: 32,000 characters take what 1,000
    // do (before it was made wide enough to show, too). Its time is measured
    // by the header benchmark.
    void longTextsCostNoMoreThanShortOnes()
    {
        const auto printer = [](std::size_t length) {
            std::string words;
            while (words.size() < length)
                words += "lorem ipsum dolor sit amet ";
            words.resize(length);
            return group({ text("printer-info", words), text("printer-state-message", std::string(length, 'x')),
                text("printer-location", words), keywords("printer-state-reasons", { words }) });
        };
        const auto work = [](const IPPGroup& shown) {
            const qint64 before = LineClampedLabel::charactersMeasured();
            PrinterHeaderView header;
            header.setContent(shown, std::nullopt, std::nullopt);
            header.resize(700, header.height());
            header.show();
            header.layout()->activate();
            QCoreApplication::sendPostedEvents();
            return LineClampedLabel::charactersMeasured() - before;
        };
        const qint64 shortWork = work(printer(1000));
        const qint64 longWork = work(printer(32000));
        QVERIFY2(shortWork > 0 && longWork <= 2 * shortWork,
            qPrintable(QString("characters measured for 1,000: %1, for 32,000: %2").arg(shortWork).arg(longWork)));
    }

    // The label remembers its lines per width; a new text or font at the
    // same width is laid out anew.
    void wrappedLabelFollowsTextAndFont()
    {
        QWidget window;
        auto* label = new LineClampedLabel(0, &window);
        label->setGeometry(0, 0, 120, 200);
        window.show();
        const int lineHeight = label->fontMetrics().lineSpacing();
        label->setFullText("short");
        const int oneLine = label->heightForWidth(120);
        QCOMPARE(label->text(), QString("short"));
        label->setFullText("a much longer text that cannot fit one line of a narrow label");
        QVERIFY(label->heightForWidth(120) >= oneLine + 2 * lineHeight);
        QVERIFY(label->text().contains('\n'));
        const int small = label->heightForWidth(120);
        const auto smallBreaks = label->text().count('\n');
        QFont large = label->font();
        large.setPointSizeF(large.pointSizeF() * 2);
        label->setFont(large);
        // More lines, not only taller ones.
        QVERIFY(label->text().count('\n') > smallBreaks);
        QVERIFY(label->heightForWidth(120) > small);
        label->setFullText("short");
        QCOMPARE(label->text(), QString("short"));
        QVERIFY(label->heightForWidth(120) < small);
    }

    void unreadableQueueShowsTheFailure()
    {
        Pane pane("Nowhere");
        QVERIFY(pane.waitLoaded());
        auto* failure = pane.view->failureView();
        QVERIFY(failure->isVisible());
        QVERIFY(pane.view->header()->isHidden());
        QCOMPARE(failure->title(), QString("Can’t Load Nowhere"));
        QCOMPARE(failure->description(), *pane.model->loadError());
        QCOMPARE(failure->symbol(), QString("exclamationmark.triangle"));
        QVERIFY(failure->height() <= 220);
        QVERIFY(pane.jobs()->isVisible());
        // The layout settles in turns of the event loop.
        QTRY_VERIFY(failure->geometry().bottom() < pane.jobs()->geometry().top());
        QVERIFY(grabInto(pane.view.get(), "detail-failure"));

        // A name of 127 bytes wraps inside the failure view; the pane does
        // not ask for more width than a window has.
        const QString longName = "Nowhere_" + QString(119, 'n');
        Pane far(longName);
        QVERIFY(far.waitLoaded());
        QCOMPARE(far.view->failureView()->title(), "Can’t Load " + longName);
        QVERIFY2(far.view->minimumSizeHint().width() <= 700,
            qPrintable(QString::number(far.view->minimumSizeHint().width())));
        QVERIFY(far.view->failureView()->height() <= 220);
        QVERIFY(grabInto(far.view.get(), "detail-failure-long"));
    }

    void revisionReloadsAndAFailedReloadKeepsTheHeader()
    {
        Pane pane("Spare");
        QVERIFY(pane.waitLoaded());
        QCOMPARE(labelText(pane.view->header(), "header.state"), QString("Idle"));
        QSignalSpy printer(pane.model.get(), &PrinterDetailModel::printerChanged);

        // Switching tabs loads nothing.
        pane.view->setTab(DetailTab::options);
        pane.view->setTab(DetailTab::jobs);
        settle();
        QCOMPARE(printer.count(), 0);

        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause("Spare");
        }
        pane.store.incrementRevision();
        QTRY_COMPARE(labelText(pane.view->header(), "header.state"), QString("Stopped"));
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::cupsenablePath, { "Spare" });
        }

        PrivateCupsd::shared().stop();
        pane.store.incrementRevision();
        QTRY_VERIFY(pane.model->loadError());
        PrivateCupsd::shared().start();
        QVERIFY(pane.view->header()->isVisible());
        QVERIFY(pane.view->failureView()->isHidden());
        QCOMPARE(labelText(pane.view->header(), "header.state"), QString("Stopped"));
    }

    void filterAndEmptyState()
    {
        const int active = submit("Lab", "active one");
        const int done = submit("Lab", "done one");
        cancelUnlessEnded(done);
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(active) >= 0);
        QVERIFY(pane.row(done) < 0);
        auto* empty = pane.jobs()->findChild<UnavailableView*>("jobs.empty");
        QVERIFY(empty->isHidden());

        auto* completed = pane.jobs()->findChild<QToolButton*>("jobs.filter.completed");
        QTest::mouseClick(completed, Qt::LeftButton);
        QCOMPARE(pane.model->jobFilter(), JobFilter::completed);
        QTRY_VERIFY(pane.row(done) >= 0);
        QVERIFY(pane.row(active) < 0);
        QVERIFY(completed->isChecked());
        QVERIFY(!pane.jobs()->findChild<QToolButton*>("jobs.filter.active")->isChecked());

        // Titles of the empty state per filter.
        Pane spare("Spare");
        QVERIFY(spare.waitLoaded());
        empty = spare.jobs()->findChild<UnavailableView*>("jobs.empty");
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->title(), QString("No Active Jobs"));
        QCOMPARE(empty->symbol(), QString("doc.text.magnifyingglass"));
        QCOMPARE(empty->description(), QString());
        spare.model->setJobFilter(JobFilter::completed);
        QCOMPARE(empty->title(), QString("No Completed Jobs"));
        spare.model->setJobFilter(JobFilter::all);
        QCOMPARE(empty->title(), QString("No Jobs"));
        QVERIFY(grabInto(spare.view.get(), "detail-empty"));
    }

    void cellsAndSorting()
    {
        const int pending = submit("Lab", "b pending");
        const int held = submit("Lab", "a held");
        hold(held);
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(pending) >= 0 && pane.row(held) >= 0);
        auto* rows = pane.jobs()->tableModel();
        const auto cell = [&](int id, JobColumn column) {
            return rows->data(rows->index(pane.row(id), static_cast<int>(column))).toString();
        };
        QCOMPARE(cell(held, JobColumn::state), QString("Held"));
        QCOMPARE(cell(pending, JobColumn::state), QString("Pending"));
        QCOMPARE(cell(held, JobColumn::name), QString("a held"));
        QCOMPARE(cell(held, JobColumn::reasons), reasonsText(rows->job(pane.row(held))));
        QCOMPARE(rows->data(rows->index(0, static_cast<int>(JobColumn::reasons)), Qt::FontRole).value<QFont>().family(),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        // Newest first.
        QVERIFY(pane.row(held) < pane.row(pending));

        // Clicking the State header sorts by state number, ascending first.
        auto* header = pane.table()->horizontalHeader();
        const auto click = [&](JobColumn column) {
            const int logical = static_cast<int>(column);
            const QPoint point(
                header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
        };
        click(JobColumn::state);
        QCOMPARE(pane.model->sortOrder().front().column, JobColumn::state);
        QCOMPARE(pane.model->sortOrder().back(), (JobSortKey { JobColumn::id, Qt::DescendingOrder }));
        // Ascending first: pending (3) before held (4).
        QCOMPARE(pane.model->sortOrder().front().order, Qt::AscendingOrder);
        QVERIFY(pane.row(pending) < pane.row(held));
        click(JobColumn::state);
        QCOMPARE(pane.model->sortOrder().front().order, Qt::DescendingOrder);
        QVERIFY(pane.row(pending) > pane.row(held));
        click(JobColumn::name);
        QCOMPARE(pane.model->sortOrder().size(), std::size_t(3));
        QCOMPARE(pane.model->sortOrder().front().column, JobColumn::name);
        cancelUnlessEnded(pending);
        cancelUnlessEnded(held);
    }

    void cellTexts()
    {
        DudiVed::JobSummary job;
        job.id = 42;
        job.name = "Quarterly report.pdf";
        job.user = "ada";
        job.sizeK = 1536;
        job.state = 12;
        job.reasons = { "job-incoming", "job-hold-until-specified" };
        const std::vector<std::pair<JobColumn, QString>> bare {
            { JobColumn::id, "42" },
            { JobColumn::name, "Quarterly report.pdf" },
            { JobColumn::user, "ada" },
            { JobColumn::size, "1.5M" },
            { JobColumn::pages, "—" },
            { JobColumn::state, "State-12" },
            { JobColumn::reasons, "job-incoming, job-hold-until-specified" },
            { JobColumn::submitted, "—" },
        };
        for (const auto& [column, text] : bare)
            QCOMPARE(JobListing::cellText(job, column), text);
        job.pages = 3;
        job.state = 6;
        job.reasons.clear();
        job.submitted = std::chrono::sys_seconds(std::chrono::seconds(86400));
        QCOMPARE(JobListing::cellText(job, JobColumn::pages), QString("3"));
        QCOMPARE(JobListing::cellText(job, JobColumn::state), QString("Stopped"));
        QCOMPARE(JobListing::cellText(job, JobColumn::reasons), QString());
        QCOMPARE(JobListing::cellText(job, JobColumn::submitted),
            QString::fromStdString(DudiVed::Format::timestamp(*job.submitted)));
    }

    void columnLayoutIsSavedAndRestored()
    {
        {
            Pane pane("Spare", DetailTab::jobs, false);
            auto* header = pane.table()->horizontalHeader();
            QCOMPARE(header->count(), 8);
            QCOMPARE(header->sectionSize(static_cast<int>(JobColumn::name)), 220);
            QCOMPARE(header->sectionSize(static_cast<int>(JobColumn::submitted)), 150);
            QCOMPARE(header->sectionResizeMode(static_cast<int>(JobColumn::submitted)), QHeaderView::Fixed);

            // Hide through the header menu.
            std::unique_ptr<QMenu> menu(pane.jobs()->columnMenu(nullptr));
            QCOMPARE(menu->actions().size(), 8);
            entry(menu.get(), "jobs.column.user")->trigger();
            QVERIFY(header->isSectionHidden(static_cast<int>(JobColumn::user)));
            // Move Reasons to the front, widen Name past its maximum.
            header->moveSection(header->visualIndex(static_cast<int>(JobColumn::reasons)), 0);
            header->resizeSection(static_cast<int>(JobColumn::name), 1000);
            QCOMPARE(header->sectionSize(static_cast<int>(JobColumn::name)), 360);
            header->resizeSection(static_cast<int>(JobColumn::size), 10);
            QCOMPARE(header->sectionSize(static_cast<int>(JobColumn::size)), 50);
        }
        SettingsWriter::flush();
        const auto saved = QJsonDocument::fromJson(QSettings().value(JobsView::layoutKey).toString().toUtf8());
        const QJsonArray columns = saved.object().value("columns").toArray();
        QCOMPARE(columns.size(), 8);
        QCOMPARE(columns.at(0).toObject().value("id").toString(), QString("reasons"));
        QCOMPARE(columns.at(1).toObject().value("id").toString(), QString("id"));
        for (const auto& value : columns) {
            const auto object = value.toObject();
            if (object.value("id") == "user") QCOMPARE(object.value("visible").toBool(), false);
            if (object.value("id") == "name") QCOMPARE(object.value("width").toInt(), 360);
        }

        // Another queue's table starts from the saved layout.
        Pane other("Laser", DetailTab::jobs, false);
        auto* header = other.table()->horizontalHeader();
        QVERIFY(header->isSectionHidden(static_cast<int>(JobColumn::user)));
        QCOMPARE(header->logicalIndex(0), static_cast<int>(JobColumn::reasons));
        QCOMPARE(header->sectionSize(static_cast<int>(JobColumn::name)), 360);
        QCOMPARE(header->sectionSize(static_cast<int>(JobColumn::size)), 50);
        other.jobs()->setColumnHidden(JobColumn::user, false);
        QVERIFY(!header->isSectionHidden(static_cast<int>(JobColumn::user)));
        QVERIFY(header->sectionSize(static_cast<int>(JobColumn::user)) >= 60);

        // The last shown column cannot be hidden.
        for (auto column : allJobColumns)
            other.jobs()->setColumnHidden(column, true);
        QCOMPARE(header->hiddenSectionCount(), 7);
        std::unique_ptr<QMenu> menu(other.jobs()->columnMenu(nullptr));
        int enabled = 0;
        for (auto* action : menu->actions())
            enabled += action->isEnabled() ? 1 : 0;
        QCOMPARE(enabled, 7);
    }

    void damagedLayoutsAreIgnored()
    {
        const std::vector<QString> layouts {
            "not json",
            R"({"columns":"nope"})",
            R"({"columns":[{"id":"bogus","visible":false},{"id":"name","width":-5},{"id":"name","visible":false}]})",
            R"({"columns":[{"id":"id","visible":false},{"id":"name","visible":false},{"id":"user","visible":false},{"id":"size","visible":false},{"id":"pages","visible":false},{"id":"state","visible":false},{"id":"reasons","visible":false},{"id":"submitted","visible":false}]})",
        };
        for (const auto& layout : layouts) {
            SettingsWriter::forget();
            QSettings().setValue(JobsView::layoutKey, layout);
            Pane pane("Spare", DetailTab::jobs, false);
            auto* header = pane.table()->horizontalHeader();
            QVERIFY2(header->hiddenSectionCount() < 8, qPrintable(layout));
            const int name = static_cast<int>(JobColumn::name);
            if (!header->isSectionHidden(name)) QCOMPARE(header->sectionSize(name), layout.contains("-5") ? 120 : 220);
            QVERIFY(!header->isSectionHidden(static_cast<int>(JobColumn::id)));
        }
    }

    void selectionIsBoundBothWays()
    {
        const int a = submit("Lab");
        const int b = submit("Lab");
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(a) >= 0 && pane.row(b) >= 0);
        QTest::mouseClick(pane.table()->viewport(), Qt::LeftButton, {}, pane.rowPoint(a));
        QCOMPARE(pane.model->selection(), std::set<int> { a });
        QTest::mouseClick(pane.table()->viewport(), Qt::LeftButton, Qt::ControlModifier, pane.rowPoint(b));
        QCOMPARE(pane.model->selection(), (std::set<int> { a, b }));
        pane.select({ b });
        const auto rows = pane.table()->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().row(), pane.row(b));
        // A re-sort keeps the selected job selected.
        pane.model->setSortOrder({ { JobColumn::id, Qt::AscendingOrder } });
        QCOMPARE(pane.table()->selectionModel()->selectedRows().front().row(), pane.row(b));
        QCOMPARE(pane.model->selection(), std::set<int> { b });
        cancelUnlessEnded(a);
        cancelUnlessEnded(b);
    }

    void barActionsFollowTheSelection()
    {
        const int pending = submit("Lab");
        const int held = submit("Lab");
        hold(held);
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(pending) >= 0 && pane.row(held) >= 0);
        auto* jobs = pane.jobs();
        const auto enabled = [&](const char* name) { return jobs->findChild<QToolButton*>(name)->isEnabled(); };
        QVERIFY(
            !enabled("jobs.cancel") && !enabled("jobs.hold") && !enabled("jobs.release") && !enabled("jobs.moveTo"));
        pane.select({ held });
        QVERIFY(enabled("jobs.cancel") && !enabled("jobs.hold") && enabled("jobs.release") && enabled("jobs.moveTo"));
        pane.select({ pending, held });
        QVERIFY(enabled("jobs.cancel") && !enabled("jobs.hold") && !enabled("jobs.release") && enabled("jobs.moveTo"));
        QCOMPARE(jobs->findChild<QToolButton*>("jobs.hold")->toolTip(), QString("Hold the selected jobs (lp -H hold)"));
        QCOMPARE(
            jobs->findChild<QToolButton*>("jobs.moveTo")->property("symbol").toString(), QString("arrow.right.circle"));
        QCOMPARE(jobs->otherQueues(), (QStringList { "Broken", "Laser", "Spare" }));
        auto* moveMenu = jobs->findChild<QMenu*>("jobs.moveToMenu");
        // Opening the menu lists the destinations.
        emit moveMenu->aboutToShow();
        QStringList destinations;
        for (auto* action : moveMenu->actions())
            destinations << action->text();
        QCOMPARE(destinations, (QStringList { "Broken", "Laser", "Spare" }));

        // Release from the bar; while it runs every action is off and the
        // spinner turns.
        pane.select({ held });
        QTest::mouseClick(jobs->findChild<QToolButton*>("jobs.release"), Qt::LeftButton);
        QVERIFY(pane.model->isWorking());
        QVERIFY(jobs->findChild<QWidget*>("jobs.progress")->isVisible());
        QVERIFY(!enabled("jobs.cancel") && !enabled("jobs.release") && !enabled("jobs.moveTo"));
        std::unique_ptr<QMenu> busy(jobs->jobMenu({ held }, nullptr));
        QVERIFY(!entry(busy.get(), "jobs.menu.cancel")->isEnabled());
        QVERIFY(!entry(busy.get(), "jobs.menu.moveTo")->isEnabled());
        QVERIFY(entry(busy.get(), "jobs.menu.copy")->isEnabled());
        QVERIFY(grabInto(pane.view.get(), "detail-working"));
        QTRY_VERIFY(!pane.model->isWorking());
        QVERIFY(jobs->findChild<QWidget*>("jobs.progress")->isHidden());
        QVERIFY2(pane.store.statusLine().startsWith(QString("Released job %1 in ").arg(held)),
            qPrintable(pane.store.statusLine()));
        cancelUnlessEnded(pending);
        cancelUnlessEnded(held);
    }

    void moveNeedsAnotherQueue()
    {
        const int job = submit("Lab");
        // A store that has listed no queue offers no destination.
        Pane pane("Lab", DetailTab::jobs, false);
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(job) >= 0);
        pane.select({ job });
        QVERIFY(pane.jobs()->otherQueues().isEmpty());
        QVERIFY(pane.jobs()->findChild<QToolButton*>("jobs.cancel")->isEnabled());
        QVERIFY(!pane.jobs()->findChild<QToolButton*>("jobs.moveTo")->isEnabled());
        std::unique_ptr<QMenu> menu(pane.jobs()->jobMenu({ job }, nullptr));
        QVERIFY(!entry(menu.get(), "jobs.menu.moveTo")->isEnabled());
        cancelUnlessEnded(job);
    }

    void moveDestinationsAreShownAsWritten()
    {
        // "&" is allowed in a queue name; the entry must show it, not turn it
        // into a keyboard mnemonic.
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueue("R&D");
        }
        const int job = submit("Lab");
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(job) >= 0);
        pane.select({ job });
        std::unique_ptr<QMenu> menu(pane.jobs()->jobMenu({ job }, nullptr));
        auto* move = entry(menu.get(), "jobs.menu.moveTo")->menu();
        QStringList shown;
        for (auto* action : move->actions())
            shown << Mnemonics::shown(action->text());
        QVERIFY2(shown.contains("R&D"), qPrintable(shown.join(" | ")));
        entry(move, "jobs.moveTo.R&D")->trigger();
        QTRY_VERIFY(!pane.model->isWorking());
        QVERIFY2(pane.store.statusLine().startsWith(QString("Moved to R&D: job %1 in ").arg(job)),
            qPrintable(pane.store.statusLine()));
        GuiThreadGuard::TestCodeMayBlock cleanup;
        PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", "R&D" });
    }

    void contextMenuActsOnTheRightJobs()
    {
        const int a = submit("Lab");
        const int b = submit("Lab");
        const int c = submit("Lab");
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(a) >= 0 && pane.row(b) >= 0 && pane.row(c) >= 0);
        pane.select({ a, b });
        QCOMPARE(pane.jobs()->menuIDs(pane.rowPoint(a)), (std::set<int> { a, b }));
        QCOMPARE(pane.jobs()->menuIDs(pane.rowPoint(c)), std::set<int> { c });
        const QPoint below(20, pane.table()->viewport()->height() - 5);
        QCOMPARE(pane.jobs()->menuIDs(below), std::set<int>());

        // A right-click on an unselected row opens that row's menu and leaves
        // the selection alone.
        rightClick(pane.table()->viewport(), pane.rowPoint(c));
        QTRY_VERIFY(pane.jobs()->openMenu());
        QCOMPARE(pane.model->selection(), (std::set<int> { a, b }));
        QCOMPARE(pane.table()->selectionModel()->selectedRows().size(), 2);
        entry(pane.jobs()->openMenu(), "jobs.menu.copy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), pane.model->copyText({ c }));
        pane.jobs()->openMenu()->close();

        // A right-click on empty space: every entry is off, Copy included.
        emit pane.table()->customContextMenuRequested(below);
        QMenu* menu = pane.jobs()->openMenu();
        QVERIFY(menu);
        QVERIFY(menu->toolTipsVisible());
        QStringList titles;
        for (auto* action : menu->actions()) {
            titles << (action->isSeparator() ? QString("|") : action->text());
            if (!action->isSeparator()) QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        }
        QCOMPARE(titles, (QStringList { "Cancel", "Hold", "Release", "Move To", "|", "Copy" }));
        QCOMPARE(entry(menu, "jobs.menu.hold")->property("symbol").toString(), QString("pause.circle"));
        menu->close();

        // Copy from the menu of the selected rows.
        std::unique_ptr<QMenu> copyMenu(pane.jobs()->jobMenu({ a, b }, nullptr));
        entry(copyMenu.get(), "jobs.menu.copy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), pane.model->copyText({ a, b }));
        QCOMPARE(QGuiApplication::clipboard()->text().count('\n'), 2);

        // Cancel from the menu on a job that someone else cancelled
        // meanwhile: the failure is reported.
        cancelUnlessEnded(c);
        std::unique_ptr<QMenu> cancelMenu(pane.jobs()->jobMenu({ c }, nullptr));
        QVERIFY(entry(cancelMenu.get(), "jobs.menu.cancel")->isEnabled());
        entry(cancelMenu.get(), "jobs.menu.cancel")->trigger();
        QTRY_VERIFY(pane.store.failure());
        QTRY_VERIFY(!pane.model->isWorking());
        QCOMPARE(pane.store.failure()->title, QString("Cancel didn’t apply to 1 job"));
        QVERIFY(pane.store.failure()->message.endsWith(QString("\nIPP Cancel-Job %1").arg(c)));
        QVERIFY2(pane.store.statusLine().startsWith(QString("ERROR: 1 of 1 not applied — job %1: ").arg(c)),
            qPrintable(pane.store.statusLine()));

        // Move both selected jobs through the submenu.
        std::unique_ptr<QMenu> moveMenu(pane.jobs()->jobMenu({ a, b }, nullptr));
        auto* move = entry(moveMenu.get(), "jobs.menu.moveTo")->menu();
        QVERIFY(move);
        entry(move, "jobs.moveTo.Spare")->trigger();
        QTRY_VERIFY(!pane.model->isWorking());
        QVERIFY2(pane.store.statusLine().startsWith("Moved to Spare: 2 jobs in "), qPrintable(pane.store.statusLine()));
        QTRY_VERIFY(pane.row(a) < 0 && pane.row(b) < 0);
        cancelUnlessEnded(a);
        cancelUnlessEnded(b);
    }

    void copyCommand()
    {
        const int a = submit("Lab", "copy a");
        const int b = submit("Lab", "copy b");
        Pane pane("Lab");
        QVERIFY(pane.waitLoaded());
        QTRY_VERIFY(pane.row(a) >= 0 && pane.row(b) >= 0);
        pane.view->activateWindow();
        pane.table()->setFocus();
        QTRY_VERIFY(pane.table()->hasFocus());
        pane.select({});
        QGuiApplication::clipboard()->setText("stale");
        QTest::keySequence(pane.table(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), PrinterDetailModel::copyHeader());
        pane.select({ a, b });
        QTest::keySequence(pane.table(), QKeySequence::Copy);
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        QCOMPARE(lines.size(), 3);
        // The table's order: newest first.
        QVERIFY(lines.at(1).startsWith(QString::number(b) + "\tcopy b\t"));
        QVERIFY(lines.at(2).startsWith(QString::number(a) + "\tcopy a\t"));
        cancelUnlessEnded(a);
        cancelUnlessEnded(b);
    }

    void optionsTab()
    {
        Pane pane("Laser", DetailTab::options);
        QVERIFY(pane.waitLoaded());
        QVERIFY(pane.jobs()->isHidden());
        QPointer<OptionsView> first = pane.view->optionsView();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->model(), pane.options);
        QTRY_VERIFY(pane.options->state());
        QVERIFY(pane.view->header()->isVisible());
        QVERIFY(grabInto(pane.view.get(), "detail-options"));

        pane.view->setTab(DetailTab::jobs);
        QVERIFY(pane.jobs()->isVisible());
        QTRY_VERIFY(!first);
        pane.view->setTab(DetailTab::options);
        QVERIFY(pane.view->optionsView());
        QVERIFY(pane.view->optionsView()->isVisible());
        QCOMPARE(pane.view->tab(), DetailTab::options);
    }

    void paneDroppedWhileItsLoadRuns()
    {
        PrinterStore store;
        auto model = PrinterDetailModel::create("Laser", &store);
        QPointer<PrinterDetailModel> watch(model.get());
        {
            PrinterDetailView view(model, nullptr, &store, DetailTab::jobs);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        model.reset();
        // The load runs to its end and then lets the model go.
        QTRY_VERIFY(!watch);
        // Revisions after the pane went reach nothing.
        store.incrementRevision();
        settle();
    }
};

QTEST_MAIN(PrinterDetailViewTests)
#include "PrinterDetailViewTests.moc"
