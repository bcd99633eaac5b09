#include "DudiVed/Queues/QueueActions.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Queues/TestPage.h"

#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace DudiVed {

namespace {

    std::string toolFailure(const ToolResult& result)
    {
        std::string message = result.message();
        if (message.empty()) return "exited " + std::to_string(result.status);
        return message;
    }

    ActionOutcome failedRun(const ToolResult& result) { return { false, result.commandLine(), toolFailure(result) }; }

    // A queue name that a CUPS tool taking it as a plain argument would read
    // as an option. lpadmin and lp take queues as option values ("-p", "-d",
    // "-x"), where a leading "-" is safe.
    bool readsAsOption(const std::string& queue) { return queue.starts_with('-'); }

    // Whether the action goes to cupsd as an IPP operation rather than through
    // its tool. Cancelling all jobs always does: cancel reads a name it does
    // not know as a job id ("lab-7" as job 7, "3d-printer" as job 3), so a
    // queue deleted meanwhile would cost another queue a job.
    bool overIPP(PrinterAction action, const std::string& queue)
    {
        return action == PrinterAction::cancelAllJobs || readsAsOption(queue);
    }

    std::pair<std::uint16_t, const char*> ippOperation(PrinterAction action)
    {
        switch (action) {
        case PrinterAction::pause:
            return { IPPOperation::pausePrinter, "Pause-Printer" };
        case PrinterAction::resume:
            return { IPPOperation::resumePrinter, "Resume-Printer" };
        case PrinterAction::accept:
            return { IPPOperation::cupsAcceptJobs, "CUPS-Accept-Jobs" };
        case PrinterAction::reject:
            return { IPPOperation::cupsRejectJobs, "CUPS-Reject-Jobs" };
        case PrinterAction::cancelAllJobs:
            break;
        }
        return { IPPOperation::cancelJobs, "Cancel-Jobs" };
    }

    ToolResult runTool(PrinterAction action, const std::string& queue)
    {
        switch (action) {
        case PrinterAction::pause:
            return CupsTools::disable(queue);
        case PrinterAction::resume:
            return CupsTools::enable(queue);
        case PrinterAction::accept:
            return CupsTools::accept(queue);
        case PrinterAction::reject:
            return CupsTools::reject(queue);
        case PrinterAction::cancelAllJobs:
            break;
        }
        throw std::logic_error("cancelling all jobs goes over IPP");
    }

    ActionOutcome verdict(std::string command, const std::optional<std::string>& reason)
    {
        if (!reason) return { true, std::move(command), std::nullopt };
        return { false, std::move(command), "Not applied: " + *reason };
    }

    int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The percent-decoded bytes (a queue name need not be UTF-8), or nothing
    // when an escape is invalid.
    std::optional<std::string> percentDecoded(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                out += text[i];
                continue;
            }
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
        return out;
    }

    std::optional<int> decimalInteger(std::string_view text)
    {
        const auto value = NumberText::integer(text);
        if (!value || !std::in_range<int>(*value)) return std::nullopt;
        return static_cast<int>(*value);
    }

    std::optional<std::string> jobReadBackFailure(const JobAction& action, const JobSummary& job)
    {
        if (std::holds_alternative<JobAction::Cancel>(action.value)) {
            if (job.state == JobState::canceled) return std::nullopt;
            return "still " + Format::jobState(job.state);
        }
        if (std::holds_alternative<JobAction::Hold>(action.value)) {
            if (job.isHeld()) return std::nullopt;
            return "still " + Format::jobState(job.state);
        }
        if (std::holds_alternative<JobAction::Release>(action.value)) {
            if (!job.isHeld()) return std::nullopt;
            return std::string("still held");
        }
        const auto& move = std::get<JobAction::Move>(action.value);
        if (job.queue == move.to) return std::nullopt;
        return "still on " + job.queue;
    }

} // namespace

// MARK: JobSummary

JobSummary::JobSummary(const IPPGroup& group)
{
    id = static_cast<int>(group.integer("job-id").value_or(0));
    name = group.string("job-name").value_or("");
    user = group.string("job-originating-user-name").value_or("");
    queue = queueName(group.string("job-printer-uri")).value_or("");
    sizeK = group.integer("job-k-octets").value_or(0);
    for (const char* attribute : { "job-impressions-completed", "job-media-sheets-completed", "job-impressions" }) {
        const auto count = group.integer(attribute);
        if (count && *count > 0) {
            pages = *count;
            break;
        }
    }
    state = static_cast<int>(group.integer("job-state").value_or(0));
    for (auto& reason : group.strings("job-state-reasons")) {
        if (reason != "none") reasons.push_back(std::move(reason));
    }
    const auto created = group.integer("time-at-creation");
    if (created && *created >= 1) submitted = std::chrono::sys_seconds(std::chrono::seconds(*created));
}

