/*
 * Reads what the shared private cupsd reports about queues and jobs by running ipptool against its
 * socket and parsing the verbose output into name/value pairs. ipptool is the core. ippValues
 * filters its pairs, and the held-job helpers first submit a held job and then ask
 * Get-Job-Attributes for that job's id. The held job is submitted through lp, through lp in a bare
 * environment, or through an ipptool Print-Job. valueOf picks the first match from any such list,
 * and queuePPDPath finds a queue's PPD in the server root.
 */
#include "Support/JobWitness.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "Support/PrivateCupsd.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

namespace {

    std::string text(const DudiVed::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

std::vector<std::pair<std::string, std::string>> ipptool(
    const std::string& queue, const std::string& operation, const std::string& operationAttributes)
{
    TemporaryDirectory folder;
    // The test block names the operation and fills the operation group; ipptool replaces $uri with
    // the URI on its command line, and operationAttributes lands before the closing brace, so
    // extra ATTR, GROUP or FILE lines belong to the same request.
    const std::string file = folder.write("request.test",
        "{\nOPERATION " + operation
            + "\nGROUP operation-attributes-tag\nATTR charset attributes-charset utf-8\n"
              "ATTR naturalLanguage attributes-natural-language en\nATTR uri printer-uri $uri\n"
              "ATTR keyword requested-attributes all\n"
            + operationAttributes + "}\n");
    std::string socket;
    // The socket path becomes the host part of an ipp URI, so each slash is percent-encoded:
    // /tmp/d/cups.sock becomes %2Ftmp%2Fd%2Fcups.sock.
    for (const char c : PrivateCupsd::shared().socketPath())
        socket += c == '/' ? std::string("%2F") : std::string(1, c);
    const auto result
        = DudiVed::CupsTools::run("/usr/bin/ipptool", { "-tv", "ipp://" + socket + "/printers/" + queue, file });
    std::vector<std::pair<std::string, std::string>> attributes;
    std::istringstream lines(text(result.standardOutput));
    for (std::string line; std::getline(lines, line);) {
        const auto type = line.find(" (");
        const auto equals = line.find(") = ");
        const auto start = line.find_first_not_of(' ');
        // Only lines indented exactly eight spaces that hold both " (" and ") = " are taken: "
        // job-id (integer) = 7" gives (job-id, 7), and every other line is skipped.
        if (type == std::string::npos || equals == std::string::npos || start != 8) continue;
        attributes.emplace_back(line.substr(start, type - start), line.substr(equals + 4));
    }
    return attributes;
}

std::vector<std::string> ippValues(const std::string& queue, const std::string& operation, const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& [key, value] : ipptool(queue, operation)) {
        if (key == name) values.push_back(value);
    }
    return values;
}

namespace {

    // lp -H hold of a small text job, run as `executable` and `arguments`
    // begin; the job's attributes as cupsd reports them.
    std::vector<std::pair<std::string, std::string>> held(
        const std::string& queue, const std::string& executable, std::vector<std::string> arguments)
    {
        auto& cupsd = PrivateCupsd::shared();
        TemporaryDirectory folder;
        const std::string file = folder.write("job.txt", "Tarnel test job\n");
        for (const std::string& argument : { std::string("-d"), queue, std::string("-H"), std::string("hold"), file })
            arguments.push_back(argument);
        // mustRun throws when lp fails, so a job id is only parsed from a successful submission.
        const std::string said = cupsd.mustRun(executable, arguments).message();
        // "request id is <queue>-<id> (1 file(s))"
        const auto open = said.find(" (");
        // rfind from the " (" finds the last dash before it, so dashes in the queue name stay out
        // of the id: "request id is my-queue-12 (1 file(s))" gives 12.
        const auto dash = said.rfind('-', open);
        if (open == std::string::npos || dash == std::string::npos)
            throw std::runtime_error("unexpected lp output: " + said);
        const std::string job = said.substr(dash + 1, open - dash - 1);
        return ipptool(queue, "Get-Job-Attributes", "ATTR integer job-id " + job + "\n");
    }

} // namespace

std::vector<std::pair<std::string, std::string>> heldJobAttributes(const std::string& queue)
{
    return held(queue, DudiVed::CupsTools::lpPath, {});
}

std::vector<std::pair<std::string, std::string>> queueWideHeldJobAttributes(const std::string& queue)
{
    // lp with a home and a server root of its own, both empty: it reads the
    // queue's defaults from cupsd as for every user, and no lpoptions.
    TemporaryDirectory empty;
    // env starts lp with HOME and CUPS_SERVERROOT replaced and the rest of this process's
    // environment kept, CUPS_SERVER included, so the job still goes to the private cupsd.
    return held(queue, "/usr/bin/env",
        { "HOME=" + empty.path(), "CUPS_SERVERROOT=" + empty.path(), DudiVed::CupsTools::lpPath });
}

std::vector<std::pair<std::string, std::string>> ippHeldJobAttributes(const std::string& queue)
{
    TemporaryDirectory folder;
    const std::string file = folder.write("job.txt", "Tarnel test job\n");
    const auto printed = ipptool(queue, "Print-Job",
        "ATTR name requesting-user-name tarnel\nATTR mimeMediaType document-format text/plain\n"
        "GROUP job-attributes-tag\nATTR keyword job-hold-until indefinite\nFILE "
            + file + "\n");
    // Print-Job's reply carries the new job's id; an empty value means ipptool printed no job-id
    // line.
    const std::string job = valueOf(printed, "job-id");
    if (job.empty()) throw std::runtime_error("ipptool printed no job on " + queue);
    return ipptool(queue, "Get-Job-Attributes", "ATTR integer job-id " + job + "\n");
}

std::string valueOf(const std::vector<std::pair<std::string, std::string>>& attributes, const std::string& name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name) return value;
    }
    return {};
}

std::string queuePPDPath(const std::string& queue)
{
    const std::string folder = DudiVed::Platform::cupsServerRoot() + "/ppd";
    // directory_iterator throws if the ppd folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (DudiVed::ASCII::equalIgnoringCase(entry.path().filename().string(), queue + ".ppd"))
            return entry.path().string();
    }
    // With no matching file the expected path is still returned, whether or not anything exists
    // there.
    return folder + "/" + queue + ".ppd";
}

} // namespace TestSupport
