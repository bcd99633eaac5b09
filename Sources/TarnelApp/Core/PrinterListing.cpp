#include "TarnelApp/Core/PrinterListing.h"

#include "DudiVed/Queues/JobSummary.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Texts.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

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

    // One collation key per name, so the sort compares bytes rather than
    // running the collator twice per comparison.
    const QCollator collator = Texts::naturalCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(collator.sortKey(row.name));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(
        order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });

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
