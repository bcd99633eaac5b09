#include "DudiVed/Queues/QueueActions.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVed/Queues/JobSummary.h"
#include "DudiVed/Queues/TestPage.h"

#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace DudiVed {

namespace {

    std::optional<int> decimalInteger(std::string_view text)
    {
        const auto value = NumberText::integer(text);
        if (!value || !std::in_range<int>(*value)) return std::nullopt;
        return static_cast<int>(*value);
    }

    // The outcome of an lpadmin -d that succeeded, read back from cupsd.
    ActionOutcome defaultOutcome(const std::string& queue, const ToolResult& result, CupsClient& client)
    {
        const auto current = client.getDefaultPrinter();
        if (!current || *current != queue)
            return { false, result.commandLine(), "Not applied: server default is " + current.value_or("none") };
        // lp and lpstat -d take an lpoptions "Default" line that names a
        // queue over the server default. The server's file does so for every
        // user; LPDEST, PRINTER and the user's own file only for the user,
        // which the caller notes beside a default that did change.
        if (const auto own = LpOptionsFile::defaultDestination(); own && own->file == LpOptionsFile::serverFileURL()
            && !ASCII::equalIgnoringCase(own->queue, queue) && client.queueExists(own->queue)) {
            return { false, result.commandLine(),
                "Not applied to your jobs: " + own->file + " has \u201cDefault " + own->queue
                    + "\u201d, which lp and lpstat -d use over the server default" };
        }
        return { true, result.commandLine(), std::nullopt };
    }

} // namespace

namespace QueueActions {

    ActionOutcome setDefault(const std::string& queue, CupsClient& client)
    {
        const ToolResult result = CupsTools::setDefault(queue);
        if (!result.succeeded()) return ActionOutcome::failedRun(result);
        // lpadmin ran: a cupsd that cannot be reached now leaves the change
        // neither verified nor failed.
        return QueueSnapshot::readAfterRun([&] { return defaultOutcome(queue, result, client); });
    }

    ActionOutcome deleteQueue(const std::string& queue, CupsClient& client)
    {
        const ToolResult result = CupsTools::deleteQueue(queue);
        return deleteOutcome(queue, result, client.queueExists(queue));
    }

    ActionOutcome deleteOutcome(const std::string& queue, const ToolResult& result, bool stillExists)
    {
        if (stillExists) {
            if (!result.succeeded()) return ActionOutcome::failedRun(result);
            return { false, result.commandLine(), "Not applied: " + queue + " still exists" };
        }
        if (result.succeeded()) return { true, result.commandLine(), std::nullopt };
        return { true, result.commandLine(), queue + " was already deleted" };
    }

    std::optional<int> jobIDFromLpOutput(const std::string& output, const std::string& queue)
    {
        const std::string prefix = queue + "-";
        std::size_t start = 0;
        while (start < output.size()) {
            std::size_t space = output.find(' ', start);
            if (space == std::string::npos) space = output.size();
            const std::string_view piece = std::string_view(output).substr(start, space - start);
            if (!piece.empty() && piece.starts_with(prefix)) return decimalInteger(piece.substr(prefix.size()));
            start = space + 1;
        }
        return std::nullopt;
    }

    TestPageResult printTestPage(const std::string& queue, CupsClient& client, const std::string& candidate)
    {
        struct stat info { };
        const std::string file = ::stat(candidate.c_str(), &info) == 0 ? candidate : generatedTestPage(queue);

        const ToolResult result = CupsTools::printTestPage(queue, file);
        if (!result.succeeded()) return { ActionOutcome::failedRun(result), std::nullopt };

        // Matched as bytes: the queue name in it need not be UTF-8.
        const auto jobID
            = jobIDFromLpOutput(std::string(result.standardOutput.begin(), result.standardOutput.end()), queue);
        if (!jobID) {
            return { { false, result.commandLine(),
                         "lp didn’t report a job id: " + UTF8::decode(result.standardOutput) },
                std::nullopt };
        }

        const JobSummary job(client.getJobAttributes(*jobID, JobSummary::requestedAttributes()));
        if (job.queue == queue) return { { true, result.commandLine(), std::nullopt }, jobID };
        return { { false, result.commandLine(), "Job " + std::to_string(*jobID) + " isn’t on " + queue }, jobID };
    }

} // namespace QueueActions

} // namespace DudiVed
