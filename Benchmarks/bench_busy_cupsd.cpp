// A big, busy cupsd: 2,000 queues and 25,000 held jobs, written into its
// folder before it starts. cupsd counts "queued-job-count" by walking every
// active job for every queue, so a listing that asks for it takes seconds per
// thousand queues; the store lists the queues without it and counts the jobs
// from one Get-Jobs reply.
//
// Five ways to the list of queues, each asking CUPS-Get-Printers for the
// store's attributes on one connection, timed in rounds, every round running
// each once in a new random order, so that a change of load falls on all of
// them alike:
//   - the store's refresh: the time until the queue list is shown (and,
//     apart, until the job counts follow);
//   - the store's client alone: CupsClient::getPrinters, the exchange and
//     the decoding of the reply, no rows made (where the rest goes);
//   - a buffered libcups client: it reads the reply in 64 KB pieces and
//     decodes it from memory with ippReadIO, a row per queue;
//   - libcups's own client (cupsDoRequest, which reads the reply a field at
//     a time), a row per queue;
//   - the raw exchange: the request's bytes written to the socket and the
//     reply's bytes read to its end, nothing decoded (the floor, the side the
//     store is judged against).
// The rounds are run twice: with cupsd quiet, and with two other clients
// hammering it (one asking for the same list, one for the printer URI of
// every job, each again as soon as its reply is in). `lpstat -p` on the quiet
// cupsd is timed before them. Once per run every side must list the same
// queue names. Prints, for each of the two, the time to the list over the raw
// exchange's and over the buffered client's, and last "ratio: X", the larger
// of the two ratios to the raw exchange.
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
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DudiVed;

constexpr int queueCount = 2000;
constexpr int jobCount = 25000;
constexpr int runs = 15;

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

// The rows of a CUPS-Get-Printers reply, a row per printer group.
std::vector<LibcupsRow> rowsOf(ipp_t* response)
{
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
    return rows;
}

// CUPS-Get-Printers for the store's attributes, as libcups builds it.
ipp_t* listingRequest()
{
    std::vector<const char*> requested;
    for (const auto& name : PrinterSummary::requestedAttributes())
        requested.push_back(name.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(requested.size()), nullptr, requested.data());
    return request;
}

http_t* connectToCupsd()
{
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
}

// The queue list as libcups's own client makes it: cupsDoRequest, which
// reads the reply from the socket a field at a time. The rows; empty when
// cupsd gives no reply.
std::vector<LibcupsRow> listWithLibcups()
{
    http_t* connection = connectToCupsd();
    if (connection == nullptr) return {};
    ipp_t* response = cupsDoRequest(connection, listingRequest(), "/");
    std::vector<LibcupsRow> rows = rowsOf(response);
    ippDelete(response);
    httpClose(connection);
    return rows;
}

struct MemoryReader {
    const std::vector<ipp_uchar_t>& bytes;
    std::size_t offset = 0;
};

ssize_t readFromMemory(void* context, ipp_uchar_t* buffer, size_t count)
{
    auto* reader = static_cast<MemoryReader*>(context);
    const std::size_t n = std::min(count, reader->bytes.size() - reader->offset);
    std::memcpy(buffer, reader->bytes.data() + reader->offset, n);
    reader->offset += n;
    return static_cast<ssize_t>(n);
}

// The queue list as a buffered libcups client makes it: the request sent
// with cupsSendRequest, the reply's body read in 64 KB pieces, then decoded
// from memory with ippReadIO. The rows; empty when cupsd gives no reply.
std::vector<LibcupsRow> listWithBufferedLibcups()
{
    http_t* connection = connectToCupsd();
    if (connection == nullptr) return {};
    ipp_t* request = listingRequest();
    http_status_t status = cupsSendRequest(connection, request, "/", ippLength(request));
    ippDelete(request);
    while (status == HTTP_STATUS_CONTINUE)
        status = httpUpdate(connection);
    std::vector<ipp_uchar_t> body;
    if (status == HTTP_STATUS_OK) {
        constexpr std::size_t piece = 64 * 1024;
        for (;;) {
            const std::size_t used = body.size();
            body.resize(used + piece);
            const ssize_t n = httpRead2(connection, reinterpret_cast<char*>(body.data() + used), piece);
            body.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n <= 0) break;
        }
    }
    httpClose(connection);
    MemoryReader reader { body };
    ipp_t* response = ippNew();
    ipp_state_t state;
    while ((state = ippReadIO(&reader, readFromMemory, 1, nullptr, response)) != IPP_STATE_DATA)
        if (state == IPP_STATE_ERROR) break;
    std::vector<LibcupsRow> rows = state == IPP_STATE_DATA ? rowsOf(response) : std::vector<LibcupsRow> {};
    ippDelete(response);
    return rows;
}

