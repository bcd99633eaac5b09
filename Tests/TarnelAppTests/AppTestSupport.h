// Helpers shared by the application's test programs: queue and job setup on
// the private cupsd (test code, so it may block the GUI thread), and finding
// and driving widgets.
#pragma once

#include "DudiVed/CupsAccess/CupsTools.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/SettingsWriter.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Sheets/AddPrinterModel.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/Sheets/QuickActionSheet.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Window/ContentView.h"
#include "TarnelApp/Window/Toolbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace AppTestSupport {

// How long a wait for cupsd or a tool run may take, in milliseconds.
constexpr int cupsTimeout = 20000;

// The bound of a wait for a run of a CUPS tool that may take long on a busy
// machine (lpinfo -m asks cupsd to list every installed driver: tens of
// seconds with thousands of them under load). The runner ends every run by
// its deadline, successfully or not, so a wait this long awaits the run's end
// and nothing else; the test then checks how it ended.
constexpr int toolRunBound
    = static_cast<int>(std::chrono::milliseconds(DudiVed::CupsTools::deadline).count()) + cupsTimeout;

// --- Setup on the private cupsd ---------------------------------------------

// The set-up of a test program: from now on every blocking library call on
// the GUI thread counts against the app (GuiThreadGuard); `addQueues` sets up
// the shared private cupsd as test code, which may block.
inline void setUpCupsd(const std::function<void(TestSupport::PrivateCupsd&)>& addQueues)
{
    GuiThreadGuard::install();
    GuiThreadGuard::TestCodeMayBlock setup;
    addQueues(TestSupport::PrivateCupsd::shared());
}

// The queues of the options editor's tests: Office, whose PPD has an option of
// every kind, and Raw without a PPD.
inline void addOptionsQueues(TestSupport::PrivateCupsd& cupsd)
{
    cupsd.addQueueWithPPD("Office", "optionsui-office.ppd");
    cupsd.addQueue("Raw");
}

inline void run(const std::string& tool, const std::vector<std::string>& arguments)
{
    GuiThreadGuard::TestCodeMayBlock setup;
    TestSupport::PrivateCupsd::shared().mustRun(tool, arguments);
}

inline void lpadmin(const std::vector<std::string>& arguments) { run(DudiVed::CupsTools::lpadminPath, arguments); }

inline void addQueue(const std::string& name)
{
    GuiThreadGuard::TestCodeMayBlock setup;
    TestSupport::PrivateCupsd::shared().addQueue(name);
}

// A driver that names a raster filter that is not installed: the office PPD
// with one more filter line, written into `folder` as "<name>.ppd"; returns
// its path.
inline std::string writePPDWithMissingFilter(const std::string& name, const TestSupport::TemporaryDirectory& folder)
{
    std::ifstream in(TestSupport::supportFile("PPDs/admin-office.ppd"));
    std::string ppd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ppd += "*cupsFilter: \"application/vnd.cups-raster 50 tarnel-no-such-filter\"\n";
    return folder.write(name + ".ppd", ppd);
}

// A queue with the driver of writePPDWithMissingFilter. `more` goes to
// lpadmin after the PPD.
inline void addQueueWithMissingFilter(
    const std::string& name, const TestSupport::TemporaryDirectory& folder, const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments
        = { "-p", name, "-E", "-v", "file:///dev/null", "-P", writePPDWithMissingFilter(name, folder) };
    arguments.insert(arguments.end(), more.begin(), more.end());
    run(DudiVed::CupsTools::lpadminPath, arguments);
}

// The queues of the detail pane's tests: Lab (raw, paused), Spare, Laser with
// a PPD, and Broken, whose driver names a filter that is not installed (its
// PPD written into `folder`, `more` for lpadmin).
inline void addDetailQueues(TestSupport::PrivateCupsd& cupsd, const TestSupport::TemporaryDirectory& folder,
    const std::vector<std::string>& more = {})
{
    cupsd.addQueue("Lab");
    cupsd.pause("Lab");
    cupsd.addQueue("Spare");
    cupsd.addQueueWithPPD("Laser", "admin-office.ppd");
    addQueueWithMissingFilter("Broken", folder, more);
}

