#include "TarnelApp/Core/PrinterListing.h"

#include "DudiVed/Queues/JobSummary.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Texts.h"

#include <algorithm>

PrinterListing PrinterListing::make(const std::vector<DudiVed::IPPGroup>& groups,
    const std::optional<QSet<QString>>& only, const QHash<QString, qint64>& counts)
{
    std::vector<PrinterSummary> rows;
    rows.reserve(groups.size());
    for (const auto& group : groups) {
        PrinterSummary row(group);
        if (only && !only->contains(row.name)) continue;
        row.jobCount = counts.value(row.name, 0);
        rows.push_back(std::move(row));
    }

    QStringList names;
    names.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows)
        names << row.name;
    const std::vector<std::size_t> order = Texts::naturalOrder(names);

    PrinterListing listing;
    listing.printers.reserve(rows.size());
    listing.texts.reserve(rows.size());
    for (const std::size_t i : order) {
        listing.texts.push_back(rows[i].rowTexts());
        if (PrinterStore::hasPPDFile(rows[i].name)) listing.ppdFiles.insert(rows[i].name);
        listing.printers.push_back(std::move(rows[i]));
    }
    return listing;
}

namespace JobCounts {

QHash<QString, qint64> count(const std::vector<DudiVed::IPPGroup>& jobs)
{
    QHash<QString, qint64> counts;
    for (const auto& job : jobs) {
        if (const auto queue = DudiVed::JobSummary::queueName(job.string("job-printer-uri")))
            ++counts[Texts::name(*queue)];
    }
    return counts;
}

const std::vector<std::string>& requestedAttributes()
{
    static const std::vector<std::string> names { "job-printer-uri" };
    return names;
}

} // namespace JobCounts