// Get-Jobs of every job not completed, for its printer URI, as the store's
// count asks for it.
ipp_t* jobsRequest()
{
    const char* requested = "job-printer-uri";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, &requested);
    return request;
}

// A request's bytes in an HTTP POST that asks cupsd to close the connection
// after its reply. Frees the request.
std::string rawRequest(ipp_t* request)
{
    std::vector<ipp_uchar_t> body;
    ippWriteIO(
        &body,
        [](void* context, ipp_uchar_t* buffer, size_t count) -> ssize_t {
            auto* out = static_cast<std::vector<ipp_uchar_t>*>(context);
            out->insert(out->end(), buffer, buffer + count);
            return static_cast<ssize_t>(count);
        },
        1, nullptr, request);
    ippDelete(request);
    return "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/ipp\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body.begin(), body.end());
}

// The raw exchange: the request written to cupsd's socket, the reply read
// until cupsd closes the connection. The number of bytes read, 0 on failure.
std::size_t exchangeRaw(const std::string& socketPath, const std::string& request)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return 0;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    std::size_t received = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::write(socket, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        std::vector<char> buffer(64 * 1024);
        for (ssize_t n; (n = ::read(socket, buffer.data(), buffer.size())) > 0;)
            received += static_cast<std::size_t>(n);
    }
    ::close(socket);
    return received;
}

// Two other clients asking cupsd over and over, each on a thread of its
// own, for as long as this lives: one the list of queues, one the printer
// URI of every job.
class Hammering {
public:
    Hammering(const std::string& socketPath, const std::string& listing, const std::string& jobs)
    {
        for (const std::string* request : { &listing, &jobs }) {
            clients_.emplace_back([this, socketPath, request = *request] {
                while (!stopped_)
                    if (exchangeRaw(socketPath, request) > 0) ++replies_;
            });
        }
    }
    Hammering(const Hammering&) = delete;
    Hammering& operator=(const Hammering&) = delete;
    ~Hammering()
    {
        stopped_ = true;
        for (auto& client : clients_)
            client.join();
    }
    long replies() const { return replies_; }

private:
    std::atomic<bool> stopped_ { false };
    std::atomic<long> replies_ { 0 };
    std::vector<std::thread> clients_;
};

struct Refresh {
    double list = -1;
    double counts = -1;
    qint64 jobs = 0;
    std::size_t printers = 0;
    std::vector<std::string> names;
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
        if (result.list >= 0 || store.printers().empty()) return;
        result.list = secondsOf(clock);
        for (const auto& p : store.printers())
            result.names.push_back(p.name.toStdString());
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
        const ToolResult result = CupsTools::run("/usr/bin/lpstat", { "-p" }, CupsTools::Output::whole);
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