std::string JobSummary::stateName() const { return Format::jobState(state); }

const std::vector<std::string>& JobSummary::requestedAttributes()
{
    static const std::vector<std::string> names { "job-id", "job-name", "job-originating-user-name", "job-printer-uri",
        "job-k-octets", "job-media-sheets-completed", "job-impressions-completed", "job-impressions", "job-state",
        "job-state-reasons", "time-at-creation" };
    return names;
}

std::optional<std::string> JobSummary::queueName(const std::optional<std::string>& printerURI)
{
    if (!printerURI) return std::nullopt;
    std::string_view uri = *printerURI;
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= uri.size()) {
        std::size_t slash = uri.find('/', start);
        if (slash == std::string_view::npos) slash = uri.size();
        if (slash > start) last = uri.substr(start, slash - start);
        start = slash + 1;
    }
    if (!last) return std::nullopt;
    if (auto decoded = percentDecoded(*last)) return decoded;
    return std::string(*last);
}

PrinterToggles printerToggles(std::optional<std::int64_t> printerState, bool accepting)
{
    return { printerState == PrinterState::stopped ? PrinterAction::resume : PrinterAction::pause,
        accepting ? PrinterAction::reject : PrinterAction::accept };
}

// MARK: Action texts

std::string title(PrinterAction action)
{
    switch (action) {
    case PrinterAction::pause:
        return "Pause";
    case PrinterAction::resume:
        return "Resume";
    case PrinterAction::accept:
        return "Accept Jobs";
    case PrinterAction::reject:
        return "Reject Jobs";
    case PrinterAction::cancelAllJobs:
        return "Cancel All Jobs";
    }
    return {};
}

std::string systemImage(PrinterAction action)
{
    switch (action) {
    case PrinterAction::pause:
        return "pause.circle";
    case PrinterAction::resume:
        return "play.circle";
    case PrinterAction::accept:
        return "checkmark.circle";
    case PrinterAction::reject:
        return "nosign";
    case PrinterAction::cancelAllJobs:
        return "xmark.circle";
    }
    return {};
}

std::string pastTense(PrinterAction action)
{
    switch (action) {
    case PrinterAction::pause:
        return "Paused";
    case PrinterAction::resume:
        return "Resumed";
    case PrinterAction::accept:
        return "Accepting jobs on";
    case PrinterAction::reject:
        return "Rejecting jobs on";
    case PrinterAction::cancelAllJobs:
        return "Canceled all jobs on";
    }
    return {};
}

std::string title(const JobAction& action)
{
    if (const auto* move = std::get_if<JobAction::Move>(&action.value)) return "Move to " + move->to;
    if (std::holds_alternative<JobAction::Cancel>(action.value)) return "Cancel";
    if (std::holds_alternative<JobAction::Hold>(action.value)) return "Hold";
    return "Release";
}

std::string pastTense(const JobAction& action)
{
    if (const auto* move = std::get_if<JobAction::Move>(&action.value)) return "Moved to " + move->to + ":";
    if (std::holds_alternative<JobAction::Cancel>(action.value)) return "Canceled";
    if (std::holds_alternative<JobAction::Hold>(action.value)) return "Held";
    return "Released";
}

namespace QueueActions {

    // MARK: Printer actions

    ActionOutcome perform(PrinterAction action, const std::string& queue, CupsClient& client)
    {
        std::string command;
        if (overIPP(action, queue)) {
            const auto [operation, name] = ippOperation(action);
            command = "IPP " + std::string(name) + " " + queue;
            try {
                client.printerOperation(operation, queue);
            } catch (const TarnelError& error) {
                return { false, command, error.description() };
            }
        } else {
            const ToolResult result = runTool(action, queue);
            if (!result.succeeded()) return failedRun(result);
            command = result.commandLine();
        }
        std::optional<std::string> reason;
        if (action == PrinterAction::cancelAllJobs) {
            const std::size_t left = client.getJobs(queue, "not-completed", { "job-id" }).size();
            if (left != 0) reason = std::to_string(left) + (left == 1 ? " job" : " jobs") + " still active";
        } else {
            const IPPGroup printer
                = client.getPrinterAttributes(queue, { "printer-state", "printer-is-accepting-jobs" });
            const auto state = printer.integer("printer-state");
            const bool stopped = state == PrinterState::stopped;
            const bool accepting = printer.boolean("printer-is-accepting-jobs").value_or(true);
            switch (action) {
            case PrinterAction::pause:
                if (!stopped) reason = "still " + Format::printerState(state);
                break;
            case PrinterAction::resume:
                if (stopped) reason = "still stopped";
                break;
            case PrinterAction::accept:
                if (!accepting) reason = "still rejecting jobs";
                break;
            case PrinterAction::reject:
                if (accepting) reason = "still accepting jobs";
                break;
            case PrinterAction::cancelAllJobs:
                break;
            }
        }
        return verdict(command, reason);
    }

