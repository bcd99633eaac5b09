// Opens the application's window against a private cupsd with 500 queues (or
// as many as TARNEL_BENCH_QUEUES says; beyond 500, one queue in four has a
// PPD), and watches the GUI thread while the window lists the queues, loads
// every driver, and then does what stalled it with real work:
//   - selecting a queue with 5,000 held jobs (the time until its table holds
//     them all is printed too),
//   - the Options tab on a queue whose PPD has 2,000 options, and on one with
//     the Ricoh Pro 8210S PS PPD of openprinting-ppds (the time until the rows
//     in view are made is printed too),
//   - opening the add sheet, then its first Driver List, every driver
//     lpinfo -m lists (the time until the list shows them is printed too).
// The queues with a PPD have real driver PPDs, made by the driver programs of
// openprinting-ppds, Gutenprint and hpcups (RealPPDs.h), in turn; a driver not
// installed is replaced by a small test PPD, and the output says so.
//
// The private cupsd is started first; the window then runs in a process of
// its own, started as a user starts the program, so that its clock starts
// with that process: loading the program, making the QApplication and
// building the window all count. A precise 1 ms timer runs on the GUI thread;
// the gap between two of its ticks is how long the event loop could not react
// to the user, counted from the first event the window itself processes.
// Prints the time from the process's start to the first paint, to the status
// line "Refreshed <n> printers" and to every driver loaded, each phase's
// longest gap, the longest gaps with what the window was doing, and, as its
// last line, the longest gap: "longest stall: X ms". Every figure carries the
// machine's load average when it was taken: a stall on a busy machine is the
// scheduler's as much as the window's.
#include "HeldJobs.h"
#include "RealPPDs.h"
#include "Support/GeneratedPPDs.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/SettingsFiles.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Window/ContentView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifndef TARNEL_BENCH_QUEUES
#define TARNEL_BENCH_QUEUES 500
#endif
constexpr int queueCount = TARNEL_BENCH_QUEUES;
constexpr int timeoutSeconds = 180;

// The queues with a PPD have these in turn; a driver not installed is
// replaced by the test PPD beside it.
struct DriverPPD {
    RealPPDs::Source source;
    const char* fixture;
};
const DriverPPD driverPPDs[] = {
    { RealPPDs::hpOfficejet6800, "quick-hp.ppd" },
    { RealPPDs::canonC3320L, "quick-canon.ppd" },
    { RealPPDs::hpLaserJet4, "quick-generic.ppd" },
    { RealPPDs::hpLaserJetP2015, "quick-xerox.ppd" },
    { RealPPDs::lexmarkCS920, "quick-ricoh.ppd" },
};

std::string queueName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, queueCount > 999 ? "Office-%04d" : "Office-%03d", index + 1);
    return name;
}

// Each queue with a PPD up to 500 of them; beyond that one queue in four has
// one and the others are raw. cupsd works each PPD over before it opens its
// socket, over a minute for 2,000 on a loaded machine.
constexpr int ppdEvery = queueCount > 500 ? 4 : 1;
constexpr int ppdQueueCount = (queueCount + ppdEvery - 1) / ppdEvery;

// The queues of the phases after start-up, listed after the others.
constexpr int jobCount = 5000;
const std::string jobsQueue = "Zeta-Jobs";
const std::string largeOptionsQueue = "Zeta-Options";
const std::string ricohQueue = "Zeta-Ricoh";
constexpr int largeOptionCount = 2000;

// What the window's process is told of the queues.
struct Layout {
    int queues = 0;
    int withPPD = 0;
    bool ricoh = false;
};

double loadAverage()
{
    double oneMinute = -1;
    std::ifstream("/proc/loadavg") >> oneMinute;
    return oneMinute;
}

// The load average beside a figure.
std::string load()
{
    char text[32];
    std::snprintf(text, sizeof text, "(load %.2f)", loadAverage());
    return text;
}

