// A big, busy cupsd: 2,000 queues and 25,000 held jobs, written into its
// folder before it starts. cupsd counts "queued-job-count" by walking every
// active job for every queue, so a listing that asks for it takes seconds per
// thousand queues; the store lists the queues without it and counts the jobs
// from one Get-Jobs reply. Times an in-process libcups client that lists the
// queues as the store does (CUPS-Get-Printers for the same attributes on one
// connection, a row of those attributes per queue), `lpstat -p` on the same
// cupsd, then the store's refresh: the time until the queue list is shown and
// the time until the job counts follow. Prints the time to the list over the
// time of `lpstat -p`, then, last, over the time of the libcups client:
// "ratio: X".
//
// With TARNEL_BENCH_OLD_ROAD set it also times the listing that asks cupsd
// for the counts (over ten seconds).
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "HeldJobs.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"

#include <cups/cups.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudiVed;

constexpr int queueCount = 2000;
constexpr int jobCount = 25000;
constexpr int runs = 3;

std::string queueName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Busy-%04d", index + 1);
    return name;
}

TestSupport::PreparedQueues prepare()
{
    TestSupport::PreparedQueues prepared;
    for (int i = 0; i < queueCount; ++i) {
        const std::string name = queueName(i);
        prepared.printersConf += "<Printer " + name + ">\nInfo Busy laser " + std::to_string(i + 1) + "\nLocation Hall "
            + std::to_string(i / 100 + 1)
            + "\nDeviceURI file:///dev/null\nState Idle\nStateTime 0\nAccepting Yes\nShared No\n"
              "JobSheets none none\nQuotaPeriod 0\nPageLimit 0\nKLimit 0\nOpPolicy default\n"
              "ErrorPolicy stop-printer\n</Printer>\n";
    }
    for (int id = 1; id <= jobCount; ++id) {
        // Queues get uneven shares: every seventh job goes to the first ten.
        const int queue = id % 7 == 0 ? id % 10 : id % queueCount;
        HeldJobs::add(prepared, id, queueName(queue));
    }
    prepared.cupsdConf = HeldJobs::unlimitedJobs;
    return prepared;
}

double secondsOf(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A queue as the libcups client lists it: the attributes the store asks for.
struct LibcupsRow {
    std::string name;
    int state = 0;
    std::vector<std::string> reasons;
    std::string message;
    bool accepting = false;
    std::string info;
    std::string location;
    std::string deviceURI;
};

std::string textOf(ipp_attribute_t* attribute)
{
    const char* text = ippGetString(attribute, 0, nullptr);
    return text ? text : "";
}

// The queue list as an in-process libcups client makes it: one connection,
// one CUPS-Get-Printers for the store's attributes, a row per printer group.
// The rows; empty when cupsd gives no reply.
std::vector<LibcupsRow> listWithLibcups()
{
    std::vector<const char*> requested;
    for (const auto& name : PrinterSummary::requestedAttributes())
        requested.push_back(name.c_str());
    http_t* connection
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (connection == nullptr) return {};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(requested.size()), nullptr, requested.data());
    ipp_t* response = cupsDoRequest(connection, request, "/");
    std::vector<LibcupsRow> rows;
    LibcupsRow row;
    bool inPrinter = false;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
         attribute = ippNextAttribute(response)) {
        const char* name = ippGetName(attribute);
        if (name == nullptr) {
            // A separator between printer groups.
            if (inPrinter && !row.name.empty()) rows.push_back(std::move(row));
            row = {};
            inPrinter = false;
            continue;
        }
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER) continue;
        inPrinter = true;
        const std::string_view key = name;
        if (key == "printer-name")
            row.name = textOf(attribute);
        else if (key == "printer-state")
            row.state = ippGetInteger(attribute, 0);
        else if (key == "printer-state-reasons")
            for (int i = 0; i < ippGetCount(attribute); ++i)
                row.reasons.emplace_back(ippGetString(attribute, i, nullptr));
        else if (key == "printer-state-message")
            row.message = textOf(attribute);
        else if (key == "printer-is-accepting-jobs")
            row.accepting = ippGetBoolean(attribute, 0) != 0;
        else if (key == "printer-info")
            row.info = textOf(attribute);
        else if (key == "printer-location")
            row.location = textOf(attribute);
        else if (key == "device-uri")
            row.deviceURI = textOf(attribute);
    }
    if (inPrinter && !row.name.empty()) rows.push_back(std::move(row));
    ippDelete(response);
    httpClose(connection);
    return rows;
}

