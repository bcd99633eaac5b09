// The queue-wide actions beside the printer and job actions
// (PrinterActions.h, JobActions.h): the server's default printer, deletion
// and the test page. Each runs a CUPS tool, then reads the result back from
// cupsd and reports whether the change took. Every operation blocks its
// caller; the application runs them off the GUI thread.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Queues/ActionOutcome.h"

#include <optional>
#include <string>

namespace DudiVed {

// The outcome of printing a test page and the job it made, once lp has
// reported one.
struct TestPageResult {
    ActionOutcome outcome;
    std::optional<int> jobID;

    bool operator==(const TestPageResult&) const = default;
};

namespace QueueActions {

    // lpadmin -d <queue>, then CUPS-Get-Default. A read-back that cannot
    // reach cupsd after lpadmin succeeded throws TarnelError::failed
    // beginning with QueueSnapshot::unreadPrefix.
    ActionOutcome setDefault(const std::string& queue, CupsClient& client);

    // lpadmin -x <queue>, then whether the queue still exists.
    ActionOutcome deleteQueue(const std::string& queue, CupsClient& client);

    // The outcome of a delete from lpadmin's result and the read-back.
    ActionOutcome deleteOutcome(const std::string& queue, const ToolResult& result, bool stillExists);

    // Prints `candidate` when that file exists (CUPS's own test page by
    // default), else a generated one-page PDF, on the queue with lp, and checks
    // that the job lp reports is on that queue. Throws when lp cannot be
    // started, the page cannot be written or the job cannot be read back.
    TestPageResult printTestPage(
        const std::string& queue, CupsClient& client, const std::string& candidate = CupsTools::testPagePath);

    // The job id in lp's report ("request id is <queue>-<id> (1 file(s))"):
    // the first space-separated piece that begins with the queue name and "-",
    // followed by a decimal integer.
    std::optional<int> jobIDFromLpOutput(const std::string& output, const std::string& queue);

} // namespace QueueActions

} // namespace DudiVed