    // The queue names a side listed, sorted.
    const auto namesOf = [](const std::vector<LibcupsRow>& rows) {
        std::vector<std::string> names;
        for (const auto& row : rows)
            names.push_back(row.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string request = rawRequest(listingRequest());
    const std::string jobs = rawRequest(jobsRequest());
    enum Side { store, client, buffered, unbuffered, raw };
    struct Times {
        std::vector<double> lists, counts, client, buffered, libcups, raw;
    };
    std::vector<std::string> expected;
    std::mt19937 random(std::random_device {}());
    // Runs the rounds; false when a side fails or lists other queues.
    const auto runRounds = [&](const char* condition, Times& times) {
        for (int run = 0; run < runs; ++run) {
            std::vector<Side> order { store, client, buffered, unbuffered, raw };
            std::shuffle(order.begin(), order.end(), random);
            for (const Side side : order) {
                QElapsedTimer timer;
                std::vector<std::string> names;
                if (side == store) {
                    Refresh refresh = timeRefresh(application);
                    std::printf("%s refresh %d: list of %zu queues in %.3f s, %lld job counts in %.2f s (%s)\n",
                        condition, run + 1, refresh.printers, refresh.list, static_cast<long long>(refresh.jobs),
                        refresh.counts, qUtf8Printable(refresh.statusLine));
                    if (refresh.list < 0 || refresh.printers != queueCount || refresh.jobs != jobCount) return false;
                    times.lists.push_back(refresh.list);
                    times.counts.push_back(refresh.counts);
                    names = std::move(refresh.names);
                    std::sort(names.begin(), names.end());
                } else if (side == raw) {
                    timer.start();
                    const std::size_t bytes = exchangeRaw(cupsd->socketPath(), request);
                    times.raw.push_back(secondsOf(timer));
                    if (bytes < 1000) {
                        std::printf("the raw exchange read %zu bytes\n", bytes);
                        return false;
                    }
                    continue;
                } else if (side == client) {
                    CupsClient ours;
                    timer.start();
                    const auto groups = ours.getPrinters(PrinterSummary::requestedAttributes());
                    times.client.push_back(secondsOf(timer));
                    for (const auto& group : groups)
                        names.push_back(group.string("printer-name").value_or(""));
                    std::sort(names.begin(), names.end());
                } else {
                    timer.start();
                    const auto rows = side == buffered ? listWithBufferedLibcups() : listWithLibcups();
                    (side == buffered ? times.buffered : times.libcups).push_back(secondsOf(timer));
                    names = namesOf(rows);
                }
                if (names.size() != queueCount) {
                    std::printf("a side listed %zu queues\n", names.size());
                    return false;
                }
                // Every side must list the same queues; checked on the first round.
                if (expected.empty()) expected = names;
                if (run == 0 && names != expected) {
                    std::printf("the sides list different queues\n");
                    return false;
                }
            }
        }
        return true;
    };
    Times quiet;
    Times busy;
    long hammered = 0;
    try {
        if (!runRounds("quiet", quiet)) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        const Hammering hammering(cupsd->socketPath(), request, jobs);
        if (!runRounds("busy", busy)) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        hammered = hammering.replies();
    } catch (const std::exception& error) {
        std::printf("a side failed: %s\nratio: unavailable\n", error.what());
        return 1;
    }
    std::printf(
        "every side lists the same %d queues; the two other clients had %ld replies meanwhile\n", queueCount, hammered);
    const auto show = [](const char* label, const std::vector<double>& times) {
        std::printf("%s:", label);
        for (const double s : times)
            std::printf(" %.3f", s);
        std::printf(" s, median %.3f s\n", median(times));
    };
    double largest = 0;
    for (const auto& [condition, times] : { std::pair { "quiet", &quiet }, std::pair { "busy", &busy } }) {
        std::printf("-- cupsd %s\n", condition);
        show("store, to the list", times->lists);
        show("store's client, exchange and decoding", times->client);
        show("buffered libcups client", times->buffered);
        show("libcups client (cupsDoRequest)", times->libcups);
        show("raw exchange", times->raw);
        std::printf("to the counts: median %.2f s\n", median(times->counts));
        std::printf(
            "%s buffered libcups client ratio: %.3f\n", condition, median(times->lists) / median(times->buffered));
        std::printf("%s libcups client (cupsDoRequest) ratio: %.3f\n", condition,
            median(times->lists) / median(times->libcups));
        std::printf(
            "%s store's client over the raw exchange: %.3f\n", condition, median(times->client) / median(times->raw));
        std::printf("%s raw exchange ratio: %.3f\n", condition, median(times->lists) / median(times->raw));
        largest = std::max(largest, median(times->lists) / median(times->raw));
    }
    std::printf("counts against lpstat -p ratio: %.3f\n", median(quiet.counts) / median(lpstat));
    std::printf("lpstat -p ratio: %.3f\n", median(quiet.lists) / median(lpstat));
    std::printf("ratio: %.3f\n", largest);
    return 0;
}