struct Refresh {
    double list = -1;
    double counts = -1;
    qint64 jobs = 0;
    std::size_t printers = 0;
    QString statusLine;
};

// One refresh of a fresh store: the time until the list is shown and until
// the refresh ends with the counts.
Refresh timeRefresh(QCoreApplication& application)
{
    Refresh result;
    PrinterStore store;
    QElapsedTimer clock;
    QObject::connect(&store, &PrinterStore::printersChanged, &application, [&] {
        if (result.list < 0 && !store.printers().empty()) result.list = secondsOf(clock);
    });
    QObject::connect(&store, &PrinterStore::isRefreshingChanged, &application, [&] {
        if (store.isRefreshing()) return;
        result.counts = secondsOf(clock);
        result.printers = store.printers().size();
        for (const auto& p : store.printers())
            result.jobs += p.jobCount;
        result.statusLine = store.statusLine();
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &application, [&] {
        clock.start();
        store.refresh();
    });
    application.exec();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<TestSupport::PrivateCupsd> cupsd;
    QElapsedTimer setUp;
    setUp.start();
    try {
        cupsd = std::make_unique<TestSupport::PrivateCupsd>(prepare());
    } catch (const std::exception& error) {
        std::printf("cannot start cupsd: %s\nratio: unavailable\n", error.what());
        return 1;
    }
    std::printf("cupsd with %d queues and %d held jobs up in %.1f s\n", queueCount, jobCount, secondsOf(setUp));

    QCoreApplication application(argc, argv);

    std::vector<double> lpstat;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const ToolResult result = CupsTools::run("/usr/bin/lpstat", { "-p" });
        lpstat.push_back(secondsOf(timer));
        if (!result.succeeded()) {
            std::printf("lpstat -p failed: %s\nratio: unavailable\n", result.message().c_str());
            return 1;
        }
    }
    std::printf("lpstat -p:");
    for (const double s : lpstat)
        std::printf(" %.2f s", s);
    std::printf(", median %.2f s\n", median(lpstat));

    std::vector<double> libcups;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto rows = listWithLibcups();
        libcups.push_back(secondsOf(timer));
        if (rows.size() != queueCount) {
            std::printf("the libcups client listed %zu queues\nratio: unavailable\n", rows.size());
            return 1;
        }
    }
    std::printf("libcups client, CUPS-Get-Printers on one connection:");
    for (const double s : libcups)
        std::printf(" %.3f s", s);
    std::printf(", median %.3f s\n", median(libcups));

    if (qEnvironmentVariableIsSet("TARNEL_BENCH_OLD_ROAD")) {
        CupsClient client;
        QElapsedTimer timer;
        timer.start();
        try {
            auto requested = PrinterSummary::requestedAttributes();
            requested.push_back("queued-job-count");
            const auto groups = client.getPrinters(requested);
            std::printf("listing with queued-job-count: %zu printers in %.2f s\n", groups.size(), secondsOf(timer));
        } catch (const std::exception& error) {
            std::printf("listing with queued-job-count failed after %.2f s: %s\n", secondsOf(timer), error.what());
        }
    }

    std::vector<double> lists;
    std::vector<double> counts;
    for (int run = 0; run < runs; ++run) {
        const Refresh refresh = timeRefresh(application);
        std::printf("refresh %d: list of %zu queues in %.2f s, %lld job counts in %.2f s (%s)\n", run + 1,
            refresh.printers, refresh.list, static_cast<long long>(refresh.jobs), refresh.counts,
            qUtf8Printable(refresh.statusLine));
        if (refresh.list < 0 || refresh.printers != queueCount || refresh.jobs != jobCount) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        lists.push_back(refresh.list);
        counts.push_back(refresh.counts);
    }
    std::printf("time to the list: median %.3f s; to the counts: median %.2f s; libcups client: median %.3f s; "
                "lpstat -p: median %.2f s\n",
        median(lists), median(counts), median(libcups), median(lpstat));
    std::printf("counts against lpstat -p ratio: %.3f\n", median(counts) / median(lpstat));
    std::printf("lpstat -p ratio: %.3f\n", median(lists) / median(lpstat));
    std::printf("ratio: %.3f\n", median(lists) / median(libcups));
    return 0;
}
