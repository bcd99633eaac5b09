// Captures the Get-Jobs reply that bench_ipp_decode reads beside the printer
// list: a private cupsd with five queues holding 5,000 jobs answers the
// Get-Jobs request of the jobs table (every queue, its eleven attributes), and
// the raw reply body is written to the given file. Not part of the build; from
// the repository root, after building build/<dir> with the tests:
//
//   g++ -std=c++20 -fsanitize=address,undefined -ISources -ITests \
//       Benchmarks/capture_cups_get_jobs.cpp build/<dir>/Tests/libTestSupport.a \
//       build/<dir>/Sources/DudiVed/libDudiVed.a -lcairo -o /tmp/capture-jobs
//   /tmp/capture-jobs Benchmarks/data/cups-get-jobs-5000.ipp
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"
#include "DudiVed/Queues/JobSummary.h"
#include "Support/PrivateCupsd.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace DudiVed;

namespace {

IPPGroup operationGroup(const std::string& uri, const std::string& user)
{
    return { IPPTag::operationAttributes,
        { IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }),
            IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }),
            IPPAttribute::string("printer-uri", IPPTag::uri, { uri }),
            IPPAttribute::string("requesting-user-name", IPPTag::nameWithoutLanguage, { user }) } };
}

UnixSocketHTTP::Response post(const std::string& socket, const std::string& resource, const IPPMessage& message)
{
    const auto response
        = UnixSocketHTTP::request("POST", socket, resource, "application/ipp", IPPEncoder::encode(message), 60, 600);
    if (response.status != 200) {
        std::fprintf(stderr, "HTTP status %lld\n", static_cast<long long>(response.status));
        std::exit(1);
    }
    return response;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    // cupsd keeps 500 jobs unless told otherwise.
    cupsd.stop();
    // Appended settings take effect only because cupsd is stopped before and restarted after the
    // write; "MaxJobs 0" lifts the 500-job cap noted above, so all 5,000 jobs can stay.
    std::ofstream(cupsd.directory() + "/cupsd.conf", std::ios::app) << "MaxJobs 0\nPreserveJobHistory No\n";
    cupsd.start();

    const char* queues[] = { "office-laser", "Lab_2_Colour", "reception", "warehouse-labels", "Café-printer" };
    for (const char* queue : queues)
        cupsd.addQueue(queue);
    const char* users[] = { "alice", "bob", "carol", "dmitri", "eva-maria" };
    const char* titles[] = { "Quarterly report – draft", "invoice", "Boarding pass", "Poster A3 (final).pdf",
        "meeting notes", "Lebenslauf_Müller" };
    // Each index picks queue i % 5, user (i / 5) % 5, title i % 6 and a body of 100 + (i % 13) *
    // 700 bytes. For example, i = 27 goes to "reception" as "alice", titled "Poster A3 (final).pdf
    // 27", with 800 bytes.
    for (int i = 0; i < 5000; ++i) {
        const std::string queue = queues[i % 5];
        IPPMessage job(0x0002); // Print-Job
        job.groups.push_back(
            operationGroup("ipp://localhost" + CupsClient::printerResource(queue), users[(i / 5) % 5]));
        auto& operation = job.groups.back().attributes;
        operation.push_back(IPPAttribute::string(
            "job-name", IPPTag::nameWithoutLanguage, { std::string(titles[i % 6]) + " " + std::to_string(i) }));
        operation.push_back(IPPAttribute::string("document-format", IPPTag::mimeMediaType, { "text/plain" }));
        // Holding each job indefinitely keeps it from printing, so it is still not-completed when
        // Get-Jobs asks for that set.
        job.groups.push_back(
            { IPPTag::jobAttributes, { IPPAttribute::string("job-hold-until", IPPTag::keyword, { "indefinite" }) } });
        const std::string text(100 + (i % 13) * 700, 'x');
        job.data.assign(text.begin(), text.end());
        // The reply is decoded only to check its status, and any failure ends the run, so the
        // capture never holds a partial job set.
        const auto reply = IPPDecoder::decode(post(cupsd.socketPath(), CupsClient::printerResource(queue), job).body);
        if (!reply.isSuccess()) {
            std::fprintf(stderr, "job %d: status 0x%04x\n", i, reply.code);
            return 1;
        }
    }

    // Posting to "/" with my-jobs false asks for the jobs of every queue and user, not only
    // alice's.
    IPPMessage request(IPPOperation::getJobs);
    request.groups.push_back(operationGroup("ipp://localhost/", "alice"));
    auto& operation = request.groups.back().attributes;
    operation.push_back(IPPAttribute::string("which-jobs", IPPTag::keyword, { "not-completed" }));
    operation.push_back(IPPAttribute::boolean("my-jobs", false));
    // The requested attributes are the jobs table's own list, so the capture matches what that
    // table decodes.
    operation.push_back(
        IPPAttribute::string("requested-attributes", IPPTag::keyword, JobSummary::requestedAttributes()));
    const auto response = post(cupsd.socketPath(), "/", request);
    const auto reply = IPPDecoder::decode(response.body);
    // The raw HTTP body is written rather than a re-encoding, so the benchmark reads exactly the
    // bytes cupsd sent.
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(response.body.data()), std::streamsize(response.body.size()));
    // The group count comes from decoding the reply, which gives a quick sanity check that it
    // holds the jobs.
    std::printf("%zu bytes, %zu groups\n", response.body.size(), reply.groups.size());
    return 0;
}
