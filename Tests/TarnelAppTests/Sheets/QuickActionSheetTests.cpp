// The quick-action sheet and its model against a private cupsd with fixture
// queues: loading, the planned changes with current values, runs with their
// per-key verdicts and status lines, user codes (hidden, shown, validated,
// cleared), unavailable actions, the server default with the lpoptions note,
// and a sheet closed while its run goes on.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/EnvironmentVariable.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Sheets/QuickActionModel.h"
#include "TarnelApp/Sheets/QuickActionSheet.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/Spinner.h"

#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Options/LpOptionsFile.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <QCoroTask>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;
using Phase = QuickActionModel::Phase;

namespace {

DudiVed::QuickAction action(const char* id) { return *DudiVed::QuickAction::named(id); }

QString verdictSymbol(QWidget* sheet, const QString& key)
{
    auto* icon = part<QWidget>(sheet, "quickSheet.verdict." + key);
    return icon ? icon->property("symbol").toString() : QStringLiteral("<missing>");
}

bool spinning(QWidget* sheet, const QString& key)
{
    auto* icon = part<QWidget>(sheet, "quickSheet.verdict." + key);
    return icon && icon->property("spinning").toBool();
}

// Whether the sheet shows the code nowhere in clear: not in its labels, not
// in the code field's text or accessible value, not in the command.
bool showsNoCode(QWidget* sheet, const QString& code)
{
    for (auto* label : sheet->findChildren<QLabel*>()) {
        if (label->isVisibleTo(sheet) && label->text().contains(code)) return false;
    }
    for (auto* text : sheet->findChildren<SelectableText*>()) {
        if (text->isVisibleTo(sheet) && text->text().contains(code)) return false;
    }
    auto* field = part<QLineEdit>(sheet, "quickSheet.code");
    if (!field || field->displayText().contains(code)) return false;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    return accessible && !accessible->text(QAccessible::Value).contains(code);
}

QString lpoptionsPath() { return QString::fromStdString(DudiVed::LpOptionsFile::userFileURL()); }

void writeLpOptions(const QByteArray& content)
{
    QDir().mkpath(QFileInfo(lpoptionsPath()).absolutePath());
    QFile file(lpoptionsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// Each test opens sheets through one SheetStage, whose window parents the sheets and whose store
// the models share, against the private cupsd that initTestCase fills with fixture queues; the
// tests run in declaration order and later ones rely on state that earlier ones leave on the
// server.
class QuickActionSheetTests : public QObject {
    Q_OBJECT

    // Pictures of the sheets, to be looked at after a run.

    SheetStage stage_;
    // Holds the edited PPD that the Secret queue is added with; as a member it lives as long as
    // the test object, past the setup that writes it.
    TestSupport::TemporaryDirectory ppds_;

    // Parents the sheet to the stage's window and opens it; the QPointer turns null once the
    // closed sheet is deleted, which is what close() and the tests wait for.
    QPointer<QuickActionSheet> present(const std::shared_ptr<QuickActionModel>& model)
    {
        return stage_.open(new QuickActionSheet(model, stage_.window.get()));
    }

    // A sheet for the action on the queue, loaded.
    QPointer<QuickActionSheet> presentLoaded(const char* id, const QString& queue)
    {
        // The wait ends as soon as the phase leaves loading, whether it turned ready or finished;
        // after cupsTimeout it only warns, so the caller's own phase check is what reports a load
        // that never ended.
        auto sheet = present(QuickActionModel::create(action(id), queue, *stage_.store));
        if (!QTest::qWaitFor([&] { return sheet->model()->phase() != Phase::loading(); }, cupsTimeout)) {
            qWarning("load did not end");
        }
        return sheet;
    }

    // Clicks Apply and waits until the run and the store's refresh after it are both over, so the
    // caller can read verdicts, read-back values and the status line at once.
    void apply(QuickActionSheet* sheet)
    {
        // Apply may still be disabled while the model settles its plan, so the click waits for it
        // to be enabled.
        QTRY_VERIFY(part<QPushButton>(sheet, "quickSheet.apply")->isEnabled());
        QTest::mouseClick(part<QPushButton>(sheet, "quickSheet.apply"), Qt::LeftButton);
        // Right after the click the run is either going on or already over; both are accepted, so
        // a run that fails at once does not break the helper.
        QVERIFY(sheet->model()->phase() == Phase::running() || sheet->model()->phase().isFinished());
        // QTRY and QVERIFY return from this helper only, so a timeout here ends apply() and the
        // calling test goes on to its own checks.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model()->phase().isFinished(), cupsTimeout);
        // The store's refresh at the end keeps the run's line.
        QTRY_VERIFY_WITH_TIMEOUT(!stage_.store->isRefreshing(), cupsTimeout);
    }

    // Rejecting is what Cancel and Escape do; the sheet is deleted after it closes, so the wait is
    // for the QPointer to clear, and a sheet that is already gone is not touched.
    void close(QPointer<QuickActionSheet>& sheet)
    {
        if (sheet) sheet->reject();
        QTRY_VERIFY(!sheet);
    }

private slots:
    void initTestCase()
    {
        // The guard counts blocking work done on the GUI thread; each block where the test itself
        // must block opens a TestCodeMayBlock scope, so only the model's own work can raise the
        // count.
        GuiThreadGuard::install();
        GuiThreadGuard::TestCodeMayBlock setup;
        auto& cupsd = PrivateCupsd::shared();
        cupsd.addQueueWithPPD("Generic", "quick-generic.ppd");
        // A queue that keeps a sides default of its own, which jobs sent over
        // IPP get.
        cupsd.addQueueWithPPD("Stored", "quick-generic.ppd");
        // This gives the Stored queue a sides default of its own, which is why the duplex row for
        // that queue also plans sides-default.
        cupsd.mustRun(DudiVed::CupsTools::lpadminPath, { "-p", "Stored", "-o", "sides-default=one-sided" });
        cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
        cupsd.addQueueWithPPD("Shortfall", "quick-ricoh.ppd");
        cupsd.addQueueWithPPD("Xerox", "quick-xerox.ppd");
        cupsd.addQueueWithPPD("Plain", "quick-plain.ppd");
        cupsd.addQueueWithPPD("Canon", "quick-canon.ppd");
        // The Bidi queue's PPD puts a direction override into the driver's name, for
        // theDriverNameIsShownAsAName.
        cupsd.addQueueWithPPD("Bidi", "bidi-texts.ppd");
        // A Xerox PPD whose user ID is a password.
        std::ifstream xerox(TestSupport::supportFile("PPDs/quick-xerox.ppd"));
        // Reads the whole fixture PPD into one string through stream iterators.
        std::string ppd((std::istreambuf_iterator<char>(xerox)), std::istreambuf_iterator<char>());
        const std::string plain = "UserID/User ID: 1 string";
        // Stops the setup before the edit when the fixture lacks the line, since
        // std::string::replace at npos would throw out_of_range.
        QVERIFY(ppd.find(plain) != std::string::npos);
        // Only the first occurrence is replaced; the edited text is written into ppds_ and the
        // Secret queue is added from that file with -P.
        ppd.replace(ppd.find(plain), plain.size(), "UserID/User ID: 1 password");
        cupsd.addQueue("Secret", { "-P", ppds_.write("secret.ppd", ppd) });
        // The stage starts only after every fixture queue exists on the server.
        QVERIFY(stage_.start());
    }

    void cleanupTestCase()
    {
        // Every cupsd request and lpadmin run of the model ran on a worker.
        QCOMPARE(GuiThreadGuard::violations.load(), 0);
        stage_.stop();
    }

    // The driver's name comes from its PPD: a direction override in it is
    // shown escaped, so that it cannot reorder the line.
    void theDriverNameIsShownAsAName()
    {
        // Loaded, the sheet must show the name with its override made visible: reorders() must
        // find nothing that reorders the line, the name's letters must appear in the order stored,
        // and the line must end with the profile text.
        auto sheet = presentLoaded("duplex", "Bidi");
        QCOMPARE(sheet->model()->phase(), Phase::ready());
        const QString line = part<SelectableText>(sheet, "quickSheet.driverLine")->text();
        QVERIFY2(!reorders(line) && line.contains("resaL")
                && line.endsWith("driver profile: Generic (standard PPD "
                                 "keywords, IPP Everywhere)"),
            qPrintable(line));
        // grabInto saves a picture of the sheet under the given name, and the check fails when the
        // picture cannot be taken.
        QVERIFY(grabInto(sheet, "quick-action-sheet-bidi"));
        close(sheet);
    }

    void loadsPlansAndAppliesAnAction()
    {
        // A model starts in the loading phase and loads nothing until its sheet is shown.
        auto model = QuickActionModel::create(action("color"), "Generic", *stage_.store);
        QCOMPARE(model->phase(), Phase::loading());
        // While loading: title, queue line, spinner; nothing to apply yet.
        // The load starts when the sheet shows, so the sheet is looked at
        // before it opens, however fast the load ends afterwards.
        auto* unopened = new QuickActionSheet(model, stage_.window.get());
        // The header texts come from the action and the queue, so they are there before any load:
        // the title, the action's symbol and the queue line.
        QCOMPARE(labelText(unopened, "quickSheet.title"), QString("Always Print in Color"));
        QCOMPARE(part<QLabel>(unopened, "quickSheet.symbol")->property("symbol").toString(), QString("paintpalette"));
        QCOMPARE(part<SelectableText>(unopened, "quickSheet.queueLine")->text(),
            QString("Generic · saved as the queue default for every user on this computer"));
        // The driver line, the command and an enabled Apply all need the loaded plan, so the
        // unopened sheet shows none of them.
        QVERIFY(!part<SelectableText>(unopened, "quickSheet.driverLine")->isVisibleTo(unopened));
        QVERIFY(part<Spinner>(unopened, "quickSheet.loading")->isVisibleTo(unopened));
        QVERIFY(!part<QPushButton>(unopened, "quickSheet.apply")->isEnabled());
        QVERIFY(!part<SelectableText>(unopened, "quickSheet.command")->isVisibleTo(unopened));
        // Opening the sheet is what starts the load.
        auto sheet = stage_.open(unopened);
        QVERIFY(part<QPushButton>(sheet, "quickSheet.cancel")->isEnabled());
        // Done appears only once the phase is finished.
        QVERIFY(!part<QPushButton>(sheet, "quickSheet.done")->isVisible());
        QVERIFY(grabInto(sheet, "quick-action-sheet-loading"));

        // The load reads the queue's PPD and current values from the private cupsd.
        QTRY_VERIFY_WITH_TIMEOUT(model->phase() == Phase::ready(), cupsTimeout);
        QVERIFY(!part<Spinner>(sheet, "quickSheet.loading")->isVisible());
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.driverLine")->text(),
            QString("Generic PostScript Printer · driver profile: Generic (standard PPD keywords, IPP Everywhere)"));
        // Each planned change is a grid row named by its key: the key, the value the queue holds
        // now and the value the run will set.
        QCOMPARE(labelText(sheet, "quickSheet.key.ColorModel"), QString("ColorModel"));
        QCOMPARE(labelText(sheet, "quickSheet.current.ColorModel"), QString("Gray"));
        QCOMPARE(labelText(sheet, "quickSheet.new.ColorModel"), QString("RGB"));
        // Jobs get the IPP colour mode: it changes with the PPD's ColorModel.
        QCOMPARE(labelText(sheet, "quickSheet.current.print-color-mode-default"), QString("monochrome"));
        QCOMPARE(labelText(sheet, "quickSheet.new.print-color-mode-default"), QString("color"));
        // Before a run each verdict symbol is empty and nothing spins.
        QCOMPARE(verdictSymbol(sheet, "ColorModel"), QString());
        QVERIFY(!spinning(sheet, "ColorModel"));
        // Without a verdict the icon keeps a 14 x 14 space for its column.
        QCOMPARE(part<QWidget>(sheet, "quickSheet.verdict.ColorModel")->size(), QSize(14, 14));
        // Every text of the grid can be selected, the headings too.
        QStringList headings;
        // Labels without text, such as empty cells, are skipped; every label with text must be
        // selectable by mouse and is collected as a heading candidate.
        for (auto* label : part<QWidget>(sheet, "quickSheet.changeGrid")->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            QVERIFY2(label->textInteractionFlags() & Qt::TextSelectableByMouse, qUtf8Printable(label->text()));
            headings << label->text();
        }
        QVERIFY(headings.contains("Setting") && headings.contains("Current") && headings.contains("New"));
        // The command lists the queue once and then one -o key=value per planned row, in the
        // grid's order.
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(),
            QString("/usr/sbin/lpadmin -p Generic -o ColorModel=RGB -o print-color-mode-default=color"));
        auto* applyButton = part<QPushButton>(sheet, "quickSheet.apply");
        QVERIFY(applyButton->isEnabled());
        // Apply is the default button, so Return in the loaded sheet starts the run.
        QVERIFY(applyButton->isDefault());
        QVERIFY(!part<QWidget>(sheet, "quickSheet.unavailable")->isVisible());
        QVERIFY(!part<SelectableText>(sheet, "quickSheet.resultMessage")->isVisible());
        QVERIFY(grabInto(sheet, "quick-action-sheet"));

        // The revision taken before the run must have grown by exactly one afterwards: the store
        // refreshes once per run.
        const auto revision = stage_.store->revision();
        QTest::mouseClick(applyButton, Qt::LeftButton);
        // The click moves the phase to running before it returns; the run itself goes on off the
        // GUI thread.
        QCOMPARE(model->phase(), Phase::running());
        // While the run goes on, each row's verdict icon spins, Apply is disabled and Cancel stays
        // enabled, so the sheet can still be closed.
        QVERIFY(spinning(sheet, "ColorModel"));
        QVERIFY(!applyButton->isEnabled());
        QVERIFY(part<QPushButton>(sheet, "quickSheet.cancel")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(model->phase().isFinished(), cupsTimeout);
        // The run's status line is checked only after the store's refresh ends, which keeps that
        // line.
        QTRY_VERIFY_WITH_TIMEOUT(!stage_.store->isRefreshing(), cupsTimeout);

        // finished(true) means every planned key read back with its new value.
        QCOMPARE(model->phase(), Phase::finished(true));
        QCOMPARE(verdictSymbol(sheet, "ColorModel"), QString("checkmark.circle.fill"));
        QVERIFY(!spinning(sheet, "ColorModel"));
        // The current values are read again after the run.
        QCOMPARE(labelText(sheet, "quickSheet.current.ColorModel"), QString("RGB"));
        // A successful run shows no result message; Done replaces Apply and Cancel and becomes the
        // default button.
        QVERIFY(!part<SelectableText>(sheet, "quickSheet.resultMessage")->isVisible());
        QVERIFY(part<QPushButton>(sheet, "quickSheet.done")->isVisible());
        QVERIFY(part<QPushButton>(sheet, "quickSheet.done")->isDefault());
        QVERIFY(!part<QPushButton>(sheet, "quickSheet.cancel")->isVisible());
        QVERIFY(!applyButton->isVisible());
        // The line is the title, " on ", the queue and the run's time, in seconds or milliseconds
        // with digits and dots, for example 'Always Print in Color on Generic in 84 ms'.
        QVERIFY2(QRegularExpression("^Always Print in Color on Generic in [0-9.]+ m?s$")
                     .match(stage_.store->statusLine())
                     .hasMatch(),
            qUtf8Printable(stage_.store->statusLine()));
        QCOMPARE(stage_.store->revision(), revision + 1);
        QVERIFY(grabInto(sheet, "quick-action-sheet-done"));

        // Done is the default: Return closes the sheet.
        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY(!sheet);
    }

    void actionsWithoutInput_data()
    {
        // Each row names an action id, a queue, the title the sheet must show and the planned
        // changes as key=value in command order.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("duplex") << "duplex"
                                << "Generic"
                                << "Default to Duplex" << QStringList { "Duplex=DuplexNoTumble" };
        // The sides default that initTestCase gave this queue joins the plan as a second change,
        // next to the PPD's Duplex.
        QTest::newRow("duplex and the queue's own sides default")
            << "duplex"
            << "Stored"
            << "Default to Duplex" << QStringList { "Duplex=DuplexNoTumble", "sides-default=two-sided-long-edge" };
        QTest::newRow("simplex") << "simplex"
                                 << "Generic"
                                 << "Default to Single-Sided" << QStringList { "Duplex=None" };
        // On this queue the letter action also plans a paper policy, and the title says so.
        QTest::newRow("letter with fit") << "letter"
                                         << "Ricoh"
                                         << "Use Letter Paper, Fit to Nearest Size"
                                         << QStringList { "PageSize=Letter", "RIPaperPolicy=NearestSizeAdjust" };
        QTest::newRow("letter") << "letter"
                                << "Generic"
                                << "Use Letter Paper" << QStringList { "PageSize=Letter" };
        // On this queue black and white is one PPD choice plus the IPP colour mode.
        QTest::newRow("black & white") << "bw"
                                       << "Xerox"
                                       << "Always Print Black & White"
                                       << QStringList { "XROutputColor=PrintAsGrayscale",
                                              "print-color-mode-default=monochrome" };
        // The Plain queue's row plans only the IPP colour mode.
        QTest::newRow("IPP default") << "bw"
                                     << "Plain"
                                     << "Always Print Black & White"
                                     << QStringList { "print-color-mode-default=monochrome" };
    }

    void actionsWithoutInput()
    {
        QFETCH(QString, id);
        QFETCH(QString, queue);
        QFETCH(QString, title);
        QFETCH(QStringList, changes);
        // The id is turned into UTF-8 bytes for action(), which takes a C string.
        auto sheet = presentLoaded(id.toUtf8().constData(), queue);
        QCOMPARE(sheet->model()->phase(), Phase::ready());
        QCOMPARE(labelText(sheet, "quickSheet.title"), title);
        // None of these actions asks for input, so the code form stays hidden.
        QVERIFY(!part<QWidget>(sheet, "quickSheet.codeForm")->isVisible());
        // The expected command is built from the row: 'sides-default=two-sided-long-edge' gives
        // the key 'sides-default' (the text before the first '='), the New value
        // 'two-sided-long-edge' (everything after it) and one ' -o
        // sides-default=two-sided-long-edge'.
        QString command = "/usr/sbin/lpadmin -p " + queue;
        for (const auto& change : changes) {
            const QString key = change.section('=', 0, 0);
            QCOMPARE(labelText(sheet, "quickSheet.new." + key), change.section('=', 1));
            command += " -o " + change;
        }
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(), command);
        // After the run every row needs a check mark and a Current value equal to the value the
        // row set, which the read-back supplies.
        apply(sheet);
        QCOMPARE(sheet->model()->phase(), Phase::finished(true));
        for (const auto& change : changes) {
            const QString key = change.section('=', 0, 0);
            QCOMPARE(verdictSymbol(sheet, key), QString("checkmark.circle.fill"));
            QCOMPARE(labelText(sheet, "quickSheet.current." + key), change.section('=', 1));
        }
        // The status line starts with the title on the queue, followed by the run's time.
        QVERIFY(stage_.store->statusLine().startsWith(title + " on " + queue + " in "));
        close(sheet);
    }

    void unavailableActions()
    {
        // A known status line is reported first so the test can show that a failed run with
        // nothing to report leaves it in place.
        stage_.store->report("before");
        const auto revision = stage_.store->revision();

        // Without input: the warning replaces the grid; nothing to apply.
        auto duplex = presentLoaded("duplex", "Plain");
        // The Plain queue's PPD has no DuplexNoTumble, so the duplex action cannot be planned
        // there; a warning with a triangle symbol takes the place of the change grid.
        auto* warning = part<QWidget>(duplex, "quickSheet.unavailable");
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->findChildren<QLabel*>().constFirst()->property("symbol").toString(),
            QString("exclamationmark.triangle.fill"));
        // The warning names the printer's driver and the missing key=value choice.
        QCOMPARE(warning->findChild<SelectableText*>()->text(),
            QString("Not available for Generic Plain Printer (no Duplex=DuplexNoTumble)"));
        QVERIFY(!part<QWidget>(duplex, "quickSheet.changes")->isVisible());
        QVERIFY(!part<SelectableText>(duplex, "quickSheet.command")->isVisible());
        QVERIFY(!part<QPushButton>(duplex, "quickSheet.apply")->isEnabled());
        // No driver profile matches this queue, so there is neither a profile name nor a driver
        // line.
        QVERIFY(!duplex->model()->profileName());
        QVERIFY(!part<SelectableText>(duplex, "quickSheet.driverLine")->isVisible());
        QVERIFY(grabInto(duplex, "quick-action-sheet-unavailable"));
        // With nothing planned, Return starts nothing and the phase stays ready.
        QTest::keyClick(duplex, Qt::Key_Return);
        QCOMPARE(duplex->model()->phase(), Phase::ready());
        close(duplex);

        // A user code: the grid has no rows, Apply follows the code alone and
        // the run ends with the reason.
        auto code = presentLoaded("usercode", "Canon");
        QVERIFY(part<QWidget>(code, "quickSheet.changeGrid")->isVisible());
        // The grid is shown but holds no widget named with the key prefix, so it has no rows.
        QCOMPARE(part<QWidget>(code, "quickSheet.changeGrid")
                     ->findChildren<QWidget*>(QRegularExpression("^quickSheet\\.key\\."))
                     .size(),
            0);
        QVERIFY(!part<SelectableText>(code, "quickSheet.command")->isVisible());
        QVERIFY(!part<QPushButton>(code, "quickSheet.apply")->isEnabled());
        // Two digits are enough to enable Apply here, although the grid has no change to make.
        type(part<QLineEdit>(code, "quickSheet.code"), "12");
        QVERIFY(part<QPushButton>(code, "quickSheet.apply")->isEnabled());
        apply(code);
        // The run fails without any lpadmin change and gives the reason as its result message,
        // shown in the sheet.
        QCOMPARE(code->model()->phase(), Phase::finished(false));
        QCOMPARE(part<SelectableText>(code, "quickSheet.resultMessage")->text(),
            QString("Canon department IDs are set by the Canon driver, not the PPD"));
        QVERIFY(part<SelectableText>(code, "quickSheet.resultMessage")->isVisible());
        // Nothing reported: the earlier line is back after the refresh.
        QCOMPARE(stage_.store->statusLine(), QString("before"));
        // The store still refreshes once after this run, which is what brings the earlier line
        // back.
        QCOMPARE(stage_.store->revision(), revision + 1);
        close(code);
    }