    // MARK: Job actions

    std::map<int, ActionOutcome> perform(const JobAction& action, const std::vector<int>& jobIDs, CupsClient& client)
    {
        std::map<int, ActionOutcome> outcomes;
        for (const int jobID : jobIDs)
            outcomes.insert_or_assign(jobID, perform(action, jobID, client));
        return outcomes;
    }

    ActionOutcome perform(const JobAction& action, int jobID, CupsClient& client)
    {
        const std::string id = std::to_string(jobID);
        const bool cancelling = std::holds_alternative<JobAction::Cancel>(action.value);
        std::string command;
        if (cancelling) {
            command = "IPP Cancel-Job " + id;
            try {
                client.cancelJob(jobID);
            } catch (const std::exception& error) {
                return { false, command, std::string(error.what()) };
            }
        } else {
            ToolResult result;
            try {
                if (std::holds_alternative<JobAction::Hold>(action.value)) {
                    result = CupsTools::hold(jobID);
                } else if (std::holds_alternative<JobAction::Release>(action.value)) {
                    result = CupsTools::release(jobID);
                } else {
                    const std::string& to = std::get<JobAction::Move>(action.value).to;
                    if (readsAsOption(to)) {
                        command = "IPP CUPS-Move-Job " + id + " " + to;
                        client.moveJob(jobID, to);
                    } else {
                        result = CupsTools::move(jobID, to);
                    }
                }
            } catch (const std::exception& error) {
                return { false, command, std::string(error.what()) };
            }
            if (command.empty()) {
                if (!result.succeeded()) return failedRun(result);
                command = result.commandLine();
            }
        }

        JobSummary job;
        try {
            job = JobSummary(client.getJobAttributes(jobID, JobSummary::requestedAttributes()));
        } catch (const TarnelError& error) {
            if (cancelling && error.isNotFound()) return { true, command, std::nullopt };
            return { false, command, "Couldn’t read job " + id + " back: " + error.description() };
        } catch (const std::exception& error) {
            return { false, command, "Couldn’t read job " + id + " back: " + error.what() };
        }
        return verdict(command, jobReadBackFailure(action, job));
    }

    // MARK: Default printer and deletion

    ActionOutcome setDefault(const std::string& queue, CupsClient& client)
    {
        const ToolResult result = CupsTools::setDefault(queue);
        if (!result.succeeded()) return failedRun(result);
        const auto current = client.getDefaultPrinter();
        if (!current || *current != queue)
            return { false, result.commandLine(), "Not applied: server default is " + current.value_or("none") };
        // lp and lpstat -d take an lpoptions "Default" line that names a
        // queue over the server default.
        if (const auto own = LpOptionsFile::defaultDestination();
            own && !ASCII::equalIgnoringCase(own->queue, queue) && client.queueExists(own->queue)) {
            return { false, result.commandLine(),
                "Not applied to your jobs: " + own->file + " has \u201cDefault " + own->queue
                    + "\u201d, which lp and lpstat -d use over the server default" };
        }
        return { true, result.commandLine(), std::nullopt };
    }

    ActionOutcome deleteQueue(const std::string& queue, CupsClient& client)
    {
        const ToolResult result = CupsTools::deleteQueue(queue);
        return deleteOutcome(queue, result, client.queueExists(queue));
    }

    ActionOutcome deleteOutcome(const std::string& queue, const ToolResult& result, bool stillExists)
    {
        if (stillExists) {
            if (!result.succeeded()) return failedRun(result);
            return { false, result.commandLine(), "Not applied: " + queue + " still exists" };
        }
        if (result.succeeded()) return { true, result.commandLine(), std::nullopt };
        return { true, result.commandLine(), queue + " was already deleted" };
    }

    // MARK: Test page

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
        if (!result.succeeded()) return { failedRun(result), std::nullopt };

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