std::string queueEntry(const std::string& name, bool isDefault, const std::string& info, const std::string& location)
{
    const std::string tag = isDefault ? "DefaultPrinter" : "Printer";
    return "<" + tag + " " + name + ">\nInfo " + info + "\nLocation " + location
        + "\nDeviceURI file:///dev/null\nState Idle\nStateTime 0\nAccepting Yes\nShared No\n"
          "JobSheets none none\nQuotaPeriod 0\nPageLimit 0\nKLimit 0\nOpPolicy default\n"
          "ErrorPolicy stop-printer\n</"
        + tag + ">\n";
}

// Idle queues on file:///dev/null with a location and a description, the
// first one the server default, with the driver PPDs in turn; then the
// queues of the later phases. `folder` keeps the PPD files made.
TestSupport::PreparedQueues prepareQueues(const TestSupport::TemporaryDirectory& folder, Layout& layout)
{
    std::vector<std::string> ppdFiles;
    for (const DriverPPD& driver : driverPPDs) {
        if (const auto text = RealPPDs::make(driver.source)) {
            ppdFiles.push_back(folder.write(std::to_string(ppdFiles.size()) + ".ppd", *text));
            std::printf("driver PPD: %s, %zu bytes\n", driver.source.label, text->size());
        } else {
            ppdFiles.push_back(TestSupport::supportFile(std::string("PPDs/") + driver.fixture));
            std::printf(
                "note: %s is not installed; its queues have the test PPD %s\n", driver.source.label, driver.fixture);
        }
    }
    TestSupport::PreparedQueues prepared;
    for (int i = 0; i < queueCount; ++i) {
        const std::string name = queueName(i);
        prepared.printersConf
            += queueEntry(name, i == 0, "Floor " + std::to_string(i / 40 + 1) + " laser " + std::to_string(i + 1),
                "Building " + std::string(1, static_cast<char>('A' + i % 5)) + ", room " + std::to_string(100 + i));
        if (i % ppdEvery != 0) continue;
        prepared.ppds.emplace_back(name, ppdFiles[static_cast<std::size_t>(i / ppdEvery) % ppdFiles.size()]);
    }
    layout.queues = queueCount;
    layout.withPPD = ppdQueueCount;

    prepared.printersConf += queueEntry(jobsQueue, false, "Print room", "Basement");
    for (int id = 1; id <= jobCount; ++id)
        HeldJobs::add(prepared, id, jobsQueue);
    prepared.cupsdConf = HeldJobs::unlimitedJobs;
    prepared.printersConf += queueEntry(largeOptionsQueue, false, "Large driver", "Basement");
    prepared.ppds.emplace_back(
        largeOptionsQueue, folder.write("large.ppd", TestSupport::manyOptions(largeOptionCount)));
    layout.queues += 2;
    layout.withPPD += 1;
    if (const auto ricoh = RealPPDs::make(RealPPDs::ricohPro8210S)) {
        prepared.printersConf += queueEntry(ricohQueue, false, "Production printer", "Basement");
        prepared.ppds.emplace_back(ricohQueue, folder.write("ricoh.ppd", *ricoh));
        layout.queues += 1;
        layout.withPPD += 1;
        layout.ricoh = true;
        std::printf("driver PPD: %s, %zu bytes\n", RealPPDs::ricohPro8210S.label, ricoh->size());
    } else {
        std::printf("note: %s is not installed; its phase is left out\n", RealPPDs::ricohPro8210S.label);
    }
    return prepared;
}

// The environment variable that hands the window's process the time at which
// it was started, in nanoseconds of CLOCK_MONOTONIC.
constexpr const char* startedAtVariable = "TARNEL_BENCH_STARTED_AT";

qint64 monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What the window is busy with, for the report of the longest gaps.
enum class Phase {
    starting,
    refreshing,
    loadingDrivers,
    settled,
    selectingJobs,
    optionsTab,
    largeOptions,
    ricohOptions,
    addSheet,
    driverList,
};
constexpr Phase allPhases[]
    = { Phase::starting, Phase::refreshing, Phase::loadingDrivers, Phase::settled, Phase::selectingJobs,
          Phase::optionsTab, Phase::largeOptions, Phase::ricohOptions, Phase::addSheet, Phase::driverList };

