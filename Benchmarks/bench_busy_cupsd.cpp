// A big, busy cupsd: 2,000 queues and 25,000 held jobs, written into its
// folder before it starts. cupsd counts "queued-job-count" by walking every
// active job for every queue, so a listing that asks for it takes seconds per
// thousand queues; the store lists the queues without it and counts the jobs
// from one Get-Jobs reply. Times `lpstat -p` on the same cupsd, then the
// store's refresh: the time until the queue list is shown and the time until
// the job counts follow. Prints, last, the time to the list over the time of
// `lpstat -p`: "ratio: X".
//
// With TARNEL_BENCH_OLD_ROAD set it also times the listing that asks cupsd
// for the counts (over ten seconds).
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"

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

// The control file of a held job, as cupsd writes it: an IPP message with the
// job's attributes.
std::string controlFile(int id, const std::string& queue)
{
    // Print-Job, the operation that made it.
    IPPMessage message(0x0002);
    IPPGroup operation { IPPTag::operationAttributes, {} };
    operation.attributes.push_back(IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }));
    operation.attributes.push_back(
        IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }));
    IPPGroup job { IPPTag::jobAttributes, {} };
    const auto add = [&job](std::string name, IPPValue value) {
        job.attributes.emplace_back(std::move(name), std::vector { std::move(value) });
    };
    add("job-id", IPPValue::integer(id));
    add("job-printer-uri", IPPValue::string(IPPTag::uri, "ipp://localhost/printers/" + queue));
    add("job-name", IPPValue::string(IPPTag::nameWithoutLanguage, "report " + std::to_string(id)));
    add("job-originating-user-name", IPPValue::string(IPPTag::nameWithoutLanguage, "bench"));
    add("job-originating-host-name", IPPValue::string(IPPTag::nameWithoutLanguage, "localhost"));
    add("job-state", IPPValue::enumeration(4));
    add("job-state-reasons", IPPValue::string(IPPTag::keyword, "job-hold-until-specified"));
    add("job-hold-until", IPPValue::string(IPPTag::keyword, "indefinite"));
    add("job-priority", IPPValue::integer(50));
    add("job-k-octets", IPPValue::integer(1));
    add("time-at-creation", IPPValue::integer(1700000000 + id));
    add("document-format", IPPValue::string(IPPTag::mimeMediaType, "text/plain"));
    message.groups = { std::move(operation), std::move(job) };
    const Bytes bytes = IPPEncoder::encode(message);
    return std::string(bytes.begin(), bytes.end());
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
        char control[16];
        char document[24];
        std::snprintf(control, sizeof control, "c%05d", id);
        std::snprintf(document, sizeof document, "d%05d-001", id);
        // Queues get uneven shares: every seventh job goes to the first ten.
        const int queue = id % 7 == 0 ? id % 10 : id % queueCount;
        prepared.spoolFiles.emplace_back(control, controlFile(id, queueName(queue)));
        prepared.spoolFiles.emplace_back(document, "held\n");
    }
    prepared.cupsdConf = "MaxJobs 0\nMaxJobsPerPrinter 0\nMaxJobsPerUser 0\n";
    return prepared;
}

double secondsOf(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    std::printf("time to the list: median %.2f s; to the counts: median %.2f s; lpstat -p: median %.2f s\n",
        median(lists), median(counts), median(lpstat));
    std::printf("counts ratio: %.3f\n", median(counts) / median(lpstat));
    std::printf("ratio: %.3f\n", median(lists) / median(lpstat));
    return 0;
}
