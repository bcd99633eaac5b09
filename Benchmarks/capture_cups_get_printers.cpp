// Captures the reply that bench_ipp_decode reads: a private cupsd with 500
// queues answers the CUPS-Get-Printers request of the printer list's refresh
// (its nine attributes), and the raw reply body is written to the given file.
// Not part of the build; from the repository root, after building
// build/<dir> with the tests:
//
//   g++ -std=c++20 -fsanitize=address,undefined -ISources -ITests \
//       Benchmarks/capture_cups_get_printers.cpp build/<dir>/Tests/libTestSupport.a \
//       build/<dir>/Sources/DudiVed/libDudiVed.a -lcairo -o /tmp/capture
//   /tmp/capture Benchmarks/data/cups-get-printers-500.ipp
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"
#include "Support/PrivateCupsd.h"

#include <cstdio>
#include <fstream>

using namespace DudiVed;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    const char* rooms[] = { "Accounts", "Reception", "Lab 2", "Library – 1st floor", "Warehouse", "Café" };
    for (int i = 0; i < 500; ++i) {
        char name[16], info[96], location[96];
        std::snprintf(name, sizeof name, "q%03d", i);
        std::snprintf(info, sizeof info, "Office printer %d (%s)", i, i % 3 ? "laser" : "inkjet, colour");
        std::snprintf(location, sizeof location, "Building %c, %s", 'A' + i % 5, rooms[i % 6]);
        cupsd.mustRun("/usr/sbin/lpadmin",
            { "-p", name, "-E", "-v", "file:///dev/null", "-m", "raw", "-D", info, "-L", location });
        if (i % 10 == 7) cupsd.mustRun("/usr/sbin/cupsdisable", { "-r", "Out of paper in tray 2", name });
        if (i % 25 == 3) cupsd.mustRun("/usr/sbin/cupsreject", { "-r", "Under maintenance", name });
    }

    IPPMessage request(IPPOperation::cupsGetPrinters);
    request.groups.push_back({ IPPTag::operationAttributes,
        { IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }),
            IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }),
            IPPAttribute::string("printer-uri", IPPTag::uri, { "ipp://localhost/" }),
            IPPAttribute::string("requested-attributes", IPPTag::keyword,
                { "printer-name", "printer-state", "printer-state-reasons", "printer-state-message",
                    "printer-is-accepting-jobs", "printer-info", "printer-location", "device-uri",
                    "queued-job-count" }) } });
    const auto response
        = UnixSocketHTTP::request("POST", cupsd.socketPath(), "/", "application/ipp", IPPEncoder::encode(request), 15);
    if (response.status != 200) {
        std::fprintf(stderr, "HTTP status %d\n", response.status);
        return 1;
    }
    const auto reply = IPPDecoder::decode(response.body);
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(response.body.data()), std::streamsize(response.body.size()));
    std::printf("%zu bytes, %zu groups\n", response.body.size(), reply.groups.size());
    return 0;
}
