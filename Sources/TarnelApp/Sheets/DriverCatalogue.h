// The installed drivers as the add sheet lists them: what "lpinfo -m" gave,
// converted, sorted and indexed for searching in one go, on a worker, so
// that the GUI thread only takes the finished list, however many thousands
// of drivers there are.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DriverCatalogue {
public:
    // One installed driver as "lpinfo -m" lists it.
    struct Entry {
        QString model; // the key lpadmin -m takes
        QString name;
        bool operator==(const Entry&) const = default;
    };

    DriverCatalogue() = default;
    // The (model key, name) pairs lpinfo listed, without the keys "everywhere"
    // and "raw" (the sheet offers them otherwise), sorted by name as Finder
    // sorts (equal names keep lpinfo's order). A few milliseconds for every
    // thousand drivers: made on a worker.
    explicit DriverCatalogue(const std::vector<std::pair<std::string, std::string>>& listed);

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The places, in order, of the entries in which every term is found in
    // the name or in the key, case ignored; all of them without terms.
    std::vector<std::size_t> matching(const QStringList& terms) const;
    // The place of the entry with that key; nothing when there is none.
    std::optional<std::size_t> find(const QString& key) const;

    // How many entries catalogues have sorted and indexed on the GUI thread
    // so far: work that belongs on a worker, counted rather than timed.
    static qint64 entriesMadeOnGuiThread() { return madeOnGuiThread_.load(); }

private:
    std::vector<Entry> entries_;
    // The names and keys case-folded, as a search compares them.
    std::vector<QString> foldedNames_;
    std::vector<QString> foldedKeys_;
    QHash<QString, std::size_t> places_;

    static inline std::atomic<qint64> madeOnGuiThread_ { 0 };
};