    void userCodeIsHiddenValidatedSetAndCleared()
    {
        auto sheet = presentLoaded("usercode", "Ricoh");
        auto* model = sheet->model().get();
        QCOMPARE(labelText(sheet, "quickSheet.title"), QString("Set User Code"));
        // The queue matches a driver profile, and its form is the one-code kind: the second field
        // stays hidden and the form is 130 pixels tall, against 190 with a second field.
        QCOMPARE(model->profileName(), std::optional<QString>("Ricoh"));
        auto* form = part<QWidget>(sheet, "quickSheet.codeForm");
        QVERIFY(form->isVisible());
        QCOMPARE(form->height(), 130);
        QVERIFY(!part<QLineEdit>(sheet, "quickSheet.second")->isVisible());
        // The queue holds no code yet, so the Current field shows None, and Show and Clear stay
        // hidden since there is nothing to reveal or clear.
        QVERIFY(part<QLabel>(sheet, "quickSheet.noCode")->isVisible());
        QCOMPARE(labelText(sheet, "quickSheet.noCode"), QString("None"));
        QVERIFY(!part<QCheckBox>(sheet, "quickSheet.showCode")->isVisible());
        QVERIFY(!part<QPushButton>(sheet, "quickSheet.clearCode")->isVisible());
        QStringList formTexts;
        for (auto* label : form->findChildren<QLabel*>())
            formTexts << label->text();
        QVERIFY(formTexts.contains("Current User Code"));
        QVERIFY(formTexts.contains("New User Code"));
        auto* field = part<QLineEdit>(sheet, "quickSheet.code");
        // The field asks for digits and keeps a fixed width of 160 pixels.
        QCOMPARE(field->placeholderText(), QString("Digits"));
        QCOMPARE(field->width(), 160);
        // The sheet opens ready to type the code.
        QTRY_VERIFY(field->hasFocus());
        // An empty code plans with an empty value and cannot be applied; no
        // bullets stand for a code before one is typed.
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(),
            QString("/usr/sbin/lpadmin -p Ricoh -o RIEnableUserCode=True -o RIUserCode=Custom."));
        QCOMPARE(labelText(sheet, "quickSheet.new.RIUserCode"), QString("Custom."));
        auto* applyButton = part<QPushButton>(sheet, "quickSheet.apply");
        QVERIFY(!applyButton->isEnabled());

