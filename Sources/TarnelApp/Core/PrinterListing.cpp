#include "TarnelApp/Core/PrinterListing.h"

#include "DudiVed/Queues/JobSummary.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Texts.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The names of the PPD files in their folder (symbolic links followed), read
// at once rather than looked up for each queue: thousands of lookups cost
// more than the listing they are made for. Nothing when the folder cannot be
// read; each queue is then looked up on its own.
std::optional<QSet<QByteArray>> ppdFileNames()
{
    const std::unique_ptr<DIR, FolderCloser> folder(
        ::opendir(QFile::encodeName(PrinterStore::ppdFolder()).constData()));
    if (!folder) {
        if (errno == ENOENT) return QSet<QByteArray>();
        return std::nullopt;
    }
    QSet<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0) return std::nullopt;
            break;
        }
        if (!std::string_view(entry->d_name).ends_with(".ppd")) continue;
        // A link counts when what it points to is there.
        struct stat info { };
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            && ::fstatat(::dirfd(folder.get()), entry->d_name, &info, 0) != 0)
            continue;
        names.insert(QByteArray(entry->d_name));
    }
    return names;
}

// Whether the queue had a PPD file, as PrinterStore::hasPPDFile tells.
bool hasPPDFile(const QString& queue, const std::optional<QSet<QByteArray>>& names)
{
    if (!names || queue.contains(u'/')) return PrinterStore::hasPPDFile(queue);
    return names->contains(QFile::encodeName(queue) + QByteArrayLiteral(".ppd"));
}

} // namespace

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

    const auto ppdFiles = rows.empty() ? std::nullopt : ppdFileNames();
    PrinterListing listing;
    listing.printers.reserve(rows.size());
    listing.texts.reserve(rows.size());
    for (const std::size_t i : order) {
        listing.texts.push_back(rows[i].rowTexts());
        if (hasPPDFile(rows[i].name, ppdFiles)) listing.ppdFiles.insert(rows[i].name);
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