inline int submit(const std::string& queue, const std::string& title = "test job")
{
    GuiThreadGuard::TestCodeMayBlock setup;
    return TestSupport::PrivateCupsd::shared().submitJob(queue, title);
}

inline void submitJobs(const std::string& queue, int count)
{
    GuiThreadGuard::TestCodeMayBlock setup;
    for (int i = 0; i < count; ++i)
        TestSupport::PrivateCupsd::shared().submitJob(queue);
}

inline void hold(int id) { run(DudiVed::CupsTools::lpPath, { "-i", std::to_string(id), "-H", "hold" }); }

inline void cancel(int id) { run(DudiVed::CupsTools::cancelPath, { std::to_string(id) }); }

// Cancels a job; one that has ended already is left alone.
inline void cancelUnlessEnded(int id)
{
    try {
        cancel(id);
    } catch (const std::runtime_error&) {
    }
}

// A stand-in for a real tool that holds every run until the test opens the
// gate, then runs the real tool with the same arguments; so a test sees the
// run in progress however busy the machine is. The gate opens by itself when
// the test ends, and a run waits a minute at the most.
class HeldTool {
public:
    HeldTool(const std::string& name, const std::string& realPath)
        : gate_(folder_.path() + "/open")
        , tools_(name,
              "i=0\nwhile [ ! -e '" + gate_ + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nexec '"
                  + realPath + "' \"$@\"\n")
    {
    }
    ~HeldTool() { open(); }
    HeldTool(const HeldTool&) = delete;
    HeldTool& operator=(const HeldTool&) = delete;

    void open() const
    {
        if (!std::filesystem::exists(gate_)) folder_.write("open", "");
    }

private:
    TestSupport::TemporaryDirectory folder_;
    std::string gate_;
    TestSupport::StandInTools tools_;
};