        auto* error = part<QLabel>(sheet, "quickSheet.codeError");
        // A letter makes the code invalid: the error shows, Apply stays disabled and Return in the
        // sheet does not start a run.
        type(field, "12a");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QString("Digits only"));
        QVERIFY(!applyButton->isEnabled());
        QTest::keyClick(sheet, Qt::Key_Return);
        QCOMPARE(model->phase(), Phase::ready());
        // Emptying the field hides the error, yet an empty code still cannot be applied.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(!error->isVisible());
        QVERIFY(!applyButton->isEnabled());
        // Nine digits are one too many: codes are limited to 8 digits.
        type(field, "123456789");
        QCOMPARE(error->text(), QString("At most 8 digits"));
        type(field, "4321");
        QVERIFY(!error->isVisible());
        QVERIFY(applyButton->isEnabled());
        // The typed code shows nowhere in clear until Show is ticked: not in
        // the field, not as its accessible value.
        QVERIFY(showsNoCode(sheet, "4321"));
        auto* showNew = part<QCheckBox>(sheet, "quickSheet.showNewCode");
        // Ticking Show puts the code in clear both in the field and in the grid's New column;
        // ticking it again hides both once more.
        QTest::mouseClick(showNew, Qt::LeftButton);
        QCOMPARE(field->displayText(), QString("4321"));
        QCOMPARE(labelText(sheet, "quickSheet.new.RIUserCode"), QString("Custom.4321"));
        QTest::mouseClick(showNew, Qt::LeftButton);
        QVERIFY(showsNoCode(sheet, "4321"));
        QCOMPARE(labelText(sheet, "quickSheet.current.RIUserCode"), QString("None"));
        // One bullet stands for each character, at least four: '4321' gives four, 'alice' later
        // gives five and '77' still four.
        QCOMPARE(labelText(sheet, "quickSheet.new.RIUserCode"), QString("Custom.••••"));
        QCOMPARE(labelText(sheet, "quickSheet.new.RIEnableUserCode"), QString("True"));
        // Return in the code field applies.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(model->phase(), Phase::running());
        QTRY_VERIFY_WITH_TIMEOUT(model->phase().isFinished(), cupsTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!stage_.store->isRefreshing(), cupsTimeout);
        QCOMPARE(model->phase(), Phase::finished(true));
        // After the run the field is disabled, so the applied code cannot be edited in this sheet.
        QVERIFY(!field->isEnabled());
        // Applied, the disabled field still hides the code, and so does the
        // Current row the run read back.
        QVERIFY(showsNoCode(sheet, "4321"));
        QCOMPARE(verdictSymbol(sheet, "RIUserCode"), QString("checkmark.circle.fill"));
        QCOMPARE(verdictSymbol(sheet, "RIEnableUserCode"), QString("checkmark.circle.fill"));
        QVERIFY(stage_.store->statusLine().startsWith("Set User Code on Ricoh in "));
        close(sheet);

        // Reopened: the code is behind bullets until Show is ticked.
        sheet = presentLoaded("usercode", "Ricoh");
        model = sheet->model().get();
        auto* current = part<QLabel>(sheet, "quickSheet.currentCode");
        QVERIFY(current->isVisible());
        QCOMPARE(current->text(), QString("••••"));
        // The Current field stays selectable by mouse, bullets included.
        QVERIFY(current->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(labelText(sheet, "quickSheet.current.RIUserCode"), QString("Custom.••••"));
        auto* show = part<QCheckBox>(sheet, "quickSheet.showCode");
        QVERIFY(show->isVisible());
        QVERIFY(!show->isChecked());
        QTest::mouseClick(show, Qt::LeftButton);
        // Show sets the model's showCurrentCode, which reveals the code in the field and in the
        // grid.
        QVERIFY(model->showCurrentCode());
        QCOMPARE(current->text(), QString("4321"));
        QCOMPARE(labelText(sheet, "quickSheet.current.RIUserCode"), QString("Custom.4321"));
        auto* clear = part<QPushButton>(sheet, "quickSheet.clearCode");
        QVERIFY(clear->isVisible());
        // Clear is never the default button, so Return cannot remove a code.
        QVERIFY(!clear->isDefault());
        QVERIFY(grabInto(sheet, "quick-action-sheet-usercode"));

        // Clear starts its own run at once, without Apply, and hides itself while that run goes
        // on.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(model->phase(), Phase::running());
        QVERIFY(!clear->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(model->phase().isFinished(), cupsTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!stage_.store->isRefreshing(), cupsTimeout);
        QCOMPARE(model->phase(), Phase::finished(true));
        // A clearing run reports its own text in the status line, not the action's title.
        QVERIFY(stage_.store->statusLine().startsWith("Cleared user code on Ricoh in "));
        // The grid and the command show what the clearing run set and ran,
        // with its verdicts, as the queue now holds them.
        QCOMPARE(labelText(sheet, "quickSheet.new.RIEnableUserCode"), QString("False"));
        QCOMPARE(labelText(sheet, "quickSheet.new.RIUserCode"), QString("None"));
        QCOMPARE(labelText(sheet, "quickSheet.current.RIEnableUserCode"), QString("False"));
        QCOMPARE(verdictSymbol(sheet, "RIEnableUserCode"), QString("checkmark.circle.fill"));
        QCOMPARE(verdictSymbol(sheet, "RIUserCode"), QString("checkmark.circle.fill"));
        QCOMPARE(labelText(sheet, "quickSheet.current.RIUserCode"), QString("None"));
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(),
            QString("/usr/sbin/lpadmin -p Ricoh -o RIEnableUserCode=False -o RIUserCode=None"));
        {
            // The test runs lpoptions on the GUI thread, so this scope marks the block as the
            // test's own for the guard.
            GuiThreadGuard::TestCodeMayBlock witness;
            const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpoptions", { "-p", "Ricoh", "-l" });
            const QString options = QString::fromUtf8(
                reinterpret_cast<const char*>(listed.standardOutput.data()), qsizetype(listed.standardOutput.size()));
            // lpoptions -l marks the queue's chosen value with '*', so the listing must show False
            // as the RIEnableUserCode default.
            QVERIFY2(options.contains(QRegularExpression("RIEnableUserCode/[^:]*: \\*False")), qPrintable(options));
        }
        // With the code gone, the Current field reads None again.
        QVERIFY(part<QLabel>(sheet, "quickSheet.noCode")->isVisible());
        close(sheet);
    }

    void secondValueOfAProfile()
    {
        auto sheet = presentLoaded("usercode", "Xerox");
        auto* form = part<QWidget>(sheet, "quickSheet.codeForm");
        // This profile has a user ID and an optional account ID, so the form is 190 pixels tall
        // and has a second field.
        QCOMPARE(form->height(), 190);
        QStringList formTexts;
        for (auto* label : form->findChildren<QLabel*>())
            formTexts << label->text();
        QVERIFY(formTexts.contains("Current User ID"));
        QVERIFY(formTexts.contains("New User ID"));
        QVERIFY(formTexts.contains("Account ID (optional)"));
        // Neither field has a placeholder while the queue holds no values.
        QCOMPARE(part<QLineEdit>(sheet, "quickSheet.code")->placeholderText(), QString());
        auto* second = part<QLineEdit>(sheet, "quickSheet.second");
        QVERIFY(second->isVisible());
        QCOMPARE(second->placeholderText(), QString());
        auto* note = part<QLabel>(sheet, "quickSheet.secondNote");
        // The second field's note stays hidden until there is something to say.
        QVERIFY(!note->isVisible());

        auto* applyButton = part<QPushButton>(sheet, "quickSheet.apply");
        type(part<QLineEdit>(sheet, "quickSheet.code"), "alice");
        // The user ID alone enables Apply; the account ID may stay empty.
        QVERIFY(applyButton->isEnabled());
        // A quote in the account ID shows the note about forbidden characters and disables Apply;
        // emptying the field enables it again.
        type(second, "a\"b");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("No quotes, backslashes or line breaks"));
        QVERIFY(!applyButton->isEnabled());
        type(second, "");
        QVERIFY(applyButton->isEnabled());
        type(second, "42");
        // The typed user ID shows as bullets until the user asks to see it.
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(),
            QString("/usr/sbin/lpadmin -p Xerox -o XRAccountingSystem=XSA -o AcctUserID=Custom.••••• -o "
                    "AcctAccountID=Custom.42"));
        QVERIFY(showsNoCode(sheet, "alice"));
        // The show box for the new code turns the command's bullets back into the user ID.
        QTest::mouseClick(part<QCheckBox>(sheet, "quickSheet.showNewCode"), Qt::LeftButton);
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(),
            QString("/usr/sbin/lpadmin -p Xerox -o XRAccountingSystem=XSA -o AcctUserID=Custom.alice -o "
                    "AcctAccountID=Custom.42"));
        apply(sheet);
        QCOMPARE(sheet->model()->phase(), Phase::finished(true));
        close(sheet);

        // Reopened, the account ID the run set appears as the second field's placeholder, and the
        // note says so.
        sheet = presentLoaded("usercode", "Xerox");
        note = part<QLabel>(sheet, "quickSheet.secondNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("Current value shown in the field"));
        QCOMPARE(part<QLineEdit>(sheet, "quickSheet.second")->placeholderText(), QString("42"));
        // The current user ID shows as five bullets, one per character of 'alice'.
        QCOMPARE(labelText(sheet, "quickSheet.currentCode"), QString("•••••"));
        // The grid hides the current code too until it is shown; the account
        // ID is no secret (it is the field's prompt).
        QCOMPARE(labelText(sheet, "quickSheet.current.AcctUserID"), QString("Custom.•••••"));
        // Ticking Show reveals the current user ID in both places.
        QTest::mouseClick(part<QCheckBox>(sheet, "quickSheet.showCode"), Qt::LeftButton);
        QCOMPARE(labelText(sheet, "quickSheet.currentCode"), QString("alice"));
        QCOMPARE(labelText(sheet, "quickSheet.current.AcctUserID"), QString("Custom.alice"));
        QVERIFY(grabInto(sheet, "quick-action-sheet-second-value"));
        close(sheet);
    }

    void aPasswordCodeShowsOnlyAsBullets()
    {
        // The Secret queue's PPD declares the user ID as a password, so the field echoes in
        // password mode.
        auto sheet = presentLoaded("usercode", "Secret");
        auto* field = part<QLineEdit>(sheet, "quickSheet.code");
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        type(field, "alice");
        QVERIFY(showsNoCode(sheet, "alice"));
        // The New column shows bullets without any Show being ticked.
        QCOMPARE(labelText(sheet, "quickSheet.new.AcctUserID"), QString("Custom.•••••"));
        apply(sheet);
        QCOMPARE(sheet->model()->phase(), Phase::finished(true));
        QVERIFY(!field->isEnabled());
        // The applied, disabled field still shows no code in clear.
        QVERIFY(showsNoCode(sheet, "alice"));
        QVERIFY(grabInto(sheet, "quick-action-sheet-password-applied"));
        close(sheet);
        {
            GuiThreadGuard::TestCodeMayBlock witness;
            const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpoptions", { "-p", "Secret", "-l" });
            const std::string options(listed.standardOutput.begin(), listed.standardOutput.end());
            // After the sheet is gone, the queue's option listing must still name AcctUserID; only
            // the key is looked for, never the value.
            QVERIFY2(options.find("AcctUserID") != std::string::npos, options.c_str());
        }
    }

    void makeDefaultPrinter()
    {
        // The user's lpoptions names a default queue that does not exist, so the note adds the
        // no-such-queue clause.
        writeLpOptions("Default Ghost\n");
        auto sheet = presentLoaded("default", "Generic");
        auto* model = sheet->model().get();
        QCOMPARE(labelText(sheet, "quickSheet.title"), QString("Make Default Printer"));
        // The default-printer pane replaces the change grid, and the action has no driver line.
        QVERIFY(part<QWidget>(sheet, "quickSheet.defaultPane")->isVisible());
        QVERIFY(!part<QWidget>(sheet, "quickSheet.changes")->isVisible());
        QVERIFY(!part<SelectableText>(sheet, "quickSheet.driverLine")->isVisible());
        // Current shows whatever default the model found, or None when there is none.
        QCOMPARE(labelText(sheet, "quickSheet.currentDefault"), model->currentDefault().value_or("None"));
        QCOMPARE(labelText(sheet, "quickSheet.newDefault"), QString("Generic"));
        // Making a queue the default is one lpadmin -d with the queue's name.
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.command")->text(), QString("/usr/sbin/lpadmin -d Generic"));
        auto* note = part<QWidget>(sheet, "quickSheet.userDefaultNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->findChildren<QLabel*>().constFirst()->property("symbol").toString(), QString("info.circle"));
        QCOMPARE(note->findChild<SelectableText*>()->text(),
            QString("Your ~/.cups/lpoptions has “Default Ghost”, which overrides the server default for your "
                    "account — and there is no queue named Ghost on this computer."));
        QVERIFY(grabInto(sheet, "quick-action-sheet-default"));
        apply(sheet);
        QCOMPARE(model->phase(), Phase::finished(true));
        // This action reads back no key values: its verdict is the single defaultVerdict symbol.
        QVERIFY(model->readBack().empty());
        QCOMPARE(part<QWidget>(sheet, "quickSheet.defaultVerdict")->property("symbol").toString(),
            QString("checkmark.circle.fill"));
        QVERIFY(stage_.store->statusLine().startsWith("Make Default Printer on Generic in "));
        // The store now lists Generic as the default printer.
        QCOMPARE(stage_.store->defaultPrinter(), std::optional<QString>("Generic"));
        close(sheet);

        // The previous run made Generic the server default, which this sheet shows as current.
        sheet = presentLoaded("default", "Ricoh");
        QCOMPARE(labelText(sheet, "quickSheet.currentDefault"), QString("Generic"));
        // An lpadmin that changes nothing: the row shows a red cross and the
        // sheet the read-back message.
        {
            const TestSupport::StandInTools lpadmin("lpadmin", "exit 0\n");
            apply(sheet);
        }
        // The read-back still finds Generic as the default, so the run fails with a red cross and
        // gives the server's default in its message.
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        QCOMPARE(part<QWidget>(sheet, "quickSheet.defaultVerdict")->property("symbol").toString(),
            QString("xmark.circle.fill"));
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.resultMessage")->text(),
            QString("Not applied: server default is Generic"));
        QVERIFY(part<SelectableText>(sheet, "quickSheet.resultMessage")->isVisible());
        // Failed runs put 'ERROR: ' before the title, the queue and the message in the status
        // line.
        QCOMPARE(stage_.store->statusLine(),
            QString("ERROR: Make Default Printer on Ricoh: Not applied: server default is Generic"));
        QVERIFY(part<QPushButton>(sheet, "quickSheet.done")->isDefault());
        close(sheet);
        // Later tests must start without this lpoptions file.
        QFile::remove(lpoptionsPath());
    }

    void userDefaultNote_data()
    {
        // Each row gives the lpoptions content and the note expected for the Generic queue, where
        // an empty string means no note.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("note");
        const QString head
            = "Your ~/.cups/lpoptions has “Default %1”, which overrides the server default for your account";
        // A Default that names the queue being made default needs no note.
        QTest::newRow("the queue itself") << QByteArray("Default Generic\n") << QString();
        QTest::newRow("another queue") << QByteArray("Default Ricoh\n") << head.arg("Ricoh") + ".";
        // Dest lines are skipped; only the Default line counts.
        QTest::newRow("no such queue") << QByteArray("Dest Ricoh sides=one-sided\nDefault Ghost\n")
                                       << head.arg("Ghost") + " — and there is no queue named Ghost on this computer.";
        // Only the part before '/' is compared, so an instance of the queue itself counts as the
        // queue.
        QTest::newRow("instance of the queue") << QByteArray("Default Generic/draft\n") << QString();
        // The note names the queue without its instance and without trailing options.
        QTest::newRow("instance of another") << QByteArray("Default Ricoh/draft x=1\n") << head.arg("Ricoh") + ".";
        // Names are compared with case intact: 'generic' is another name, and no queue has it.
        QTest::newRow("names differ in case") << QByteArray(
            "Default generic\n") << head.arg("generic") + " — and there is no queue named generic on this computer.";
        // CR LF line ends, a blank after Dest and runs of blanks around the name are all accepted.
        QTest::newRow("CR LF and blanks")
            << QByteArray("Dest Xerox\r\nDefault   Xerox   copies=2\r\n") << head.arg("Xerox") + ".";
        // Only the first Default line counts, so the later one is ignored.
        QTest::newRow("first Default line counts") << QByteArray("Default Generic\nDefault Ricoh\n") << QString();
        // libcups reads the keyword in any case, after blanks and before a
        // tab, and so do lp and lpstat -d.
        const QString ghost = head.arg("Ghost") + " — and there is no queue named Ghost on this computer.";
        QTest::newRow("indented") << QByteArray(" Default Ghost\n") << ghost;
        QTest::newRow("lower case") << QByteArray("default Ghost\n") << ghost;
        QTest::newRow("tab after keyword") << QByteArray("Default\tGhost\n") << ghost;
        // A Default line without a usable destination, a name with a byte that is not valid UTF-8,
        // and a missing file all give no note.
        QTest::newRow("no destination") << QByteArray("Default \n") << QString();
        QTest::newRow("only slashes") << QByteArray("Default //\n") << QString();
        QTest::newRow("not UTF-8") << QByteArray("Default Gh\xffost\n") << QString();
        QTest::newRow("no file") << QByteArray() << QString();
    }

    void userDefaultNote()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, note);
        // The file is removed first, so the 'no file' row really has none, and content is written
        // only when the row has some.
        QFile::remove(lpoptionsPath());
        if (!content.isEmpty()) writeLpOptions(content);
        const auto model = QuickActionModel::create(action("default"), "Generic", *stage_.store);
        // The model is loaded directly and waited for, with no sheet.
        QCoro::waitFor(model->load());
        QCOMPARE(model->userDefaultNote().value_or(QString()), note);
        // Only the default-printer action has a note.
        const auto color = QuickActionModel::create(action("color"), "Generic", *stage_.store);
        QCoro::waitFor(color->load());
        QVERIFY(!color->userDefaultNote());
        QFile::remove(lpoptionsPath());
    }

    // LPDEST, and PRINTER unless it is "lp", send the user's own jobs to
    // their queue over any lpoptions file.
    void environmentDefaultNote_data()
    {
        // Each row sets one environment variable while the lpoptions file names another queue; an
        // empty note means no note.
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("note");
        const QString head = "Your environment has “%1=%2”, which overrides the server default for your jobs";
        QTest::newRow("LPDEST") << QByteArray("LPDEST") << QByteArray("Ricoh") << head.arg("LPDEST", "Ricoh") + ".";
        // The instance is cut from the variable's value just as from the file.
        QTest::newRow("LPDEST with an instance")
            << QByteArray("LPDEST") << QByteArray("Ricoh/draft") << head.arg("LPDEST", "Ricoh") + ".";
        // A variable naming the queue being made default gives no note, although the file names
        // another queue.
        QTest::newRow("LPDEST naming the queue") << QByteArray("LPDEST") << QByteArray("Generic") << QString();
        QTest::newRow("PRINTER") << QByteArray("PRINTER") << QByteArray("Ghost")
                                 << head.arg("PRINTER", "Ghost")
                + " — and there is no queue named Ghost on this computer.";
        // PRINTER=lp is ignored, so the file's Default line yields the note instead.
        QTest::newRow("PRINTER lp")
            << QByteArray("PRINTER") << QByteArray("lp")
            << "Your ~/.cups/lpoptions has “Default Xerox”, which overrides the server default for your account.";
    }

    void environmentDefaultNote()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, note);
        // Every row has the same Default line in the file, so a variable-based note shows that the
        // variable wins over the file.
        writeLpOptions("Default Xerox\n");
        {
            // The variable holds only within this block, so the model is created and loaded inside
            // it.
            const TestSupport::EnvironmentVariable scoped(variable.constData(), value.toStdString());
            const auto model = QuickActionModel::create(action("default"), "Generic", *stage_.store);
            QCoro::waitFor(model->load());
            QCOMPARE(model->userDefaultNote().value_or(QString()), note);
        }
        QFile::remove(lpoptionsPath());
    }

    // lpadmin ran, then cupsd went away before the read-back, as while it
    // restarts: the sheet says so, with neither a check nor the red failure.
    void aRunThatCannotBeReadBackIsNeitherVerifiedNorFailed_data()
    {
        QTest::addColumn<QString>("id");
        // The default action has a single defaultVerdict symbol, so its row leaves the key empty;
        // the duplex action has a per-key verdict.
        QTest::addColumn<QString>("verdictKey");
        QTest::addColumn<QString>("title");
        QTest::newRow("Make Default Printer") << "default" << QString() << "Make Default Printer";
        QTest::newRow("Default to Duplex") << "duplex"
                                           << "Duplex"
                                           << "Default to Duplex";
    }

    void aRunThatCannotBeReadBackIsNeitherVerifiedNorFailed()
    {
        QFETCH(QString, id);
        QFETCH(QString, verdictKey);
        QFETCH(QString, title);
        // The id is an ASCII action name, turned into bytes for action().
        auto sheet = presentLoaded(id.toLatin1().constData(), "Generic");
        QCOMPARE(sheet->model()->phase(), Phase::ready());
        {
            const TestSupport::StandInTools lpadmin(
                "lpadmin", "/usr/sbin/lpadmin \"$@\" || exit $?\nrm -f \"$CUPS_SERVER\"\n");
            apply(sheet);
        }
        // lpadmin succeeded but nothing could be read back, which the model keeps apart as
        // finishedUnread.
        QCOMPARE(sheet->model()->phase(), Phase::finishedUnread());
        const QString unread = "lpadmin ran; the result could not be read back: ";
        QVERIFY(sheet->model()->resultMessage().value_or(QString()).startsWith(unread));
        // The unread pane carries the model's message, while the red result message stays hidden.
        QVERIFY(part<QWidget>(sheet, "quickSheet.unread")->isVisible());
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.unreadMessage")->text(), *sheet->model()->resultMessage());
        QVERIFY(!part<SelectableText>(sheet, "quickSheet.resultMessage")->isVisible());
        // The verdict is empty either way: neither a check mark nor a cross.
        const QString verdict = verdictKey.isEmpty()
            ? part<QWidget>(sheet, "quickSheet.defaultVerdict")->property("symbol").toString()
            : verdictSymbol(sheet, verdictKey);
        QCOMPARE(verdict, QString());
        // The status line gives title, queue and message without the 'ERROR: ' prefix that failed
        // runs get.
        QCOMPARE(stage_.store->statusLine(), title + " on Generic: " + *sheet->model()->resultMessage());
        QVERIFY(part<QPushButton>(sheet, "quickSheet.done")->isDefault());
        QVERIFY(grabInto(sheet, "quick-action-sheet-unread-" + id));
        close(sheet);
        {
            // The server is restarted so that later tests can reach it again.
            GuiThreadGuard::TestCodeMayBlock restart;
            PrivateCupsd::shared().stop();
            PrivateCupsd::shared().start();
        }
    }

    // A FIFO without a writer or an endless device in the file's place is
    // neither waited for nor read without end; the sheet loads all the same.
    void userDefaultNoteFromNoFile_data()
    {
        // Each row puts something other than a regular file at the lpoptions path.
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QString("fifo");
        QTest::newRow("link to /dev/zero") << QString("zero");
    }

    void userDefaultNoteFromNoFile()
    {
        QFETCH(QString, kind);
        // The old file is removed, and the directory made, before the FIFO or the link is created
        // in its place.
        QFile::remove(lpoptionsPath());
        QDir().mkpath(QFileInfo(lpoptionsPath()).absolutePath());
        const QByteArray path = QFile::encodeName(lpoptionsPath());
        if (kind == "fifo") {
            // A FIFO with mode 0600 that no process ever opens for writing.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            // A symlink to /dev/zero, whose reads never run out.
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        }
        auto sheet = presentLoaded("default", "Generic");
        // The load must still end ready and give no note.
        QCOMPARE(sheet->model()->phase(), Phase::ready());
        QVERIFY(!sheet->model()->userDefaultNote());
        QVERIFY(!part<QWidget>(sheet, "quickSheet.userDefaultNote")->isVisible());
        close(sheet);
        QFile::remove(lpoptionsPath());
    }

    void verdictsAndMessagesOfFailedRuns()
    {
        auto sheet = presentLoaded("letter", "Shortfall");
        {
            // lpadmin takes only the first change.
            const TestSupport::StandInTools lpadmin("lpadmin", "exec /usr/sbin/lpadmin \"$1\" \"$2\" \"$3\" \"$4\"\n");
            apply(sheet);
        }
        // The read-back finds PageSize set but the paper policy unchanged, so only that row gets a
        // cross, with the value it still holds as tooltip and as the run's message.
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        QCOMPARE(verdictSymbol(sheet, "PageSize"), QString("checkmark.circle.fill"));
        QCOMPARE(verdictSymbol(sheet, "RIPaperPolicy"), QString("xmark.circle.fill"));
        QCOMPARE(part<QWidget>(sheet, "quickSheet.verdict.RIPaperPolicy")->toolTip(),
            QString("Not applied: still PromptUser"));
        // A verified row has no tooltip.
        QVERIFY(part<QWidget>(sheet, "quickSheet.verdict.PageSize")->toolTip().isEmpty());
        QCOMPARE(
            part<SelectableText>(sheet, "quickSheet.resultMessage")->text(), QString("Not applied: still PromptUser"));
        // The status line is the failed run's line: 'ERROR: ', title, queue and the message.
        QCOMPARE(stage_.store->statusLine(),
            QString("ERROR: Use Letter Paper, Fit to Nearest Size on Shortfall: Not applied: still PromptUser"));
        QVERIFY(part<QPushButton>(sheet, "quickSheet.done")->isVisible());
        QVERIFY(grabInto(sheet, "quick-action-sheet-failed"));
        close(sheet);

        // lpadmin cannot be started: the launch error, in the sheet and the line.
        sheet = presentLoaded("simplex", "Shortfall");
        {
            const TestSupport::StandInTools lpadmin("lpadmin", "exit 0\n", false);
            apply(sheet);
        }
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        // The launch error is the result message and the tail of the status line; its text is not
        // fixed here.
        const QString message = part<SelectableText>(sheet, "quickSheet.resultMessage")->text();
        QVERIFY(!message.isEmpty());
        QCOMPARE(stage_.store->statusLine(), "ERROR: Default to Single-Sided on Shortfall: " + message);
        // The lpadmin run never started, so the row gets no verdict.
        QCOMPARE(verdictSymbol(sheet, "Duplex"), QString());
        close(sheet);

        // Clearing that fails names the action, not the clearing.
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // The code is set on the server directly, so the sheet opens with a code it can clear.
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath,
                { "-p", "Shortfall", "-o", "RIEnableUserCode=True", "-o", "RIUserCode=Custom.77" });
        }
        sheet = presentLoaded("usercode", "Shortfall");
        // At least four bullets, as everywhere a secret is shown.
        QCOMPARE(labelText(sheet, "quickSheet.currentCode"), QString("••••"));
        {
            const TestSupport::StandInTools lpadmin("lpadmin", "exit 0\n", false);
            // A clearing run that fails reports the action's title, not the clearing text that a
            // success uses.
            QTest::mouseClick(part<QPushButton>(sheet, "quickSheet.clearCode"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(sheet->model()->phase().isFinished(), cupsTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(!stage_.store->isRefreshing(), cupsTimeout);
        }
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        QCOMPARE(stage_.store->statusLine(),
            "ERROR: Set User Code on Shortfall: " + part<SelectableText>(sheet, "quickSheet.resultMessage")->text());
        close(sheet);
    }

    void aQueueAddedAgainWhileTheSheetIsOpenIsRefused()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // The queue is created just before the sheet loads, so the sheet binds to this first
            // queue.
            PrivateCupsd::shared().addQueueWithPPD("Renewed", "quick-ricoh.ppd");
        }
        auto sheet = presentLoaded("usercode", "Renewed");
        type(part<QLineEdit>(sheet, "quickSheet.code"), "4711");
        {
            GuiThreadGuard::TestCodeMayBlock elsewhere;
            // While the sheet is open, the queue is deleted and added again under the same name,
            // from another place.
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", "Renewed" });
            PrivateCupsd::shared().addQueueWithPPD("Renewed", "quick-ricoh.ppd");
        }
        // Apply must see that the queue it loaded is gone and refuse instead of changing the new
        // queue.
        apply(sheet);
        const QString refusal = "Not applied: Renewed was deleted and added again since this sheet was opened, so "
                                "nothing was changed on the new queue Renewed. Open the quick action again to apply "
                                "it to the new queue.";
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        QCOMPARE(part<SelectableText>(sheet, "quickSheet.resultMessage")->text(), refusal);
        QCOMPARE(stage_.store->statusLine(), "ERROR: Set User Code on Renewed: " + refusal);
        // The typed code stays in the model after the refusal.
        QCOMPARE(sheet->model()->code(), QString("4711"));
        {
            GuiThreadGuard::TestCodeMayBlock witness;
            const auto lpoptions = DudiVed::CupsTools::run("/usr/bin/lpoptions", { "-p", "Renewed", "-l" }).message();
            // The new queue's listing must still show RIUserCode at its default of None.
            QVERIFY2(lpoptions.find("RIUserCode/User Code: *None") != std::string::npos, lpoptions.c_str());
        }
        close(sheet);
    }

    void longNamesAndMessagesStayOnScreen()
    {
        // A queue name of 127 characters: an underscore and 126 letters.
        const std::string queue = "_" + std::string(126, 'q');
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD(queue, "quick-generic.ppd");
        }
        // The store is refreshed so it lists the new queue before the sheet loads.
        QCoro::waitFor(stage_.store->refresh());
        auto sheet = presentLoaded("color", QString::fromStdString(queue));
        QCOMPARE(sheet->model()->phase(), Phase::ready());
        const std::string word(2000, 'e');
        {
            const TestSupport::StandInTools lpadmin("lpadmin", "printf 'lpadmin: %s\\n' '" + word + "' >&2\nexit 1\n");
            apply(sheet);
        }
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        auto* message = part<SelectableText>(sheet, "quickSheet.resultMessage");
        // The whole word must reach the message.
        QVERIFY(message->text().contains(QString::fromStdString(word)));
        // The sheet keeps a fixed width of 520 and a height within the screen's available area,
        // with Done still reachable.
        QTRY_VERIFY(sheet->height() <= sheet->screen()->availableGeometry().height());
        QCOMPARE(sheet->size().width(), 520);
        QVERIFY(reachable(part<QPushButton>(sheet, "quickSheet.done"), sheet));
        // The header shows the whole queue name, wrapped.
        auto* queueLine = part<SelectableText>(sheet, "quickSheet.queueLine");
        // The queue line begins with the whole name and the separator, and grows tall enough for
        // its wrapped lines.
        QVERIFY(queueLine->text().startsWith(QString::fromStdString(queue) + " · "));
        QTRY_VERIFY(queueLine->height() >= queueLine->heightForWidth(queueLine->width()));
        // The body is a scroll area: the command and the message must end within its viewport's
        // width and be as tall as their wrapped text needs.
        auto* body = part<QScrollArea>(sheet, "quickSheet.body");
        for (auto* text : { part<SelectableText>(sheet, "quickSheet.command"), message }) {
            // Wrapped within the body and as tall as its lines: readable in
            // full by scrolling.
            QVERIFY(text->mapTo(body->widget(), QPoint(text->width(), 0)).x() <= body->viewport()->width());
            QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
        }
        // Scrolling the body to the message must bring part of it into view.
        body->ensureWidgetVisible(message, 0, 0);
        QTRY_VERIFY(!message->visibleRegion().isEmpty());
        QVERIFY(grabInto(sheet, "quick-action-sheet-long-message"));
        close(sheet);
    }

    void failedLoadOffersOnlyDone()
    {
        // A status line reported first, to show that a failed load reports nothing.
        stage_.store->report("kept");
        // No queue named Missing was ever added, so the load fails and the sheet ends
        // finished(false).
        auto sheet = presentLoaded("color", "Missing");
        QCOMPARE(sheet->model()->phase(), Phase::finished(false));
        // A failed load shows its message and offers only Done; Apply and Cancel are hidden.
        QVERIFY(part<SelectableText>(sheet, "quickSheet.resultMessage")->isVisible());
        QVERIFY(!part<SelectableText>(sheet, "quickSheet.resultMessage")->text().isEmpty());
        QVERIFY(part<QPushButton>(sheet, "quickSheet.done")->isVisible());
        QVERIFY(!part<QPushButton>(sheet, "quickSheet.apply")->isVisible());
        QVERIFY(!part<QPushButton>(sheet, "quickSheet.cancel")->isVisible());
        // The earlier line is still there: a failed load puts nothing in the status line.
        QCOMPARE(stage_.store->statusLine(), QString("kept"));
        // Done closes the sheet.
        QTest::mouseClick(part<QPushButton>(sheet, "quickSheet.done"), Qt::LeftButton);
        QTRY_VERIFY(!sheet);
    }

    void closingTheSheetLetsTheRunFinish()
    {
        // The held lpadmin does not finish until open() is called, which keeps the run going while
        // the sheet closes.
        const HeldTool lpadmin("lpadmin", DudiVed::CupsTools::lpadminPath);
        auto model = QuickActionModel::create(action("bw"), "Generic", *stage_.store);
        // The weak pointer watches the model without keeping it alive.
        std::weak_ptr<QuickActionModel> watched = model;
        auto sheet = present(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->phase() == Phase::ready(), cupsTimeout);
        QTest::mouseClick(part<QPushButton>(sheet, "quickSheet.apply"), Qt::LeftButton);
        QCOMPARE(model->phase(), Phase::running());
        // Escape closes it, as Cancel would.
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Once the test's reference is dropped, only the sheet and the run can hold the model.
        model.reset();
        QTRY_VERIFY(!sheet);
        // The sheet is gone, yet the model lives on while its run waits on lpadmin.
        QVERIFY(!watched.expired());
        // Releasing lpadmin lets the run finish; the model is freed after it, and its line still
        // reaches the status line.
        lpadmin.open();
        QTRY_VERIFY_WITH_TIMEOUT(watched.expired(), cupsTimeout);
        QVERIFY2(stage_.store->statusLine().startsWith("Always Print Black & White on Generic in "),
            qUtf8Printable(stage_.store->statusLine()));
    }

    void closingWhileLoadingDropsTheLoad()
    {
        // The sheet is opened and then cancelled while the model is still loading.
        auto model = QuickActionModel::create(action("color"), "Generic", *stage_.store);
        std::weak_ptr<QuickActionModel> watched = model;
        auto sheet = present(model);
        QCOMPARE(model->phase(), Phase::loading());
        QTest::mouseClick(part<QPushButton>(sheet, "quickSheet.cancel"), Qt::LeftButton);
        // With the sheet closed and the test's reference dropped, nothing is left to hold the
        // model.
        model.reset();
        QTRY_VERIFY(!sheet);
        // Nothing holds the model while it loads; the load ends without it.
        QVERIFY(watched.expired());
        // settle() lets work still pending run out before the next test.
        settle();
    }
};

// QTEST_MAIN gives the test its main function, with the application object the widgets need.
QTEST_MAIN(QuickActionSheetTests)
#include "QuickActionSheetTests.moc"
