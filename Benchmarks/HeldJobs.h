// Held jobs written into a private cupsd's spool folder before it starts, so
// that thousands of them take no submission each: cupsd loads them as jobs
// held indefinitely.
#pragma once

#include "DudiVed/CupsAccess/IPPCoding.h"
#include "Support/PrivateCupsd.h"

#include <cstdio>
#include <string>
#include <vector>

namespace HeldJobs {

// The control file of a held job, as cupsd writes it: an IPP message with the
// job's attributes.
inline std::string controlFile(int id, const std::string& queue)
{
    using namespace DudiVed;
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

// Adds job `id` (1 to 99,999) on `queue`, held, with a one-line document. The
// caller lets cupsd keep that many jobs ("MaxJobs 0" and the like).
inline void add(TestSupport::PreparedQueues& prepared, int id, const std::string& queue)
{
    char control[16];
    char document[24];
    std::snprintf(control, sizeof control, "c%05d", id);
    std::snprintf(document, sizeof document, "d%05d-001", id);
    prepared.spoolFiles.emplace_back(control, controlFile(id, queue));
    prepared.spoolFiles.emplace_back(document, "held\n");
}

// What cupsd.conf needs to keep any number of jobs.
inline constexpr const char* unlimitedJobs = "MaxJobs 0\nMaxJobsPerPrinter 0\nMaxJobsPerUser 0\n";

} // namespace HeldJobs