const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::starting:
        return "before the first paint";
    case Phase::refreshing:
        return "until the refreshed line";
    case Phase::loadingDrivers:
        return "driver loading";
    case Phase::settled:
        return "after driver loading";
    case Phase::selectingJobs:
        return "selecting the queue with 5,000 jobs";
    case Phase::optionsTab:
        return "the Options tab of that queue";
    case Phase::largeOptions:
        return "options editor, 2,000-option PPD";
    case Phase::ricohOptions:
        return "options editor, Ricoh Pro 8210S PS PPD";
    case Phase::addSheet:
        return "opening the add sheet";
    case Phase::driverList:
        return "the add sheet's first Driver List";
    }
    return "";
}

struct Stall {
    double milliseconds;
    double at;
    Phase phase;
};

double millisecondsOf(qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// Times every event the GUI thread delivers from its event loop and keeps the
// longest ones, to tell what a stall was made of.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Delivery {
        double milliseconds;
        QString what;
        Phase phase;
    };

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (window != nullptr && firstWindowEvent < 0 && receiver->isWidgetType()
            && (receiver == window || window->isAncestorOf(static_cast<QWidget*>(receiver))))
            firstWindowEvent = clock();
        const bool outermost = depth_ == 0;
        // Nested deliveries are timed only to trace what a slow one held.
        if (!outermost && (!trace || depth_ > 3)) return deliver(receiver, event);
        // Described before delivery: the receiver may be gone afterwards.
        const QString what = describe(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool handled = deliver(receiver, event);
        const double took = millisecondsOf(timer.nsecsElapsed());
        if (!outermost) {
            if (took > 0.5) std::fprintf(stderr, "trace: %*s%.1f ms: %s\n", 2 * depth_, "", took, qUtf8Printable(what));
            return handled;
        }
        if (recording && took > 4) longest.push_back({ took, what, phase ? *phase : Phase::starting });
        if (trace && took > 1)
            std::fprintf(
                stderr, "trace: %.1f ms until %.1f ms: %s\n", took, millisecondsOf(clock()), qUtf8Printable(what));
        return handled;
    }

    bool recording = false;
    std::vector<Delivery> longest;
    // What the window is busy with.
    const Phase* phase = nullptr;
    // The window, once it is built, and the time of the first event it or
    // one of its widgets received after that.
    const QWidget* window = nullptr;
    qint64 firstWindowEvent = -1;
    // Nanoseconds since the process started.
    qint64 (*clock)() = nullptr;
    // With TARNEL_BENCH_TRACE set, every delivery over 1 ms and every stall
    // over 10 ms goes to the error output.
    bool trace = false;

private:
    static QString describe(const QObject* receiver, const QEvent* event)
    {
        return QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') + receiver->objectName()
            + QStringLiteral(" event ") + QString::number(event->type());
    }

    bool deliver(QObject* receiver, QEvent* event)
    {
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        return handled;
    }

    int depth_ = 0;
};

} // namespace

// The environment variable that tells the window's process how many queues
// cupsd lists, how many of them have a PPD, and whether the Ricoh queue is
// there: "<queues> <with PPD> <0 or 1>".
constexpr const char* layoutVariable = "TARNEL_BENCH_LAYOUT";

// The visible options editor of `queue`, once it shows its rows.
const OptionsView* shownOptions(const QWidget* window, const std::string& queue)
{
    for (const OptionsView* view : window->findChildren<OptionsView*>()) {
        if (view->isVisible() && view->model()->queue() == QString::fromStdString(queue)) return view;
    }
    return nullptr;
}