// Holds every worker of a pool at a gate until the test opens it (at the
// latest when the gate goes): work started meanwhile waits behind it, so a
// test that checks "not yet" after starting work sees it however fast or
// slow the machine is. Work already running is not held: settle() first.
class HeldWorkers {
public:
    explicit HeldWorkers(QThreadPool* pool)
        : count_(pool->maxThreadCount())
    {
        for (int i = 0; i < count_; ++i)
            pool->start([gate = gate_] { gate->acquire(); });
    }
    ~HeldWorkers() { open(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    void open()
    {
        if (!opened_) gate_->release(count_);
        opened_ = true;
    }

private:
    // Shared with the held workers, which may still leave it after the gate goes.
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    int count_;
    bool opened_ = false;
};

// --- Models ----------------------------------------------------------------

// The status lines reported to a model's report function, in order; copies
// share them.
struct Lines {
    std::shared_ptr<QStringList> lines = std::make_shared<QStringList>();
    std::function<void(const QString&)> report()
    {
        return [lines = lines](const QString& line) { lines->append(line); };
    }
    QString last() const { return lines->isEmpty() ? QString() : lines->last(); }
};

// What a sheet test stands on: a shown window to open sheets over, and a
// store that has listed the private cupsd's queues.
struct SheetStage {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PrinterStore> store;

    // False when the window did not show or the queues could not be listed.
    bool start()
    {
        window = std::make_unique<QWidget>();
        window->resize(980, 640);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        store = std::make_unique<PrinterStore>();
        QCoro::waitFor(store->refresh());
        return !store->errorMessage();
    }

    void stop()
    {
        store.reset();
        window.reset();
    }

    // Opens the sheet made over the window and waits until it shows.
    template <typename Sheet> QPointer<Sheet> open(Sheet* sheet) const
    {
        sheet->open();
        if (!QTest::qWaitForWindowExposed(sheet)) qWarning("sheet not exposed");
        return sheet;
    }
};

// The store's row for the queue of that name; null when there is none.
inline const PrinterSummary* printerNamed(const PrinterStore& store, const QString& name)
{
    for (const auto& printer : store.printers())
        if (printer.name == name) return &printer;
    return nullptr;
}

// --- The application's window ---------------------------------------------

// Keeps this program's settings in `folder`: out of the user's own, and
// apart from every other test program (or second run of this one) that
// ctest runs at the same time. Call before the first QSettings is made.
inline void keepSettingsIn(const std::string& folder, const QString& application)
{
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QCoreApplication::setApplicationName(application);
}

// What the next window starts with: the remembered queue (none clears it)
// and detail tab.
inline void remember(const std::optional<QString>& queue, const QString& tab = QStringLiteral("jobs"))
{
    // After what the windows before wrote.
    SettingsWriter::forget();
    QSettings settings;
    settings.clear();
    if (queue) settings.setValue("selectedQueue", *queue);
    settings.setValue("detailTab", tab);
}

// --- Widgets ---------------------------------------------------------------

// Whether a text shown in a column of limited width is `whole`: the whole
// text, or its start and its end around one "…".
inline bool isWholeOrMiddleCut(const QString& shown, const QString& whole)
{
    if (shown == whole) return true;
    const QChar ellipsis(0x2026);
    const qsizetype cut = shown.indexOf(ellipsis);
    if (cut < 0 || shown.indexOf(ellipsis, cut + 1) >= 0) return false;
    const QString start = shown.left(cut);
    const QString end = shown.mid(cut + 1);
    return start.size() + end.size() < whole.size() && whole.startsWith(start) && whole.endsWith(end);
}

// The child widget of that object name, with a warning when there is none.
template <typename T> T* part(QWidget* root, const QString& name)
{
    auto* found = root->findChild<T*>(name);
    if (!found) qWarning("no widget %s", qUtf8Printable(name));
    return found;
}

// The widget or action of that object name anywhere in the view's window
// (the toolbar, the dialogs and the sheets sit beside the view); a closed
// dialog or sheet that still awaits deletion does not count. Null when there
// is none.
template <typename T> T* named(const QWidget* view, const QString& name)
{
    const auto found = view->window()->findChildren<T*>(name);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if constexpr (std::is_base_of_v<QWidget, T>)
            if ((*it)->isWindow() && (*it)->isHidden()) continue;
        return *it;
    }
    return nullptr;
}

// The model the window's detail pane shows, once the pane is there (it is
// built over a few turns of the event loop); null when no pane comes.
inline std::shared_ptr<PrinterDetailModel> detailModel(const QWidget* view)
{
    const auto pane = [view] { return named<PrinterDetailView>(view, QStringLiteral("detailPane")); };
    if (!pane() && !QTest::qWaitFor([&] { return pane() != nullptr; }, 5000)) return nullptr;
    return pane()->model();
}

// The model of the options editor that the detail pane shows on its Options
// tab; null while there is no such editor.
inline std::shared_ptr<OptionsModel> optionsModel(const QWidget* view)
{
    auto* pane = named<PrinterDetailView>(view, QStringLiteral("detailPane"));
    auto* editor = pane ? pane->findChild<OptionsView*>(QStringLiteral("optionsView")) : nullptr;
    return editor ? editor->model() : nullptr;
}

// The model of the window's open quick-action or add/modify sheet, or null
// while none is open.
inline std::shared_ptr<QuickActionModel> quickActionModel(const QWidget* view)
{
    auto* sheet = named<QuickActionSheet>(view, QStringLiteral("quickActionSheet"));
    return sheet && sheet->isVisible() ? sheet->model() : nullptr;
}

inline std::shared_ptr<AddPrinterModel> addPrinterModel(const QWidget* view)
{
    auto* sheet = named<AddPrinterSheet>(view, QStringLiteral("addPrinterSheet"));
    return sheet && sheet->isVisible() ? sheet->model() : nullptr;
}

// Shows the add sheet's driver list and waits for the lpinfo -m run that
// fills it to end, as long as the runner lets it run; true when it listed
// drivers (at once when the list was loaded before).
inline bool listDrivers(AddPrinterSheet* sheet)
{
    const auto model = sheet->model();
    QSignalSpy failed(model.get(), &AddPrinterModel::modelsErrorChanged);
    QTest::mouseClick(part<QAbstractButton>(sheet, QStringLiteral("addPrinter.driver.list")), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !model->models().empty() || !failed.isEmpty(); }, toolRunBound)
        && !model->models().empty();
}

