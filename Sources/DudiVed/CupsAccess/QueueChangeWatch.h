// What cupsd itself reports of the queues added, changed and deleted under one
// name while a change of ours runs: the evidence of whether a queue that
// "lpadmin -p" leaves behind is one that run added. lpadmin -p adds a queue
// it does not find and changes one it finds, and cupsd answers both alike;
// only its events tell them apart.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudiVed {

class QueueChangeWatch {
public:
    // One of cupsd's events about the queue: "printer-added",
    // "printer-modified" or "printer-deleted", and cupsd's words for it
    // ("New printer "Office" added by "root".").
    struct Event {
        std::string kind;
        std::string text;
        bool operator==(const Event&) const = default;
    };

    // A watch that knows nothing.
    QueueChangeWatch() = default;

    // Starts watching `queue` (its name compared as cupsd compares queue
    // names, without regard to ASCII case): a subscription to cupsd's
    // printer-added, printer-modified and printer-deleted events that lasts a
    // little longer than a tool may run. Never throws: when cupsd makes no
    // subscription, the watch knows nothing.
    static QueueChangeWatch start(CupsClient& client, std::string queue);

    bool knows() const { return subscription_.has_value(); }

    // The queue's events since the start, in order; nothing when the watch
    // knows nothing or cupsd no longer holds all of them. Never throws.
    std::optional<std::vector<Event>> events(CupsClient& client) const;

    // Ends the subscription; the watch then knows nothing. Never throws.
    void end(CupsClient& client);

    // Whether the events show that one run of "lpadmin -p" (which makes
    // exactly one event: the queue added or changed), begun after the watch
    // started and ended before the events were read, added the queue there
    // now: its event is then the only one that is not a deletion, and the
    // last.
    static bool addedByOneRun(const std::vector<Event>& events);

    // A watch that lives as long as one blocking call and ends with it.
    class Scope;

private:
    std::optional<int> subscription_;
    std::string queue_;
};

class QueueChangeWatch::Scope {
public:
    Scope(CupsClient& client, std::string queue)
        : client_(client)
        , watch_(start(client, std::move(queue)))
    {
    }
    // Takes over a watch started before, which then knows nothing.
    Scope(CupsClient& client, QueueChangeWatch& started)
        : client_(client)
        , watch_(std::exchange(started, QueueChangeWatch()))
    {
    }
    ~Scope() { watch_.end(client_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    QueueChangeWatch& watch() { return watch_; }

private:
    CupsClient& client_;
    QueueChangeWatch watch_;
};

} // namespace DudiVed