// The window's process: `startedAt` is when it was started.
int runWindow(int argc, char** argv, qint64 startedAt, const Layout& layout)
{
    static qint64 origin = startedAt;
    const auto sinceStart = [] { return monotonicNanoseconds() - origin; };
    TarnelApp::paintWithOneHelperThread();
    TimedApplication application(argc, argv);
    application.clock = +[] { return monotonicNanoseconds() - origin; };
    QCoreApplication::setOrganizationName(QStringLiteral("TarnelBenchmark"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    // As the program does before its window reads its settings.
    SettingsFiles::avoidUnreadable();
    // A queue in the middle of the list is selected, as it was when the
    // window was last closed, with the jobs showing: its detail pane and the
    // toolbar's quick actions follow the store as well.
    QSettings().setValue(QStringLiteral("selectedQueue"), QString::fromStdString(queueName(queueCount / 2)));
    QSettings().setValue(QStringLiteral("detailTab"), QStringLiteral("jobs"));

    const auto window = TarnelApp().body();
    const double built = millisecondsOf(sinceStart());
    auto* content = qobject_cast<ContentView*>(window->centralWidget());
    PrinterStore& store = content->store();

    Phase phase = Phase::starting;
    application.phase = &phase;
    double firstPaint = -1;
    double refreshed = -1;
    double driversLoaded = -1;
    std::string refreshedLoad;
    std::string driversLoad;
    bool painted = false;
    std::vector<Stall> stalls;

    // The phases after start-up: when each began, when it was done (the
    // table full, the rows in view made) and the load average then.
    struct Step {
        Phase phase;
        double began = -1;
        double done = -1;
        std::string load;
    };
    std::vector<Step> steps;
    // What ends the current step; the next one starts a little after.
    std::function<bool()> stepDone;
    std::function<void()> nextStep;

    struct PaintWatch : QObject {
        bool* painted;
        explicit PaintWatch(bool* flag)
            : painted(flag)
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) *painted = true;
            return QObject::eventFilter(watched, event);
        }
    } paintWatch(&painted);
    application.installEventFilter(&paintWatch);

    // One step: `act` starts it, `done` tells when what it awaits is on
    // screen. Each step gets at most a minute.
    const auto begin = [&](Phase p, std::function<void()> act, std::function<bool()> done) {
        phase = p;
        steps.push_back({ p, millisecondsOf(sinceStart()), -1, load() });
        stepDone = std::move(done);
        act();
    };
    const QString jobsName = QString::fromStdString(jobsQueue);
    const auto jobsTableFull = [&] {
        for (const QTableView* table : window->findChildren<QTableView*>(QStringLiteral("jobs.table"))) {
            if (table->isVisible() && table->model() && table->model()->rowCount() == jobCount) return true;
        }
        return false;
    };
    const auto optionsShown = [&](const std::string& queue, std::size_t least) {
        const OptionsView* view = shownOptions(window.get(), queue);
        return view && view->model()->rowCount() >= least && !view->rows().empty() && !view->isMakingRows();
    };
    // The add sheet and its driver list, and the drivers the list showed.
    QPointer<AddPrinterSheet> addSheet;
    QPointer<QListView> driverList;
    int driverCount = 0;
    std::vector<std::function<void()>> script = {
        [&] {
            begin(
                Phase::selectingJobs, [&] { content->selectFromList(jobsName); }, jobsTableFull);
        },
        [&] {
            begin(
                Phase::optionsTab, [&] { content->setDetailTab(DetailTab::options); },
                [&] { return optionsShown(jobsQueue, 1); });
        },
        [&] {
            begin(
                Phase::largeOptions, [&] { content->selectFromList(QString::fromStdString(largeOptionsQueue)); },
                [&] { return optionsShown(largeOptionsQueue, largeOptionCount); });
        },
        [&] {
            if (!layout.ricoh) {
                nextStep();
                return;
            }
            begin(
                Phase::ricohOptions, [&] { content->selectFromList(QString::fromStdString(ricohQueue)); },
                [&] { return optionsShown(ricohQueue, 1); });
        },
        [&] {
            begin(
                Phase::addSheet,
                [&] {
                    content->addPrinter();
                    // Looked up once: a search of the window on every tick
                    // would be a stall of the benchmark's own.
                    addSheet = window->findChild<AddPrinterSheet*>(QStringLiteral("addPrinterSheet"));
                },
                [&] { return addSheet && addSheet->isVisible(); });
        },
        [&] {
            begin(
                Phase::driverList,
                [&] {
                    if (!addSheet) return;
                    driverList = addSheet->findChild<QListView*>(QStringLiteral("addPrinter.models"));
                    if (auto* list = addSheet->findChild<QAbstractButton*>(QStringLiteral("addPrinter.driver.list")))
                        list->click();
                },
                [&] {
                    if (!addSheet || !driverList) return false;
                    driverCount = static_cast<int>(addSheet->model()->models().size());
                    return driverList->isVisible() && driverList->model()->rowCount() > 0;
                });
        },
        [&] { QCoreApplication::quit(); },
    };
    std::size_t scripted = 0;
    nextStep = [&] {
        stepDone = nullptr;
        if (scripted < script.size()) script[scripted++]();
    };

    const QString refreshedLine = QStringLiteral("Refreshed %1 printers").arg(layout.queues);
    QObject::connect(&store, &PrinterStore::statusLineChanged, &application, [&] {
        if (refreshed < 0 && store.statusLine().startsWith(refreshedLine)) {
            refreshed = millisecondsOf(sinceStart());
            refreshedLoad = load();
            phase = Phase::loadingDrivers;
        }
    });
    const auto checkDrivers = [&] {
        if (driversLoaded < 0 && store.drivers().size() == static_cast<std::size_t>(layout.queues)
            && store.driverFilters().size() == static_cast<std::size_t>(layout.withPPD)) {
            driversLoaded = millisecondsOf(sinceStart());
            driversLoad = load();
            phase = Phase::settled;
            // A little longer, for what follows the last driver.
            QTimer::singleShot(500, &application, [&] { nextStep(); });
        }
    };
    QObject::connect(&store, &PrinterStore::driversChanged, &application, checkDrivers);
    QObject::connect(&store, &PrinterStore::driverFiltersChanged, &application, checkDrivers);

    // The watchdog: a gap between two ticks is a stall of the event loop.
    // The first gap runs from the window's first event to the first tick.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    qint64 last = -1;
    QObject::connect(&tick, &QTimer::timeout, &application, [&] {
        const qint64 now = sinceStart();
        if (last < 0) last = application.firstWindowEvent;
        if (last >= 0) {
            stalls.push_back({ millisecondsOf(now - last), millisecondsOf(now), phase });
            if (application.trace && now - last > 10'000'000)
                std::fprintf(
                    stderr, "trace: stall %.1f ms until %.1f ms\n", millisecondsOf(now - last), millisecondsOf(now));
        }
        last = now;
        if (painted && firstPaint < 0) {
            firstPaint = millisecondsOf(now);
            if (phase == Phase::starting) phase = Phase::refreshing;
        }
        if (stepDone && !steps.empty()) {
            Step& step = steps.back();
            const bool timedOut = millisecondsOf(now) - step.began > 60'000;
            if (stepDone() || timedOut) {
                if (!timedOut) step.done = millisecondsOf(now);
                stepDone = nullptr;
                // What follows on screen belongs to the step too.
                QTimer::singleShot(500, &application, [&] { nextStep(); });
            }
        }
    });

    QTimer::singleShot(timeoutSeconds * 1000, &application, [&] {
        std::printf("gave up after %d s\n", timeoutSeconds);
        QCoreApplication::exit(1);
    });

    application.trace = qEnvironmentVariableIsSet("TARNEL_BENCH_TRACE");
    application.recording = true;
    application.window = window.get();
    tick.start();
    window->show();
    const int status = application.exec();

    std::printf("%d queues, %d of them with a PPD%s, then the queues of the phases below\n", queueCount, ppdQueueCount,
        ppdEvery > 1 ? " (one queue in four)" : "");
    std::printf("from the process's start: window built %.0f ms, first event of the window %.0f ms\n", built,
        millisecondsOf(application.firstWindowEvent));
    std::printf("first paint: %.0f ms\n", firstPaint);
    std::printf("status line \"%s\": %.0f ms %s\n", qUtf8Printable(refreshedLine), refreshed, refreshedLoad.c_str());
    std::printf("drivers of %d queues loaded: %.0f ms %s\n", layout.queues, driversLoaded, driversLoad.c_str());
    std::printf("the Driver List lists %d drivers\n", driverCount);
    for (const Step& step : steps) {
        const char* what = step.phase == Phase::selectingJobs ? "the table full"
            : step.phase == Phase::driverList                 ? "the drivers listed"
            : step.phase == Phase::addSheet                   ? "the sheet shown"
                                                              : "the rows in view made";
        if (step.done < 0)
            std::printf("%s: %s not within a minute %s\n", phaseName(step.phase), what, step.load.c_str());
        else
            std::printf(
                "%s: %s after %.0f ms %s\n", phaseName(step.phase), what, step.done - step.began, step.load.c_str());
    }
    if (status != 0 || refreshed < 0 || driversLoaded < 0 || stalls.empty()) {
        std::printf("longest stall: unavailable\n");
        return 1;
    }
    std::sort(application.longest.begin(), application.longest.end(),
        [](const auto& a, const auto& b) { return a.milliseconds > b.milliseconds; });
    for (const Phase p : allPhases) {
        double longest = 0;
        std::size_t over = 0;
        std::size_t ticks = 0;
        for (const Stall& s : stalls) {
            if (s.phase != p) continue;
            ++ticks;
            longest = std::max(longest, s.milliseconds);
            if (s.milliseconds > 16) ++over;
        }
        if (ticks == 0) {
            std::printf("%s: no tick in this phase\n", phaseName(p));
            continue;
        }
        std::printf("%s: longest stall %.1f ms, %zu above 16 ms\n", phaseName(p), longest, over);
        // The phase's slowest events, to tell what a stall was made of.
        int shown = 0;
        for (const auto& delivery : application.longest) {
            if (delivery.phase != p || delivery.milliseconds <= 16 || shown == 3) continue;
            std::printf("  slow event: %.1f ms %s\n", delivery.milliseconds, qUtf8Printable(delivery.what));
            ++shown;
        }
    }
    std::sort(
        stalls.begin(), stalls.end(), [](const Stall& a, const Stall& b) { return a.milliseconds > b.milliseconds; });
    std::printf("longest stalls:");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, stalls.size()); ++i)
        std::printf(" %.1f ms at %.0f ms (%s)%s", stalls[i].milliseconds, stalls[i].at, phaseName(stalls[i].phase),
            i + 1 < std::min<std::size_t>(5, stalls.size()) ? "," : "\n");
    std::printf("load average at the end: %.2f\n", loadAverage());
    std::printf("longest stall: %.1f ms\n", stalls.front().milliseconds);
    return 0;
}

