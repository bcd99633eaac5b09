// The add/modify-printer sheet and its model against a private cupsd: the
// QueueSpec derived from the form and command preview, name checks, the driver
// list from lpinfo, PPD files through the file chooser, and verified adds and
// modifies with their status lines and in-sheet failures.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInPrinter.h"
#include "Support/StandInTools.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Sheets/AddPrinterModel.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/Sheets/DriverCatalogue.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/UnavailableView.h"

#include "DudiVed/CupsAccess/CupsTools.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

#include <QCoroTask>

#include <sys/stat.h>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;
using Driver = AddPrinterModel::Driver;

namespace {

// Types each text into the sheet's field of that name, in order.
void fill(QWidget* sheet, std::initializer_list<std::pair<const char*, QString>> fields)
{
    for (const auto& [name, text] : fields)
        type(part<QLineEdit>(sheet, QString::fromLatin1(name)), text);
}

void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// The attributes the window opens a modify sheet with.
DudiVed::IPPGroup attributes(PrinterStore& store, const std::string& queue)
{
    GuiThreadGuard::TestCodeMayBlock test;
    return store.client()->getPrinterAttributes(queue, ContentView::modifyAttributes());
}

std::optional<std::string> makeAndModel(PrinterStore& store, const std::string& queue)
{
    GuiThreadGuard::TestCodeMayBlock test;
    return store.client()->getPrinterAttributes(queue, { "printer-make-and-model" }).string("printer-make-and-model");
}

QStringList keys(const std::vector<AddPrinterModel::Model>& models)
{
    QStringList list;
    for (const auto& m : models)
        list << m.model;
    return list;
}

// The file panel on screen, if any.
QFileDialog* shownPanel()
{
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

int availableHeight(QWidget* widget) { return widget->screen()->availableGeometry().height(); }

QStringList listedKeys(QListView* list)
{
    QStringList shown;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        shown << list->model()->index(i, 0).data(Qt::UserRole).toString();
    return shown;
}

// Clicks the list's row, scrolled into view.
void clickRow(QListView* list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace

class AddPrinterSheetTests : public QObject {
    Q_OBJECT

    // Pictures of the sheets, to be looked at after a run.

    SheetStage stage_;

    // An open sheet over the model, with a record of onFinished calls.
    QPointer<AddPrinterSheet> present(const std::shared_ptr<AddPrinterModel>& model, QStringList* finished = nullptr)
    {
        return stage_.open(new AddPrinterSheet(
            model,
            [finished](const QString& name) {
                if (finished) *finished << name;
            },
            stage_.window.get()));
    }

private slots:
    void initTestCase()
    {
        GuiThreadGuard::install();
        GuiThreadGuard::TestCodeMayBlock setup;
        auto& cupsd = PrivateCupsd::shared();
        cupsd.addQueue("Office");
        cupsd.addQueue("Annex");
        for (const auto* queue : { "Office", "Annex" }) {
            cupsd.mustRun(DudiVed::CupsTools::lpadminPath, { "-p", queue, "-D", "Front office", "-L", "Room 4" });
        }
        QVERIFY(stage_.start());
    }

    void cleanupTestCase()
    {
        // Every lpinfo, lpadmin and cupsd request of the model ran on a worker.
        QCOMPARE(GuiThreadGuard::violations.load(), 0);
        stage_.stop();
    }

    void newAddFormOffersIPPEverywhere()
    {
        auto model = AddPrinterModel::create(*stage_.store);
        QVERIFY(!model->isModifying());
        QCOMPARE(model->drivers(), (std::vector<Driver> { Driver::everywhere, Driver::list, Driver::file }));
        QCOMPARE(model->driver(), Driver::everywhere);
        QCOMPARE(model->command(),
            QString("/usr/sbin/lpadmin -p <name> -v <device-uri> -m everywhere -o printer-is-shared=false -E"));
        QVERIFY(!model->canSubmit());

        auto sheet = present(model);
        QCOMPARE(part<SelectableText>(sheet, "addPrinter.title")->text(), QString("Add Printer"));
        auto* submit = part<QPushButton>(sheet, "addPrinter.submit");
        QCOMPARE(submit->text(), QString("Add Printer"));
        QVERIFY(!submit->isEnabled());
        QVERIFY(submit->isDefault());
        QVERIFY(!sheet->findChild<QAbstractButton*>("addPrinter.driver.keep"));
        QVERIFY(part<QAbstractButton>(sheet, "addPrinter.driver.everywhere")->isChecked());
        QVERIFY(part<QLabel>(sheet, "addPrinter.everywhereNote")->isVisible());
        QVERIFY(!part<QLabel>(sheet, "addPrinter.keepNote")->isVisible());
        QCOMPARE(part<QLineEdit>(sheet, "addPrinter.name")->placeholderText(), QString("Queue name"));
        QCOMPARE(sheet->size(), QSize(600, 600));
        QVERIFY(!part<Spinner>(sheet, "addPrinter.spinner")->isVisible());
        QVERIFY(!part<SelectableText>(sheet, "addPrinter.error")->isVisible());

        // A URI of blanks and tabs counts as empty.
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Desk");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "  \t ");
        QVERIFY(!submit->isEnabled());
        QVERIFY(part<SelectableText>(sheet, "addPrinter.command")->text().contains(" -v <device-uri> "));
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null ");
        QVERIFY(submit->isEnabled());
        QCOMPARE(model->spec().deviceURI, std::optional<std::string>("file:///dev/null"));

        // Return while the button is disabled does nothing; Escape closes.
        type(part<QLineEdit>(sheet, "addPrinter.name"), "a b");
        QVERIFY(!submit->isEnabled());
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!model->isRunning());
        QVERIFY(sheet->isVisible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
    }

    void nameErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString fixed = "No spaces, / \\ ? ' \" #; up to 127 bytes";
        QCOMPARE(fixed.size(), 39);
        QTest::newRow("space") << "Front Desk" << fixed;
        QTest::newRow("hash") << "Desk#2" << fixed;
        QTest::newRow("slash") << "a/b" << fixed;
        QTest::newRow("too long") << QString(128, 'x') << fixed;
        QTest::newRow("existing, other case") << "office"
                                              << "A queue named office already exists";
        QTest::newRow("existing") << "Annex"
                                  << "A queue named Annex already exists";
        QTest::newRow("fine") << "Desk-2" << QString();
        QTest::newRow("unicode") << "Büro" << QString();
        QTest::newRow("leading dash") << "-a"
                                      << "Can’t begin with -";
        QTest::newRow("less-than") << "X<Y"
                                   << "cupsd won’t serve this name (no <, not ..)";
        QTest::newRow("dot dot") << ".."
                                 << "cupsd won’t serve this name (no <, not ..)";
    }

    void nameErrors()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        type(part<QLineEdit>(sheet, "addPrinter.name"), name);
        auto* label = part<SelectableText>(sheet, "addPrinter.nameError");
        QCOMPARE(label->isVisible(), !error.isEmpty());
        if (!error.isEmpty()) QCOMPARE(label->text(), error);
        QCOMPARE(model->nameError().value_or(QString()), error);
        QCOMPARE(part<QPushButton>(sheet, "addPrinter.submit")->isEnabled(), error.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "space") {
            QVERIFY(grabInto(sheet, "add-printer-sheet-name-error"));
        }
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void commandPreviewFollowsTheForm()
    {
        // Choosing the driver list below starts a listing that this test
        // does not look at: a stand-in answers it at once.
        const TestSupport::StandInTools lpinfo("lpinfo", "exit 0");
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        fill(sheet,
            { { "addPrinter.name", "Front" }, { "addPrinter.deviceURI", "ipp://alice:secret@printer.local/ipp/print" },
                { "addPrinter.description", "Desk 1" }, { "addPrinter.location", "Room 2" } });
        tick(part<QCheckBox>(sheet, "addPrinter.shared"));
        QVERIFY(model->shared());
        auto* command = part<SelectableText>(sheet, "addPrinter.command");
        QCOMPARE(command->text(),
            QString("/usr/sbin/lpadmin -p Front -v ipp://alice:••••••@printer.local/ipp/print -m everywhere "
                    "-D 'Desk 1' -L 'Room 2' -o printer-is-shared=true -E"));
        // Only the preview is masked; the run gets the password.
        QCOMPARE(model->spec().deviceURI, std::optional<std::string>("ipp://alice:secret@printer.local/ipp/print"));
        QVERIFY(model->spec().options.empty());

        // A driver list choice without a driver, a PPD choice without a file.
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
        QCOMPARE(model->driver(), Driver::list);
        QVERIFY(!command->text().contains(" -m "));
        QVERIFY(!part<QPushButton>(sheet, "addPrinter.submit")->isEnabled());
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        QCOMPARE(command->text(),
            QString("/usr/sbin/lpadmin -p Front -v ipp://alice:••••••@printer.local/ipp/print "
                    "-D 'Desk 1' -L 'Room 2' -o printer-is-shared=true -E"));
        QVERIFY(!part<QPushButton>(sheet, "addPrinter.submit")->isEnabled());
        QCOMPARE(part<MiddleElidedLabel>(sheet, "addPrinter.ppdFile")->fullText(), QString("No file chosen"));
        sheet->reject();
        QTRY_VERIFY(!sheet);
        QTRY_COMPARE_WITH_TIMEOUT(Workers::tools()->activeThreadCount(), 0, cupsTimeout);
    }

    // The preview wraps only between words (never inside "-E" or at the
    // hyphens of a flag), at any width that has room for its longest word;
    // copying it gives the command as written.
    void commandPreviewBreaksBetweenWords()
    {
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        fill(sheet,
            { { "addPrinter.name", "Front" }, { "addPrinter.deviceURI", "ipp://printer.local/ipp/print" },
                { "addPrinter.location", "Room 2" } });
        auto* command = part<SelectableText>(sheet, "addPrinter.command");
        const QString written = command->text();
        QVERIFY(written.endsWith(" -o printer-is-shared=false -E"));
        int longest = 0;
        for (const QString& word : written.split(' '))
            longest = std::max(longest, command->fontMetrics().horizontalAdvance(word));
        for (int width = longest + 8; width < longest + 400; width += 5) {
            command->resize(width, command->heightForWidth(width));
            QStringList lines;
            for (QTextBlock block = command->document()->begin(); block.isValid(); block = block.next())
                for (int i = 0; i < block.layout()->lineCount(); ++i) {
                    const QTextLine line = block.layout()->lineAt(i);
                    lines << block.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
                }
            QCOMPARE(lines.join(QString()), written);
            for (int i = 0; i + 1 < lines.size(); ++i)
                QVERIFY2(lines[i].endsWith(' '), qPrintable(QStringLiteral("at %1: ").arg(width) + lines.join('|')));
        }
        command->selectAll();
        QTest::keyClick(command, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), written);
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void modifyFormSendsOnlyWhatChanged()
    {
        const auto office = attributes(*stage_.store, "Office");
        const auto fresh = [&] { return AddPrinterModel::create(*stage_.store, office); };

        auto untouched = fresh();
        QVERIFY(untouched->isModifying());
        QCOMPARE(untouched->original()->location, QString("Room 4"));
        QCOMPARE(untouched->drivers(),
            (std::vector<Driver> { Driver::keep, Driver::everywhere, Driver::list, Driver::file }));
        QCOMPARE(untouched->driver(), Driver::keep);
        QVERIFY(untouched->spec().isEmpty());
        QVERIFY(!untouched->canSubmit());
        QCOMPARE(untouched->command(), QString("/usr/sbin/lpadmin -p Office"));
        untouched->setName("not a valid name");
        QVERIFY(!untouched->nameError());

        struct Case {
            const char* what;
            std::function<void(AddPrinterModel&)> edit;
            QString command;
            bool canSubmit;
        };
        const std::vector<Case> cases = {
            { "trailing blanks", [](AddPrinterModel& m) { m.setDeviceURI(m.deviceURI() + "  "); },
                "/usr/sbin/lpadmin -p Office", false },
            { "share on and off",
                [](AddPrinterModel& m) {
                    m.setShared(true);
                    m.setShared(false);
                },
                "/usr/sbin/lpadmin -p Office", false },
            { "share on", [](AddPrinterModel& m) { m.setShared(true); },
                "/usr/sbin/lpadmin -p Office -o printer-is-shared=true", true },
            { "cleared description", [](AddPrinterModel& m) { m.setDescriptionText(""); },
                "/usr/sbin/lpadmin -p Office -D ''", true },
            { "description with a line break", [](AddPrinterModel& m) { m.setDescriptionText("Front\ndesk"); },
                "/usr/sbin/lpadmin -p Office -D 'Front\ndesk'", false },
            { "location with a tab", [](AddPrinterModel& m) { m.setLocation("Room\t2"); },
                "/usr/sbin/lpadmin -p Office -L 'Room\t2'", false },
            { "location", [](AddPrinterModel& m) { m.setLocation("Room 2"); },
                "/usr/sbin/lpadmin -p Office -L 'Room 2'", true },
            { "IPP Everywhere alone", [](AddPrinterModel& m) { m.setDriver(Driver::everywhere); },
                "/usr/sbin/lpadmin -p Office -m everywhere", true },
            { "new device", [](AddPrinterModel& m) { m.setDeviceURI(" file:///dev/zero"); },
                "/usr/sbin/lpadmin -p Office -v file:///dev/zero", true },
            { "emptied device", [](AddPrinterModel& m) { m.setDeviceURI(" "); },
                "/usr/sbin/lpadmin -p Office -v <device-uri>", false },
        };
        for (const auto& c : cases) {
            auto model = fresh();
            c.edit(*model);
            QVERIFY2(model->command() == c.command, c.what);
            QVERIFY2(model->canSubmit() == c.canSubmit, c.what);
        }
    }

    // A first Driver List of 12,000 drivers: what lpinfo lists is converted,
    // sorted and indexed on a worker, and the GUI thread takes the finished
    // list; the list lays out rows of one height, so that only those in view
    // are measured and drawn. A search goes through the index.
    void aLongDriverListIsMadeOffTheGuiThread()
    {
        // Names out of order, numbers in them to sort by value.
        const TestSupport::StandInTools lpinfo("lpinfo",
            "awk 'BEGIN { for (i = 0; i < 12000; i++) "
            "printf \"drv:///many/%05d.ppd Maker %d Model %d\\n\", i, (i * 7919) % 12000, i }'\n");
        const qint64 madeBefore = DriverCatalogue::entriesMadeOnGuiThread();
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        auto* search = part<QLineEdit>(sheet, "addPrinter.search");
        auto* list = part<QListView>(sheet, "addPrinter.models");
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
        QCOMPARE(search->placeholderText(), QString("Loading drivers…"));
        QTRY_COMPARE_WITH_TIMEOUT(model->models().size(), std::size_t(12000), toolRunBound);
        QCOMPARE(DriverCatalogue::entriesMadeOnGuiThread(), madeBefore);
        QVERIFY(list->uniformItemSizes());
        QCOMPARE(list->model()->rowCount(), 12000);
        QCOMPARE(search->placeholderText(), QString("Search 12000 drivers"));
        QVERIFY(!part<Spinner>(sheet, "addPrinter.modelsSpinner")->isVisible());
        // In Finder order: "Maker 2" before "Maker 10".
        const auto& models = model->models();
        QCOMPARE(models[0].name, QString("Maker 0 Model 0"));
        QCOMPARE(models[1].name, QString("Maker 1 Model 1679"));
        QCOMPARE(models[2].name, QString("Maker 2 Model 3358"));
        QCOMPARE(models[10].name, QString("Maker 10 Model 4790"));
        QVERIFY(grabInto(sheet, "add-printer-sheet-12000-drivers"));

        // Terms each in the name or in the key, in any case; the chosen row
        // keeps its selection when the search is cleared.
        type(search, "MODEL  many/0 11");
        const QStringList shown = listedKeys(list);
        QVERIFY(!shown.isEmpty() && shown.size() < 12000);
        for (const QString& key : shown) {
            const auto row = std::find_if(models.begin(), models.end(), [&](const auto& m) { return m.model == key; });
            for (const QString term : { "model", "many/0", "11" })
                QVERIFY2(row->name.contains(term, Qt::CaseInsensitive) || key.contains(term), qPrintable(key));
        }
        QCOMPARE(shown.size(), static_cast<qsizetype>(model->filteredPlaces().size()));
        clickRow(list, 0);
        QCOMPARE(model->selectedModel(), std::optional<QString>(shown.front()));
        QVERIFY(part<SelectableText>(sheet, "addPrinter.command")->text().contains(" -m " + shown.front() + " "));
        type(search, "");
        QCOMPARE(list->model()->rowCount(), 12000);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list->selectionModel()->selectedRows().front().data(Qt::UserRole).toString(), shown.front());
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void driverListIsSortedFilteredAndSearchable()
    {
        const TestSupport::StandInTools lpinfo("lpinfo",
            "cat <<'EOF'\n"
            "drv:///x/b.ppd HP LaserJet 4\n"
            "everywhere IPP Everywhere\n"
            "raw Raw Queue\n"
            "RAW Upper Raw\n"
            "drv:///x/a.ppd HP DeskJet 9\n"
            "drv:///x/c.ppd hp laserjet 10\n"
            "\n"
            "nameless\n"
            "drv:///x/dup1.ppd Same Name\n"
            "drv:///x/dup2.ppd Same Name\n"
            "lasers/hp.ppd Generic Printer\n"
            "EOF\n");
        auto model = AddPrinterModel::create(*stage_.store);
        model->setName("Desk");
        model->setDeviceURI("file:///dev/null");
        auto sheet = present(model);
        auto* search = part<QLineEdit>(sheet, "addPrinter.search");
        auto* list = part<QListView>(sheet, "addPrinter.models");
        auto* spinner = part<Spinner>(sheet, "addPrinter.modelsSpinner");

        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
        // Taller, as far as the screen allows.
        QTRY_COMPARE(sheet->size(), QSize(600, std::min(760, availableHeight(sheet))));
        // The load has started and not ended yet: no count of drivers yet.
        QVERIFY(model->isLoadingModels());
        QCOMPARE(search->placeholderText(), QString("Loading drivers…"));
        QVERIFY(spinner->isVisible());
        QVERIFY(grabInto(sheet, "add-printer-sheet-loading-drivers"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->models().empty(), cupsTimeout);
        QVERIFY(!spinner->isVisible());
        QVERIFY(!part<QWidget>(sheet, "addPrinter.modelsError")->isVisible());

        const QStringList sorted = { "lasers/hp.ppd", "drv:///x/a.ppd", "drv:///x/b.ppd", "drv:///x/c.ppd",
            "drv:///x/dup1.ppd", "drv:///x/dup2.ppd", "RAW" };
        QCOMPARE(keys(model->models()), sorted);
        QCOMPARE(listedKeys(list), sorted);
        QCOMPARE(search->placeholderText(), QString("Search 7 drivers"));

        // Two terms, each in the name or in the key.
        type(search, "hp  laser");
        QCOMPARE(model->modelSearch(), QString("hp  laser"));
        QCOMPARE(listedKeys(list), (QStringList { "lasers/hp.ppd", "drv:///x/b.ppd", "drv:///x/c.ppd" }));

        // Choosing a row selects its key and puts it into the command.
        clickRow(list, 1);
        QCOMPARE(model->selectedModel(), std::optional<QString>("drv:///x/b.ppd"));
        QVERIFY(part<SelectableText>(sheet, "addPrinter.command")->text().contains(" -m drv:///x/b.ppd "));
        QVERIFY(part<QPushButton>(sheet, "addPrinter.submit")->isEnabled());

        // No match: an empty list, no spinner, no placeholder, all counted.
        type(search, "zebra");
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(!spinner->isVisible());
        QVERIFY(!part<QWidget>(sheet, "addPrinter.modelsError")->isVisible());
        QCOMPARE(search->placeholderText(), QString("Search 7 drivers"));
        // The chosen driver stays chosen while filtered out.
        QCOMPARE(model->selectedModel(), std::optional<QString>("drv:///x/b.ppd"));

        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.everywhere"), Qt::LeftButton);
        QTRY_COMPARE(sheet->size(), QSize(600, 600));
        QVERIFY(!part<QWidget>(sheet, "addPrinter.search")->isVisible());
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void failedDriverListingShowsInTheSheetAndRetries()
    {
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        {
            const TestSupport::StandInTools lpinfo(
                "lpinfo", "echo 'lpinfo: Unable to connect to server' >&2\nexit 1\n");
            QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(model->modelsError().has_value(), cupsTimeout);
        }
        QCOMPARE(*model->modelsError(), QString("lpinfo -m: lpinfo: Unable to connect to server"));
        auto* failure = part<UnavailableView>(sheet, "addPrinter.modelsError");
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->symbol(), QString("exclamationmark.triangle"));
        QCOMPARE(failure->title(), QString("Can’t List Drivers"));
        QCOMPARE(failure->description(), QString("lpinfo -m: lpinfo: Unable to connect to server"));
        QVERIFY(!part<Spinner>(sheet, "addPrinter.modelsSpinner")->isVisible());
        QVERIFY(grabInto(sheet, "add-printer-sheet-lpinfo-failed"));

        // Showing the list again runs lpinfo again, which lists drivers now.
        const TestSupport::StandInTools lpinfo("lpinfo",
            "echo 'everywhere IPP Everywhere'\necho 'drv:///sample.drv/deskjet.ppd HP DeskJet Series'\n"
            "echo 'raw Raw Queue'\n");
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        QVERIFY(listDrivers(sheet));
        // The model keeps the last failure's text; the loaded list is shown.
        QVERIFY(model->modelsError().has_value());
        QVERIFY(!failure->isVisible());
        QVERIFY(part<QListView>(sheet, "addPrinter.models")->model()->rowCount() > 0);
        QCOMPARE(keys(model->models()), QStringList { "drv:///sample.drv/deskjet.ppd" });
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void emptyDriverListKeepsTheSpinnerAndLoadsAgain()
    {
        TestSupport::TemporaryDirectory marks;
        const QString runs = QString::fromStdString(marks.path()) + "/runs";
        const TestSupport::StandInTools lpinfo(
            "lpinfo", "echo run >> '" + runs.toStdString() + "'\necho 'raw Raw Queue'\n");
        const auto count = [&runs] {
            QFile file(runs);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(count(), 1, cupsTimeout);
        // The list lpinfo gave has come back once the tool pool is idle and
        // its posted result is handled.
        QTRY_COMPARE_WITH_TIMEOUT(Workers::tools()->activeThreadCount(), 0, cupsTimeout);
        QCoreApplication::processEvents();
        QVERIFY(model->models().empty());
        QVERIFY(!model->modelsError());
        QVERIFY(part<Spinner>(sheet, "addPrinter.modelsSpinner")->isVisible());
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.everywhere"), Qt::LeftButton);
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(count(), 2, cupsTimeout);
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    // Showing the list again while its load still waits leaves the listing
    // to that load: lpinfo runs once.
    void aListShownAgainWhileLoadingListsOnce()
    {
        TestSupport::TemporaryDirectory marks;
        const QString runs = QString::fromStdString(marks.path()) + "/runs";
        const TestSupport::StandInTools lpinfo("lpinfo",
            "echo run >> '" + runs.toStdString() + "'\necho 'drv:///sample.drv/deskjet.ppd HP DeskJet Series'\n");
        const auto count = [&runs] {
            QFile file(runs);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        {
            HeldWorkers held(Workers::tools());
            QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
            QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.everywhere"), Qt::LeftButton);
            QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.list"), Qt::LeftButton);
            QVERIFY(model->isLoadingModels());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model->models().empty(), cupsTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(Workers::tools()->activeThreadCount(), 0, cupsTimeout);
        QCoreApplication::processEvents();
        QCOMPARE(count(), 1);
        QVERIFY(!model->isLoadingModels());
        QCOMPARE(
            listedKeys(part<QListView>(sheet, "addPrinter.models")), QStringList { "drv:///sample.drv/deskjet.ppd" });
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void addsAQueueWithADriverFromTheList()
    {
        auto model = AddPrinterModel::create(*stage_.store);
        QStringList finished;
        auto sheet = present(model, &finished);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Desk");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        QVERIFY(listDrivers(sheet));
        auto* list = part<QListView>(sheet, "addPrinter.models");
        type(part<QLineEdit>(sheet, "addPrinter.search"), "deskjet sample");
        const int row = static_cast<int>(listedKeys(list).indexOf("drv:///sample.drv/deskjet.ppd"));
        QVERIFY(row >= 0);
        clickRow(list, row);
        QCOMPARE(part<SelectableText>(sheet, "addPrinter.command")->text(),
            QString("/usr/sbin/lpadmin -p Desk -v file:///dev/null -m drv:///sample.drv/deskjet.ppd "
                    "-o printer-is-shared=false -E"));

        QVERIFY(grabInto(sheet, "add-printer-sheet"));
        const auto revision = stage_.store->revision();
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QVERIFY(model->isRunning());
        QVERIFY(part<Spinner>(sheet, "addPrinter.spinner")->isVisible());
        QVERIFY(grabInto(sheet, "add-printer-sheet-running"));
        QVERIFY(!part<QPushButton>(sheet, "addPrinter.submit")->isEnabled());
        QVERIFY(part<QPushButton>(sheet, "addPrinter.cancel")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, cupsTimeout);

        QCOMPARE(finished, QStringList { "Desk" });
        QVERIFY(!model->isRunning());
        QVERIFY(!model->errorText());
        QCOMPARE(model->checks().size(), std::size_t(3));
        QCOMPARE(model->checks()[0].name, std::string("device-uri (-v)"));
        QCOMPARE(model->checks()[1].name, std::string("printer-is-shared"));
        QCOMPARE(model->checks()[2].name, std::string("driver (-m)"));
        for (const auto& check : model->checks())
            QVERIFY(check.applied());
        QVERIFY2(QRegularExpression("^Added Desk in [0-9.]+ m?s, 3 settings verified$")
                     .match(stage_.store->statusLine())
                     .hasMatch(),
            qUtf8Printable(stage_.store->statusLine()));
        QCOMPARE(stage_.store->revision(), revision + 1);
        QVERIFY(std::any_of(stage_.store->printers().begin(), stage_.store->printers().end(),
            [](const auto& p) { return p.name == "Desk"; }));
        QCOMPARE(makeAndModel(*stage_.store, "Desk"), std::optional<std::string>("HP DeskJet Series"));
    }

    void addsAQueueWithAChosenPPDFile()
    {
        auto model = AddPrinterModel::create(*stage_.store);
        QStringList asked;
        std::optional<QString> answer;
        model->setFileChooser([&](const QString& title, const QString& folder, const auto& chosen) {
            asked << title << folder;
            chosen(answer);
        });
        QStringList finished;
        auto sheet = present(model, &finished);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Sheets");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        auto* file = part<MiddleElidedLabel>(sheet, "addPrinter.ppdFile");
        QCOMPARE(file->fullText(), QString("No file chosen"));
        QCOMPARE(file->font(), QApplication::font());
        auto* choose = part<QPushButton>(sheet, "addPrinter.choosePPD");
        QCOMPARE(choose->text(), QString("Choose PPD File…"));

        const QString path = QString::fromStdString(TestSupport::supportFile("PPDs/sheets-office.ppd"));
        answer = path;
        QTest::mouseClick(choose, Qt::LeftButton);
        QCOMPARE(asked, (QStringList { "Choose a PPD", "/usr/share/ppd" }));
        QCOMPARE(model->ppdFile(), std::optional<QString>(path));
        QCOMPARE(file->fullText(), path);
        // The font the sheet asked for, not what fontconfig made of it.
        QCOMPARE(file->font(), Fonts::monospaced());
        QCOMPARE(model->driver(), Driver::file);
        // Cancelling the panel keeps the file.
        answer.reset();
        QTest::mouseClick(choose, Qt::LeftButton);
        QCOMPARE(model->ppdFile(), std::optional<QString>(path));
        QCOMPARE(part<SelectableText>(sheet, "addPrinter.command")->text(),
            QString("/usr/sbin/lpadmin -p Sheets -v file:///dev/null -P ") + path + " -o printer-is-shared=false -E");
        QVERIFY(grabInto(sheet, "add-printer-sheet-ppd-file"));

        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, cupsTimeout);
        QCOMPARE(finished, QStringList { "Sheets" });
        QVERIFY(stage_.store->statusLine().startsWith("Added Sheets in "));
        QCOMPARE(makeAndModel(*stage_.store, "Sheets"), std::optional<std::string>("Sheets Office Laser"));
    }

    void ppdPanelOpensWithoutWaiting()
    {
        // The platform's panel opens over the sheet and returns at once; the
        // file is taken when the user accepts it.
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        const QString path = QString::fromStdString(TestSupport::supportFile("PPDs/sheets-office.ppd"));
        for (const bool accept : { false, true }) {
            QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.choosePPD"), Qt::LeftButton);
            QPointer<QFileDialog> shown = shownPanel();
            QVERIFY(shown);
            QCOMPARE(shown->objectName(), QString("addPrinter.ppdPanel"));
            QCOMPARE(shown->windowTitle(), QString("Choose a PPD"));
            QVERIFY(!model->ppdFile());
            if (accept) {
                shown->selectFile(path);
                QMetaObject::invokeMethod(shown, "accept");
            } else {
                shown->reject();
            }
            QTRY_VERIFY(!shown);
        }
        QCOMPARE(model->ppdFile(), std::optional<QString>(path));
        sheet->close();
    }

    void aPPDFileThatIsNoRegularFileIsRefused()
    {
        // lpadmin -P would wait for ever on a FIFO without a writer. The path
        // typed into the panel is refused as soon as it is checked, and a
        // submission that gets it all the same ends at once with the reason.
        QTemporaryDir folder;
        const QString fifo = folder.path() + "/driver.ppd";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Piped");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.choosePPD"), Qt::LeftButton);
        QPointer<QFileDialog> panel = shownPanel();
        QVERIFY(panel);
        part<QLineEdit>(panel, "fileNameEdit")->setText(fifo);
        QMetaObject::invokeMethod(panel, "accept");
        QTRY_VERIFY(!panel);
        QCOMPARE(model->ppdFile(), std::optional<QString>(fifo));

        auto* error = part<SelectableText>(sheet, "addPrinter.ppdFileError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QString("Not a regular file but a named pipe (FIFO)"));
        QVERIFY(!model->canSubmit());
        QVERIFY(!part<QPushButton>(sheet, "addPrinter.submit")->isEnabled());
        QCOMPARE(model->faultyField(), std::optional<AddPrinterModel::Field>(AddPrinterModel::Field::driver));
        QVERIFY(grabInto(sheet, "add-printer-sheet-fifo"));

        QVERIFY(!QCoro::waitFor(model->submit()));
        const QString refusal
            = "lpadmin not run: the PPD file (-P) " + fifo + " is a named pipe (FIFO), not a regular file";
        QCOMPARE(model->errorText(), std::optional<QString>(refusal));
        QCOMPARE(stage_.store->statusLine(), "ERROR: add Piped: " + refusal);
        QVERIFY(!printerNamed(*stage_.store, "Piped"));
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void modifiesAQueue()
    {
        auto model = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Office"));
        QStringList finished;
        auto sheet = present(model, &finished);
        QCOMPARE(part<SelectableText>(sheet, "addPrinter.title")->text(), QString("Modify Office"));
        QCOMPARE(part<SelectableText>(sheet, "addPrinter.fixedName")->text(), QString("Office"));
        QVERIFY(!sheet->findChild<QLineEdit*>("addPrinter.name"));
        auto* save = part<QPushButton>(sheet, "addPrinter.submit");
        QCOMPARE(save->text(), QString("Save"));
        QVERIFY(!save->isEnabled());
        QVERIFY(part<QAbstractButton>(sheet, "addPrinter.driver.keep")->isChecked());
        QCOMPARE(part<QLabel>(sheet, "addPrinter.keepNote")->text(),
            QString("The queue keeps its PPD and all option defaults."));
        QCOMPARE(part<QLineEdit>(sheet, "addPrinter.location")->text(), QString("Room 4"));

        type(part<QLineEdit>(sheet, "addPrinter.location"), "Room 2");
        QCOMPARE(part<SelectableText>(sheet, "addPrinter.command")->text(),
            QString("/usr/sbin/lpadmin -p Office -L 'Room 2'"));
        QVERIFY(save->isEnabled());
        const auto revision = stage_.store->revision();
        QTest::keyClick(part<QLineEdit>(sheet, "addPrinter.location"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, cupsTimeout);
        QCOMPARE(finished, QStringList { "Office" });
        QVERIFY2(QRegularExpression("^Modified Office in [0-9.]+ m?s, 1 setting verified$")
                     .match(stage_.store->statusLine())
                     .hasMatch(),
            qUtf8Printable(stage_.store->statusLine()));
        QCOMPARE(stage_.store->revision(), revision + 1);
        QCOMPARE(attributes(*stage_.store, "Office").string("printer-location"), std::optional<std::string>("Room 2"));

        // Only the driver: verified by the queue's PPD.
        auto driverOnly = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Office"));
        driverOnly->setDriver(Driver::list);
        driverOnly->setSelectedModel("drv:///sample.drv/generic.ppd");
        QVERIFY(driverOnly->canSubmit());
        QVERIFY(QCoro::waitFor(driverOnly->submit()));
        QCOMPARE(driverOnly->checks().size(), std::size_t(1));
        QCOMPARE(driverOnly->checks()[0].name, std::string("driver (-m)"));
        QVERIFY(stage_.store->statusLine().endsWith(", 1 setting verified"));
        QVERIFY(stage_.store->statusLine().startsWith("Modified Office in "));
    }

    void failuresShowInsideTheSheet_data()
    {
        QTest::addColumn<bool>("modifying");
        QTest::addColumn<QString>("lpadmin");
        QTest::addColumn<QString>("error");
        // The field the sheet marks, as AddPrinterModel::Field, or -1.
        QTest::addColumn<int>("field");
        QTest::newRow("read-back differs") << true << "exit 0\n"
                                           << "Not applied: printer-location (-L) (wanted Room 9, is Room 4); "
                                              "printer-is-shared (wanted true, is false)"
                                           << int(AddPrinterModel::Field::location);
        QTest::newRow("modify refused") << true << "exit 2\n"
                                        << "lpadmin exited 2; nothing verified" << -1;
        QTest::newRow("add refused silently") << false << "exit 1\n"
                                              << "lpadmin exited 1" << -1;
        QTest::newRow("add forbidden") << false << "echo 'lpadmin: FORBIDDEN' >&2\nexit 1\n"
                                       << "lpadmin: FORBIDDEN\n\nThis needs an admin account or membership in "
                                          "lpadmin:\nsudo usermod -a -G lpadmin "
                                       << -1;
    }

    void failuresShowInsideTheSheet()
    {
        QFETCH(bool, modifying);
        QFETCH(QString, lpadmin);
        QFETCH(QString, error);
        QFETCH(int, field);
        const TestSupport::StandInTools tool("lpadmin", lpadmin.toStdString());
        auto model = modifying ? AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Annex"))
                               : AddPrinterModel::create(*stage_.store);
        QStringList finished;
        auto sheet = present(model, &finished);
        if (modifying) {
            type(part<QLineEdit>(sheet, "addPrinter.location"), "Room 9");
            tick(part<QCheckBox>(sheet, "addPrinter.shared"));
        } else {
            type(part<QLineEdit>(sheet, "addPrinter.name"), "Refused");
            type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        }
        const QString command = model->command();
        const auto revision = stage_.store->revision();
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
            // A new submission starts clean.
            QVERIFY(!model->errorText());
            QVERIFY(model->checks().empty());
            QVERIFY(!part<SelectableText>(sheet, "addPrinter.error")->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), cupsTimeout);
        }
        QVERIFY(sheet);
        QVERIFY(finished.isEmpty());
        QVERIFY2(model->errorText()->startsWith(error), qUtf8Printable(*model->errorText()));
        QCOMPARE(
            model->faultyField(), field < 0 ? std::nullopt : std::optional(static_cast<AddPrinterModel::Field>(field)));
        auto* label = part<SelectableText>(sheet, "addPrinter.error");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), *model->errorText());
        QCOMPARE(label->parentWidget()->findChildren<QLabel*>().constFirst()->property("symbol").toString(),
            QString("xmark.circle.fill"));
        QCOMPARE(stage_.store->statusLine(),
            QString("ERROR: ") + (modifying ? "modify Annex" : "add Refused") + ": " + *model->errorText());
        QCOMPARE(stage_.store->revision(), revision + 2);
        // The form is as it was, ready for another try.
        QCOMPARE(model->command(), command);
        QVERIFY(part<QPushButton>(sheet, "addPrinter.submit")->isEnabled());
        if (modifying) QVERIFY(grabInto(sheet, "modify-printer-sheet-error"));
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void longContentStaysOnScreenAndReadable()
    {
        // A 127-byte name, a long device URI and an lpadmin that refuses with
        // one long word: the body scrolls, nothing is cut off and the buttons
        // stay in reach.
        const std::string word(1500, 'x');
        const TestSupport::StandInTools tool("lpadmin", "printf 'lpadmin: %s\\n' '" + word + "' >&2\nexit 1\n");
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        const QString name = "_" + QString(126, QChar('n'));
        type(part<QLineEdit>(sheet, "addPrinter.name"), name);
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null?" + QString(200, QChar('u')));
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), cupsTimeout);
        QCOMPARE(model->errorText(), std::optional<QString>("lpadmin: " + QString::fromStdString(word)));
        QTRY_VERIFY(sheet->height() <= availableHeight(sheet));
        QCOMPARE(sheet->size().width(), 600);

        auto* body = part<QScrollArea>(sheet, "addPrinter.body");
        auto* command = part<SelectableText>(sheet, "addPrinter.command");
        auto* error = part<SelectableText>(sheet, "addPrinter.error");
        QCOMPARE(error->text(), *model->errorText());
        for (auto* text : { command, error }) {
            // Wrapped within the body's width, and as tall as its lines.
            QVERIFY(text->mapTo(body->widget(), QPoint(text->width(), 0)).x() <= body->viewport()->width());
            QTRY_VERIFY2(text->height() >= text->heightForWidth(text->width()), qUtf8Printable(text->objectName()));
        }
        // The error sits below the command, not over it, and is scrolled
        // into view.
        QVERIFY(error->mapTo(body->widget(), QPoint(0, 0)).y()
            >= command->mapTo(body->widget(), QPoint(0, command->height())).y());
        QTRY_VERIFY(!error->visibleRegion().isEmpty());
        for (const char* button : { "addPrinter.submit", "addPrinter.cancel" })
            QVERIFY(reachable(part<QPushButton>(sheet, button), sheet));
        body->ensureWidgetVisible(command, 0, 0);
        QVERIFY(command->visibleRegion().boundingRect().top() == 0);
        QVERIFY(grabInto(sheet, "add-printer-sheet-long-error"));
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void aRunningSubmissionUsesTheValuesItStartedWith()
    {
        // Hold every IPP worker so that the existence check waits.
        auto* pool = Workers::ipp();
        const int held = pool->maxThreadCount();
        const auto release = std::make_shared<QSemaphore>();
        // The workers are let go however the test ends.
        const std::unique_ptr<QSemaphore, std::function<void(QSemaphore*)>> letGo(
            release.get(), [held](QSemaphore* semaphore) { semaphore->release(held); });
        for (int i = 0; i < held; ++i)
            pool->start([release] { release->acquire(); });
        QTRY_COMPARE(pool->activeThreadCount(), held);

        const QString ppd = QString::fromStdString(TestSupport::supportFile("PPDs/sheets-office.ppd"));
        auto model = AddPrinterModel::create(*stage_.store);
        model->setFileChooser([ppd](const QString&, const QString&, const auto& chosen) { chosen(ppd); });
        QStringList finished;
        auto sheet = present(model, &finished);
        auto* nameField = part<QLineEdit>(sheet, "addPrinter.name");
        type(nameField, "Fresh");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        QTest::mouseClick(part<QAbstractButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.choosePPD"), Qt::LeftButton);
        tick(part<QCheckBox>(sheet, "addPrinter.shared"));
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QVERIFY(model->isRunning());

        // The form is locked while the check waits on cupsd; typing changes
        // nothing, and a name changed anyway does not redirect the run.
        for (const char* field : { "addPrinter.name", "addPrinter.deviceURI", "addPrinter.description" })
            QVERIFY(!part<QLineEdit>(sheet, field)->isEnabled());
        QVERIFY(!part<QAbstractButton>(sheet, "addPrinter.driver.list")->isEnabled());
        QVERIFY(!part<QCheckBox>(sheet, "addPrinter.shared")->isEnabled());
        QTest::keyClicks(nameField, "Annex");
        QCOMPARE(model->name(), QString("Fresh"));
        model->setName("Annex");
        release->release(held);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, cupsTimeout);

        QCOMPARE(finished, QStringList { "Fresh" });
        QVERIFY2(stage_.store->statusLine().startsWith("Added Fresh in "), qUtf8Printable(stage_.store->statusLine()));
        QCOMPARE(makeAndModel(*stage_.store, "Fresh"), std::optional<std::string>("Sheets Office Laser"));
        QCOMPARE(attributes(*stage_.store, "Fresh").boolean("printer-is-shared"), std::optional<bool>(true));
        // The existing queue of the edited name is untouched: no PPD, not
        // shared.
        QVERIFY(!QFile::exists(QString::fromStdString(PrivateCupsd::shared().directory() + "/ppd/Annex.ppd")));
        QCOMPARE(attributes(*stage_.store, "Annex").boolean("printer-is-shared"), std::optional<bool>(false));
    }

    void addingAQueueTheStoreDoesNotKnowYetFails()
    {
        PrinterStore unrefreshed;
        auto model = AddPrinterModel::create(unrefreshed);
        model->setName("Annex");
        model->setDeviceURI("file:///dev/null");
        QVERIFY(!model->nameError());
        QVERIFY(!QCoro::waitFor(model->submit()));
        QCOMPARE(model->errorText(), std::optional<QString>("queue Annex already exists (use set to change it)"));
        QCOMPARE(
            unrefreshed.statusLine(), QString("ERROR: add Annex: queue Annex already exists (use set to change it)"));
        QCOMPARE(unrefreshed.revision(), 1);
    }

    void passwordsInDeviceURIsStayHiddenAndUserInfoIsNotCompared()
    {
        // cupsd keeps a password with "?" and "#" and reports the URI without
        // its user-info.
        auto model = AddPrinterModel::create(*stage_.store);
        model->setDriver(Driver::list);
        model->setSelectedModel("drv:///sample.drv/generic.ppd");
        auto sheet = present(model);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Scanner");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "ipp://scan:a?b#c9x@127.0.0.1:9/ipp/print");
        QVERIFY(!part<SelectableText>(sheet, "addPrinter.command")->text().contains("a?b#c9x"));
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, cupsTimeout);
        QVERIFY2(!model->errorText(), qUtf8Printable(model->errorText().value_or("")));
        QVERIFY(stage_.store->statusLine().startsWith("Added Scanner in "));
        {
            GuiThreadGuard::TestCodeMayBlock witness;
            QCOMPARE(PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-v", "Scanner" }).message(),
                std::string("device for Scanner: ipp://127.0.0.1:9/ipp/print"));
        }

        // lpadmin repeats a URI it refuses: the sheet and the status line show
        // its reason masked and without the deprecation notice.
        auto refused = AddPrinterModel::create(*stage_.store);
        refused->setDriver(Driver::list);
        refused->setSelectedModel("drv:///sample.drv/generic.ppd");
        refused->setName("Refused2");
        refused->setDeviceURI("ipp://scan:s3cret@host:notaport/ipp/print");
        QVERIFY(!QCoro::waitFor(refused->submit()));
        const QString error = refused->errorText().value_or("");
        QVERIFY2(error.startsWith("lpadmin: Bad device-uri \"ipp://scan:"), qUtf8Printable(error));
        QVERIFY2(!error.contains("s3cret") && !error.contains("deprecated"), qUtf8Printable(error));
        QCOMPARE(stage_.store->statusLine(), "ERROR: add Refused2: " + error);
    }

    // A description and location that hold a URI with a password show it
    // masked in the Modify sheet's fields and its command. A field left alone
    // sends nothing; an edited field keeps every password it still shows
    // masked, and sends a new one as typed.
    void passwordsInTheDescriptionAndLocationStayHiddenAndKept()
    {
        const std::string description = "Copier ipp://bob:pw-info@copier.example/ipp";
        const std::string location = "smb://WG;carol:pw-place@srv/q";
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueue("Copier");
        }
        lpadmin({ "-p", "Copier", "-D", description, "-L", location });
        const auto stored
            = [&](const char* attribute) { return attributes(*stage_.store, "Copier").string(attribute).value_or(""); };
        auto model = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Copier"));
        auto sheet = present(model);
        auto* descriptionField = part<QLineEdit>(sheet, "addPrinter.description");
        auto* locationField = part<QLineEdit>(sheet, "addPrinter.location");
        QCOMPARE(descriptionField->text(), QString("Copier ipp://bob:•••••••@copier.example/ipp"));
        QCOMPARE(locationField->text(), QString("smb://WG;carol:••••••••@srv/q"));

        // The location edited around its password, the description left alone.
        type(locationField, "Hall " + locationField->text());
        auto* command = part<SelectableText>(sheet, "addPrinter.command");
        QCOMPARE(command->text(), QString("/usr/sbin/lpadmin -p Copier -L 'Hall smb://WG;carol:••••••••@srv/q'"));
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, cupsTimeout);
        QVERIFY2(!model->errorText(), qUtf8Printable(model->errorText().value_or("")));
        QCOMPARE(stored("printer-location"), "Hall " + location);
        QCOMPARE(stored("printer-info"), description);
        QVERIFY(!stage_.store->statusLine().contains("pw-"));

        // A password typed anew replaces the stored one.
        auto again = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Copier"));
        again->setDescriptionText("Copier ipp://bob:new-pw@copier.example/ipp");
        QVERIFY(!again->command().contains("new-pw"));
        QVERIFY(QCoro::waitFor(again->submit()));
        QCOMPARE(stored("printer-info"), std::string("Copier ipp://bob:new-pw@copier.example/ipp"));
        QCOMPARE(stored("printer-location"), "Hall " + location);
        lpadmin({ "-x", "Copier" });
    }

    void lineBreaksAreRefusedByTheFormAndNeverRunLpadmin()
    {
        auto model = AddPrinterModel::create(*stage_.store);
        auto sheet = present(model);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Reception");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        auto* submit = part<QPushButton>(sheet, "addPrinter.submit");
        QVERIFY(submit->isEnabled());
        // Pasting keeps the line breaks and tabs in a line edit.
        const auto paste = [](QLineEdit* field, const QString& text) {
            field->setFocus();
            field->selectAll();
            QGuiApplication::clipboard()->setText(text);
            QTest::keySequence(field, QKeySequence::Paste);
            QCOMPARE(field->text(), text);
        };
        struct Case {
            const char* field;
            const char* error;
            QString pasted;
            QString message;
        };
        const Case cases[] = {
            { "addPrinter.description", "addPrinter.descriptionError",
                "Front desk\n</Printer>\n<Printer ghost>\nDeviceURI file:///dev/null", "Can’t contain line breaks" },
            { "addPrinter.location", "addPrinter.locationError", "Room\t2",
                "Can’t contain tabs or other control characters" },
            { "addPrinter.deviceURI", "addPrinter.deviceURIError", "file:///dev/null\r\nDenyUser root",
                "Can’t contain line breaks" },
        };
        for (const auto& c : cases) {
            auto* field = part<QLineEdit>(sheet, c.field);
            const QString before = field->text();
            paste(field, c.pasted);
            auto* error = part<SelectableText>(sheet, c.error);
            QVERIFY2(error->isVisible(), c.field);
            QCOMPARE(error->text(), c.message);
            QVERIFY(!submit->isEnabled());
            QTest::keyClick(sheet, Qt::Key_Return);
            QVERIFY(!model->isRunning());
            if (QString(c.field) == "addPrinter.description") QVERIFY(grabInto(sheet, "add-printer-sheet-line-break"));
            type(field, before.isEmpty() ? QString("Lobby") : before);
            QVERIFY(!error->isVisible());
        }
        QVERIFY(submit->isEnabled());

        // Past the form, the library refuses the value before lpadmin runs,
        // and the focus goes to the field it names.
        model->setDeviceURI("file:///dev/null");
        model->setDescriptionText("Front desk\n</Printer>");
        QVERIFY(!QCoro::waitFor(model->submit()));
        QCOMPARE(model->errorText(),
            std::optional<QString>("lpadmin not run: the description (-D) can’t contain line breaks or other "
                                   "control characters"));
        sheet->focusFault();
        QTRY_VERIFY(part<QLineEdit>(sheet, "addPrinter.description")->hasFocus());
        {
            GuiThreadGuard::TestCodeMayBlock witness;
            QVERIFY(!stage_.store->client()->queueExists("Reception"));
        }
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void aFailedSubmissionFocusesTheFieldAtFault()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueue("Latecomer");
        }
        struct Case {
            const char* what;
            QString name;
            QString uri;
            const char* focused;
        };
        const Case cases[] = {
            // Added by someone else after the list was read.
            { "name taken", "Latecomer", "file:///dev/null", "addPrinter.name" },
            // lpadmin repeats the URI it refuses; the password with a blank
            // stays masked in the sheet and the status line.
            { "device URI", "Lab", "ipp://alice:open sesame@192.0.2.1/ipp/print", "addPrinter.deviceURI" },
        };
        for (const auto& c : cases) {
            auto model = AddPrinterModel::create(*stage_.store);
            model->setDriver(Driver::list);
            model->setSelectedModel("drv:///sample.drv/generic.ppd");
            auto sheet = present(model);
            type(part<QLineEdit>(sheet, "addPrinter.name"), c.name);
            type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), c.uri);
            part<QLineEdit>(sheet, "addPrinter.location")->setFocus();
            QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), cupsTimeout);
            QVERIFY2(model->errorText(), c.what);
            QTRY_VERIFY2(part<QWidget>(sheet, c.focused)->hasFocus(), c.what);
            const QString shown = *model->errorText() + stage_.store->statusLine();
            QVERIFY2(!shown.contains("sesame"), qUtf8Printable(shown));
            if (QString(c.what) == "device URI") {
                QVERIFY2(model->errorText()->contains("Bad device-uri \"ipp://alice:•••••••••••@192.0.2.1"),
                    qUtf8Printable(*model->errorText()));
                QVERIFY(grabInto(sheet, "add-printer-sheet-masked-uri"));
            }
            sheet->reject();
            QTRY_VERIFY(!sheet);
        }

        // A modify whose PPD file lpadmin cannot use: the driver choice.
        auto model = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Annex"));
        auto sheet = present(model);
        QTest::mouseClick(part<QToolButton>(sheet, "addPrinter.driver.file"), Qt::LeftButton);
        model->setPPDFile(QStringLiteral("/nonexistent/missing.ppd"));
        part<QLineEdit>(sheet, "addPrinter.location")->setFocus();
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), cupsTimeout);
        QVERIFY(model->errorText());
        QTRY_VERIFY2(part<QPushButton>(sheet, "addPrinter.choosePPD")->hasFocus(), qUtf8Printable(*model->errorText()));
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    void aQueueDeletedWhileItsModifySheetIsOpen()
    {
        // What happens to the queue while the sheet is open.
        enum class Meanwhile {
            deleted,
            // Deleted and added again, by another user or in a shell.
            replaced,
            // Deleted after Tarnel's check and before lpadmin -p, which then
            // makes it anew; Tarnel deletes what its run made.
            deletedBeforeLpadmin,
        };
        struct Case {
            const char* queue;
            Meanwhile meanwhile;
            QString error;
            // lpstat -p's witness: its exit status and how its answer begins.
            int lpstatStatus;
            std::string lpstatSays;
        };
        const Case cases[] = {
            { "Doomed", Meanwhile::deleted, "no such queue Doomed", 1, "" },
            { "Reborn", Meanwhile::replaced,
                "Not applied: Reborn was deleted and added again since this sheet was opened, so nothing was "
                "changed on the new queue Reborn. Open Modify Printer… again to change the new queue.",
                0, "printer Reborn is idle" },
            { "Moving", Meanwhile::deletedBeforeLpadmin,
                "Not applied: Moving was deleted before lpadmin ran, so lpadmin made a new queue Moving, which Tarnel "
                "deleted again; nothing of this change reached the queue you were changing",
                1, "" },
        };
        for (const auto& c : cases) {
            {
                GuiThreadGuard::TestCodeMayBlock setup;
                PrivateCupsd::shared().addQueue(c.queue);
            }
            auto model = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, c.queue));
            auto sheet = present(model);
            type(part<QLineEdit>(sheet, "addPrinter.location"), "Basement");
            const TestSupport::StandInTools tools;
            if (c.meanwhile == Meanwhile::deletedBeforeLpadmin) {
                tools.tool("lpadmin", "/usr/sbin/lpadmin -x \"$2\" || exit 9\nexec /usr/sbin/lpadmin \"$@\"");
            } else {
                GuiThreadGuard::TestCodeMayBlock elsewhere;
                PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", c.queue });
                if (c.meanwhile == Meanwhile::replaced) PrivateCupsd::shared().addQueue(c.queue);
            }
            QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), cupsTimeout);
            QCOMPARE(model->errorText(), std::optional<QString>(c.error));
            QCOMPARE(part<SelectableText>(sheet, "addPrinter.error")->text(), c.error);
            QCOMPARE(stage_.store->statusLine(), QString("ERROR: modify ") + c.queue + ": " + c.error);
            // The sheet stays open with what was typed.
            QCOMPARE(part<QLineEdit>(sheet, "addPrinter.location")->text(), QString("Basement"));
            if (c.meanwhile == Meanwhile::deletedBeforeLpadmin)
                QVERIFY(grabInto(sheet, "modify-printer-sheet-replaced"));
            {
                GuiThreadGuard::TestCodeMayBlock witness;
                const auto lpstat = DudiVed::CupsTools::run("/usr/bin/lpstat", { "-p", c.queue });
                QCOMPARE(lpstat.status, c.lpstatStatus);
                QVERIFY2(lpstat.message().starts_with(c.lpstatSays), lpstat.message().c_str());
            }
            if (c.meanwhile == Meanwhile::replaced) {
                // The new queue did not get the location.
                QCOMPARE(attributes(*stage_.store, c.queue).string("printer-location").value_or(""), std::string());
                QVERIFY(grabInto(sheet, "modify-printer-sheet-reborn"));
            }
            sheet->reject();
            QTRY_VERIFY(!sheet);
        }
    }

    void aDriverThatLeavesNoPPDIsNotApplied()
    {
        // IPP Everywhere with a printer that never answers: lpadmin exits 0
        // and leaves the queue without a driver once the wait is over.
        const TestSupport::StandInPrinter printer(std::nullopt);
        auto model = AddPrinterModel::create(*stage_.store);
        model->setDriverWaitLimit(std::chrono::milliseconds(1500));
        model->setName("Unanswered");
        model->setDeviceURI(QString::fromStdString(printer.uri()));
        QCOMPARE(model->driver(), Driver::everywhere);
        QVERIFY(!QCoro::waitFor(model->submit()));
        QVERIFY(!model->isSettingUpDriver());
        // The queue is there all the same, as a raw queue, and the error says so.
        QCOMPARE(model->errorText(),
            std::optional<QString>("Not applied: driver (-m) (wanted everywhere, is nothing). Unanswered was added "
                                   "all the same, as a raw queue without a driver, so the name Unanswered is taken: "
                                   "modify the queue to choose a driver, or delete it"));
        {
            GuiThreadGuard::TestCodeMayBlock witness;
            QCOMPARE(DudiVed::CupsTools::run("/usr/bin/lpstat", { "-p", "Unanswered" }).status, 0);
        }
        QCOMPARE(stage_.store->statusLine(), QString("ERROR: add Unanswered: ") + *model->errorText());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(PrivateCupsd::shared().directory() + "/ppd/Unanswered.ppd")));
    }

    // cupsd makes an IPP Everywhere queue's PPD after lpadmin, from the
    // printer's answer: the sheet says it is waiting, and the verdict comes
    // once the driver is there.
    void ippEverywhereWaitsForCupsdToSetUpTheDriver()
    {
        const TestSupport::StandInPrinter printer(std::chrono::milliseconds(800));
        const QString uri = QString::fromStdString(printer.uri());
        // libcups names the PPD it makes "<model> - IPP Everywhere".
        const std::string nickName = " - IPP Everywhere\"";
        const std::string ppdFolder = PrivateCupsd::shared().directory() + "/ppd/";
        const auto ppdHas = [&](const std::string& queue, const std::string& text) {
            QFile ppd(QString::fromStdString(ppdFolder + queue + ".ppd"));
            return ppd.open(QIODevice::ReadOnly) && ppd.readAll().contains(QByteArray::fromStdString(text));
        };
        const auto lpoptions = [](const std::string& queue) {
            GuiThreadGuard::TestCodeMayBlock witness;
            return DudiVed::CupsTools::run("/usr/bin/lpoptions", { "-p", queue, "-l" }).message();
        };

        auto model = AddPrinterModel::create(*stage_.store);
        QStringList finished;
        auto sheet = present(model, &finished);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Everywhere");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), uri);
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(model->isSettingUpDriver(), 20000);
        QVERIFY(part<QLabel>(sheet, "addPrinter.settingUpDriver")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRunning(), 70000);
        QCOMPARE(model->errorText(), std::optional<QString>());
        QCOMPARE(finished, QStringList { "Everywhere" });
        QVERIFY(stage_.store->statusLine().startsWith("Added Everywhere in "));
        QVERIFY(ppdHas("Everywhere", nickName));
        QVERIFY(lpoptions("Everywhere").find("cupsPrintQuality") != std::string::npos);

        // The modify road: the old driver's PPD stays until cupsd has made the new one.
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Changing", "admin-office.ppd");
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-p", "Changing", "-v", printer.uri() });
        }
        auto modify = AddPrinterModel::create(*stage_.store, attributes(*stage_.store, "Changing"));
        modify->setDriver(Driver::everywhere);
        QSignalSpy settingUp(modify.get(), &AddPrinterModel::isSettingUpDriverChanged);
        QVERIFY(QCoro::waitFor(modify->submit()));
        QCOMPARE(modify->errorText(), std::optional<QString>());
        QCOMPARE(settingUp.count(), 2);
        QVERIFY(!modify->isSettingUpDriver());
        QVERIFY(ppdHas("Changing", nickName));
        const std::string options = lpoptions("Changing");
        QVERIFY2(options.find("cupsPrintQuality") != std::string::npos && options.find("Duplex") == std::string::npos,
            options.c_str());
    }

    void closingTheSheetLetsTheSubmissionFinish()
    {
        const HeldTool lpadmin("lpadmin", DudiVed::CupsTools::lpadminPath);
        auto model = AddPrinterModel::create(*stage_.store);
        std::weak_ptr<AddPrinterModel> watched = model;
        model->setDriver(Driver::list);
        model->setSelectedModel("drv:///sample.drv/generic.ppd");
        QStringList finished;
        auto sheet = present(model, &finished);
        type(part<QLineEdit>(sheet, "addPrinter.name"), "Late");
        type(part<QLineEdit>(sheet, "addPrinter.deviceURI"), "file:///dev/null");
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.submit"), Qt::LeftButton);
        QVERIFY(model->isRunning());
        QTest::mouseClick(part<QPushButton>(sheet, "addPrinter.cancel"), Qt::LeftButton);
        model.reset();
        QTRY_VERIFY(!sheet);
        QVERIFY(!watched.expired());
        lpadmin.open();
        QTRY_VERIFY2_WITH_TIMEOUT(!finished.isEmpty(), qUtf8Printable(stage_.store->statusLine()), cupsTimeout);
        QCOMPARE(finished, QStringList { "Late" });
        QVERIFY(stage_.store->statusLine().startsWith("Added Late in "));
        QTRY_VERIFY(watched.expired());
    }
};

QTEST_MAIN(AddPrinterSheetTests)
#include "AddPrinterSheetTests.moc"
