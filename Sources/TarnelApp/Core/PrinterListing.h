// The queue list of one refresh, made ready on a worker so that the GUI thread
// only swaps it in: the rows restricted by "--only-queues" and sorted in natural
// order, with the texts the list shows, and the job count of each queue taken
// from one Get-Jobs reply rather than from cupsd's per-queue count. Whether
// each queue has a PPD file is looked up here too, so that the GUI thread
// never waits on the disk for it.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "TarnelApp/Core/PrinterSummary.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

struct PrinterListing {
    std::vector<PrinterSummary> printers;
    // The texts of each row, in the order of `printers`.
    std::vector<PrinterSummary::RowTexts> texts;
    // The queues whose PPD file existed when they were listed.
    QSet<QString> ppdFiles;

    // The rows of every printer group, those named in `only` alone when it is
    // given, sorted by name (a stable sort: names that compare the same keep
    // cupsd's order). Each row starts with the job count `counts` holds for
    // its name, or none. Looks at the PPD file of every row kept. Safe to run
    // on any thread.
    static PrinterListing make(const std::vector<DudiVed::IPPGroup>& groups, const std::optional<QSet<QString>>& only,
        const QHash<QString, qint64>& counts);
};

namespace JobCounts {

// The number of jobs per queue name in the job groups of a Get-Jobs reply,
// read from each job's "job-printer-uri".
QHash<QString, qint64> count(const std::vector<DudiVed::IPPGroup>& jobs);

// The job attributes that count() reads.
const std::vector<std::string>& requestedAttributes();

} // namespace JobCounts