int main(int argc, char** argv)
{
    if (const char* startedAt = std::getenv(startedAtVariable)) {
        Layout layout;
        int ricoh = 0;
        std::istringstream(qEnvironmentVariable(layoutVariable).toStdString()) >> layout.queues >> layout.withPPD
            >> ricoh;
        layout.ricoh = ricoh != 0;
        return runWindow(argc, argv, std::strtoll(startedAt, nullptr, 10), layout);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's remembered selection and tab go to the private folder's
    // home, never to the user's.
    qunsetenv("XDG_CONFIG_HOME");

    std::printf("load average at the start: %.2f\n", loadAverage());
    std::unique_ptr<TestSupport::PrivateCupsd> cupsd;
    Layout layout;
    QElapsedTimer setUp;
    try {
        const TestSupport::TemporaryDirectory ppds;
        const TestSupport::PreparedQueues prepared = prepareQueues(ppds, layout);
        setUp.start();
        cupsd = std::make_unique<TestSupport::PrivateCupsd>(prepared);
    } catch (const std::exception& error) {
        std::printf("cannot start cupsd: %s\nlongest stall: unavailable\n", error.what());
        return 1;
    }
    std::printf(
        "cupsd with %d queues up in %.0f ms %s\n", layout.queues, millisecondsOf(setUp.nsecsElapsed()), load().c_str());
    std::fflush(stdout);
    ::setenv(layoutVariable,
        (std::to_string(layout.queues) + " " + std::to_string(layout.withPPD) + " " + (layout.ricoh ? "1" : "0"))
            .c_str(),
        1);

    // The window's process: this program again, told when it was started.
    ::setenv(startedAtVariable, std::to_string(monotonicNanoseconds()).c_str(), 1);
    pid_t child = 0;
    if (const int error = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ); error != 0) {
        std::printf("cannot start the window's process: %s\nlongest stall: unavailable\n", std::strerror(error));
        return 1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status)) {
        std::printf("the window's process ended abnormally\nlongest stall: unavailable\n");
        return 1;
    }
    return WEXITSTATUS(status);
}
