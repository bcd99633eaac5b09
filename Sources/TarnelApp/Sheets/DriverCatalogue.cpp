/*
 * Builds the searchable driver list in one pass. The constructor drops the keys "everywhere" and
 * "raw", converts the rest and orders them by name. Beside each entry it keeps a case-folded name
 * and a case-folded key, and it fills a hash from key to place. After that, matching and find only
 * read these containers, so a catalogue does not change once it is built.
 */
#include "TarnelApp/Sheets/DriverCatalogue.h"

#include "TarnelApp/Core/Texts.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <numeric>

DriverCatalogue::DriverCatalogue(const std::vector<std::pair<std::string, std::string>>& listed)
{
    std::vector<Entry> kept;
    kept.reserve(listed.size());
    for (const auto& [model, name] : listed) {
        if (model == "everywhere" || model == "raw") continue;
        kept.push_back({ Texts::fromUtf8(model), Texts::fromUtf8(name) });
    }
    // Counts only when a Qt application exists and this runs on that application's thread, so a
    // catalogue built on a worker adds nothing. The counter is one atomic shared by every
    // catalogue.
    if (const auto* application = QCoreApplication::instance();
        application && QThread::currentThread() == application->thread())
        madeOnGuiThread_ += static_cast<qint64>(kept.size());

    QStringList names;
    names.reserve(static_cast<qsizetype>(kept.size()));
    for (const Entry& entry : kept)
        names << entry.name;
    // naturalOrder yields indices into names, so the loop below moves entries out of kept in
    // sorted order: for example, order {2,0,1} puts kept[2] first.
    const std::vector<std::size_t> order = Texts::naturalOrder(names);

    entries_.reserve(kept.size());
    foldedNames_.reserve(kept.size());
    foldedKeys_.reserve(kept.size());
    places_.reserve(static_cast<qsizetype>(kept.size()));
    // All four containers grow in the same order, so place i in entries_, foldedNames_ and
    // foldedKeys_ is one driver.
    for (const std::size_t from : order) {
        Entry& entry = kept[from];
        foldedNames_.push_back(entry.name.toCaseFolded());
        foldedKeys_.push_back(entry.model.toCaseFolded());
        // The first of two entries with one key is the one found.
        places_.insert(entry.model, places_.value(entry.model, entries_.size()));
        entries_.push_back(std::move(entry));
    }
}

std::vector<std::size_t> DriverCatalogue::matching(const QStringList& terms) const
{
    std::vector<std::size_t> places;
    // No terms means no filtering: places 0 to size-1 in order, such as 0, 1, 2 for three entries.
    if (terms.isEmpty()) {
        places.resize(entries_.size());
        std::iota(places.begin(), places.end(), std::size_t(0));
        return places;
    }
    QStringList folded;
    for (const QString& term : terms)
        folded << term.toCaseFolded();
    // Places are pushed in ascending order, which DriverListModel::rowOf needs for its binary
    // search.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const bool all = std::all_of(folded.begin(), folded.end(),
            [&](const QString& term) { return foldedNames_[i].contains(term) || foldedKeys_[i].contains(term); });
        if (all) places.push_back(i);
    }
    return places;
}

std::optional<std::size_t> DriverCatalogue::find(const QString& key) const
{
    // Keys are compared exactly here, not case-folded as in matching.
    const auto found = places_.constFind(key);
    if (found == places_.constEnd()) return std::nullopt;
    return *found;
}
