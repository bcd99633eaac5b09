// Opens the application's window against a private cupsd with 500 queues (or
// as many as TARNEL_BENCH_QUEUES says; beyond 500, one queue in four has a
// PPD), and watches the GUI thread while the window lists the queues and
// loads every driver. The private cupsd is started first; the window then
// runs in a process of its own, started as a user starts the program, so that
// its clock starts with that process: loading the program, making the
// QApplication and building the window all count. A precise 1 ms timer runs
// on the GUI thread; the gap between two of its ticks is how long the event
// loop could not react to the user, counted from the first event the window
// itself processes. Prints the time from the process's start to the first
// paint, to the status line "Refreshed <n> printers" and to every driver
// loaded, the longest gaps with what the window was doing, and, as its last
// line, the longest gap: "longest stall: X ms".
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Window/ContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSettings>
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
#include <string>
#include <vector>

namespace {

#ifndef TARNEL_BENCH_QUEUES
#define TARNEL_BENCH_QUEUES 500
#endif
constexpr int queueCount = TARNEL_BENCH_QUEUES;
constexpr int timeoutSeconds = 180;

const char* const ppdFixtures[]
    = { "quick-generic.ppd", "quick-hp.ppd", "quick-canon.ppd", "quick-xerox.ppd", "quick-ricoh.ppd" };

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

// Idle queues on file:///dev/null with a location and a description, the
// first one the server default, with the fixture PPDs in turn.
TestSupport::PreparedQueues prepareQueues()
{
    TestSupport::PreparedQueues prepared;
    for (int i = 0; i < queueCount; ++i) {
        const std::string name = queueName(i);
        prepared.printersConf += (i == 0 ? "<DefaultPrinter " : "<Printer ") + name + ">\n";
        prepared.printersConf += "Info Floor " + std::to_string(i / 40 + 1) + " laser " + std::to_string(i + 1) + "\n";
        prepared.printersConf += "Location Building " + std::string(1, static_cast<char>('A' + i % 5)) + ", room "
            + std::to_string(100 + i) + "\n";
        prepared.printersConf += "DeviceURI file:///dev/null\nState Idle\nStateTime 0\nAccepting Yes\nShared No\n"
                                 "JobSheets none none\nQuotaPeriod 0\nPageLimit 0\nKLimit 0\nOpPolicy default\n"
                                 "ErrorPolicy stop-printer\n";
        prepared.printersConf += i == 0 ? "</DefaultPrinter>\n" : "</Printer>\n";
        if (i % ppdEvery != 0) continue;
        const char* fixture = ppdFixtures[static_cast<std::size_t>(i / ppdEvery) % std::size(ppdFixtures)];
        prepared.ppds.emplace_back(name, TestSupport::supportFile(std::string("PPDs/") + fixture));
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
enum class Phase { starting, refreshing, loadingDrivers, settled };
constexpr Phase allPhases[] = { Phase::starting, Phase::refreshing, Phase::loadingDrivers, Phase::settled };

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
        if (recording && took > 4) longest.push_back({ took, what });
        if (trace && took > 1)
            std::fprintf(
                stderr, "trace: %.1f ms until %.1f ms: %s\n", took, millisecondsOf(clock()), qUtf8Printable(what));
        return handled;
    }

    bool recording = false;
    std::vector<Delivery> longest;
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

// The window's process: `startedAt` is when it was started.
int runWindow(int argc, char** argv, qint64 startedAt)
{
    static qint64 origin = startedAt;
    const auto sinceStart = [] { return monotonicNanoseconds() - origin; };
    TarnelApp::paintWithOneHelperThread();
    TimedApplication application(argc, argv);
    application.clock = +[] { return monotonicNanoseconds() - origin; };
    QCoreApplication::setOrganizationName(QStringLiteral("TarnelBenchmark"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    // A queue in the middle of the list is selected, as it was when the
    // window was last closed: its detail pane and the toolbar's quick actions
    // follow the store as well.
    QSettings().setValue(QStringLiteral("selectedQueue"), QString::fromStdString(queueName(queueCount / 2)));

    const auto window = TarnelApp().body();
    const double built = millisecondsOf(sinceStart());
    auto* content = qobject_cast<ContentView*>(window->centralWidget());
    PrinterStore& store = content->store();

    Phase phase = Phase::starting;
    double firstPaint = -1;
    double refreshed = -1;
    double driversLoaded = -1;
    bool painted = false;
    std::vector<Stall> stalls;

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

    const QString refreshedLine = QStringLiteral("Refreshed %1 printers").arg(queueCount);
    QObject::connect(&store, &PrinterStore::statusLineChanged, &application, [&] {
        if (refreshed < 0 && store.statusLine().startsWith(refreshedLine)) {
            refreshed = millisecondsOf(sinceStart());
            phase = Phase::loadingDrivers;
        }
    });
    const auto checkDrivers = [&] {
        if (driversLoaded < 0 && store.drivers().size() == queueCount
            && store.driverFilters().size() == ppdQueueCount) {
            driversLoaded = millisecondsOf(sinceStart());
            phase = Phase::settled;
            // A little longer, for what follows the last driver.
            QTimer::singleShot(500, &application, &QCoreApplication::quit);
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

    std::printf(
        "%d queues, %d of them with a PPD%s\n", queueCount, ppdQueueCount, ppdEvery > 1 ? " (one queue in four)" : "");
    std::printf("from the process's start: window built %.0f ms, first event of the window %.0f ms\n", built,
        millisecondsOf(application.firstWindowEvent));
    std::printf("first paint: %.0f ms\n", firstPaint);
    std::printf("status line \"%s\": %.0f ms\n", qUtf8Printable(refreshedLine), refreshed);
    std::printf("drivers of %d queues loaded: %.0f ms\n", queueCount, driversLoaded);
    if (status != 0 || refreshed < 0 || driversLoaded < 0 || stalls.empty()) {
        std::printf("longest stall: unavailable\n");
        return 1;
    }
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
        if (ticks == 0)
            std::printf("%s: over before the watchdog's first tick\n", phaseName(p));
        else
            std::printf("%s: longest stall %.1f ms, %zu above 16 ms\n", phaseName(p), longest, over);
    }
    std::sort(
        stalls.begin(), stalls.end(), [](const Stall& a, const Stall& b) { return a.milliseconds > b.milliseconds; });
    std::printf("longest stalls:");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, stalls.size()); ++i)
        std::printf(" %.1f ms at %.0f ms (%s)%s", stalls[i].milliseconds, stalls[i].at, phaseName(stalls[i].phase),
            i + 1 < std::min<std::size_t>(5, stalls.size()) ? "," : "\n");
    std::sort(application.longest.begin(), application.longest.end(),
        [](const auto& a, const auto& b) { return a.milliseconds > b.milliseconds; });
    for (std::size_t i = 0; i < std::min<std::size_t>(8, application.longest.size()); ++i)
        std::printf("slow event: %.1f ms %s\n", application.longest[i].milliseconds,
            qUtf8Printable(application.longest[i].what));
    std::printf("longest stall: %.1f ms\n", stalls.front().milliseconds);
    return 0;
}

int main(int argc, char** argv)
{
    if (const char* startedAt = std::getenv(startedAtVariable))
        return runWindow(argc, argv, std::strtoll(startedAt, nullptr, 10));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's remembered selection and tab go to the private folder's
    // home, never to the user's.
    qunsetenv("XDG_CONFIG_HOME");

    std::unique_ptr<TestSupport::PrivateCupsd> cupsd;
    QElapsedTimer setUp;
    setUp.start();
    try {
        cupsd = std::make_unique<TestSupport::PrivateCupsd>(prepareQueues());
    } catch (const std::exception& error) {
        std::printf("cannot start cupsd: %s\nlongest stall: unavailable\n", error.what());
        return 1;
    }
    std::printf("cupsd with %d queues up in %.0f ms\n", queueCount, millisecondsOf(setUp.nsecsElapsed()));
    std::fflush(stdout);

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