// The text of the child label of that object name, or "<missing NAME>".
inline QString labelText(const QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// The action of that object name among those a menu or toolbar shows.
inline QAction* entry(const QWidget* shown, const QString& objectName)
{
    for (auto* action : shown->actions())
        if (action->objectName() == objectName) return action;
    return nullptr;
}

// Replaces the field's text by typing, as a user would; characters beyond
// ASCII arrive as text of a key the keyboard does not name.
inline void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    if (!field->text().isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(field, QString(c));
        } else {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Lets everything already started run to its end: posted events (layout
// requests, deferred deletes, queued continuations) and every call on the
// worker pools, with what it resumes on the GUI thread, until a turn of the
// event loop leaves the pools idle. A test that checks that something did not
// happen calls this first instead of sleeping: whatever would have happened
// has happened by then. Bounded by `limit` (a hung worker is its own failure).
inline void settle(std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto pools = { Workers::ipp(), Workers::tools() };
    for (int idleTurns = 0; idleTurns < 2 && std::chrono::steady_clock::now() < deadline;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool idle = true;
        for (QThreadPool* pool : pools)
            if (!pool->waitForDone(0)) {
                idle = false;
                pool->waitForDone(10);
            }
        idleTurns = idle ? idleTurns + 1 : 0;
    }
}

// Carries out the layout requests pending now and those they raise in turn,
// and nothing else: work under way stays where it is.
inline void settleLayout()
{
    for (int turn = 0; turn < 8; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Draws the widget as it is shown, once its layout has settled, and checks
// that it shows something: the picture has the widget's size and more than
// one colour. With TARNEL_GRABS naming a folder the picture is kept there as
// NAME.png, to be looked at; otherwise nothing is written.
// A text that can reorder the text around it: a direction mark or control
// other than the isolation that keeps a name apart.
inline bool reorders(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || u == 0x2066 || u == 0x2067 || u == 0x200E || u == 0x200F;
    });
}

inline bool grabInto(QWidget* widget, const QString& name)
{
    settleLayout();
    const QImage picture = widget->grab().toImage();
    if (picture.isNull() || picture.size() != widget->size() * widget->devicePixelRatio()) return false;
    const QRgb first = picture.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; ++y)
        for (int x = 0; x < picture.width() && !drawn; ++x)
            drawn = picture.pixel(x, y) != first;
    if (!drawn) return false;
    const QString folder = qEnvironmentVariable("TARNEL_GRABS");
    return folder.isEmpty()
        || (QDir().mkpath(folder) && picture.save(folder + QStringLiteral("/") + name + QStringLiteral(".png")));
}

// Whether the child lies inside the root's visible area (not clipped away by
// a parent, not outside the window).
inline bool reachable(QWidget* child, QWidget* root)
{
    if (!child->isVisible()) return false;
    const QRect inRoot(child->mapTo(root, QPoint(0, 0)), child->size());
    if (!root->rect().contains(inRoot)) return false;
    return child->visibleRegion().boundingRect().size() == child->size();
}

// A right-click as the platform delivers it, through the window: the press
// and release, and the context-menu request the window makes of the press.
inline void rightClick(QWidget* viewport, const QPoint& point)
{
    QWidget* top = viewport->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, viewport->mapTo(top, point));
}

// The application's window, shown and active (shortcuts reach the active
// window only); `content` is its root view.
struct ShownWindow {
    std::unique_ptr<QMainWindow> main = TarnelApp().body();
    ContentView* content = main->findChild<ContentView*>();

    ShownWindow()
    {
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
    }

    PrinterStore& store() const { return content->store(); }
    WindowToolbar* toolbar() const { return named<WindowToolbar>(content, "toolbar"); }

    // Pictures of the window and of the dialog or sheet open over it; at a
    // scale above 1 their names say which.
    void snapshot(const QString& name) const
    {
        QVERIFY(grabInto(main.get(), name + scaleSuffix()));
        if (auto* modal = QApplication::activeModalWidget())
            QVERIFY(grabInto(modal, name + QStringLiteral("-dialog") + scaleSuffix()));
    }

    static QString scaleSuffix()
    {
        return qApp->devicePixelRatio() > 1 ? QStringLiteral("-scale%1").arg(qApp->devicePixelRatio()) : QString();
    }
};

} // namespace AppTestSupport
