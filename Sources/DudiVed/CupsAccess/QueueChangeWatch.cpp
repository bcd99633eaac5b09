/*
 * Subscribes to cupsd's queue events, reads them back and judges them. start makes the
 * subscription, events fetches the notifications and keeps those about the watched queue, and end
 * cancels the subscription. addedByOneRun judges a kept list. The optional subscription id is the
 * state they share, and each of start, events and end checks or sets it. A std::exception from the
 * client leaves an empty watch or no result.
 */
#include "DudiVed/CupsAccess/QueueChangeWatch.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/CupsAccess/CupsTools.h"

#include <chrono>
#include <exception>
#include <utility>

namespace DudiVed {

namespace {

    constexpr std::string_view deleted = "printer-deleted";
    constexpr std::string_view added = "printer-added";

} // namespace

QueueChangeWatch QueueChangeWatch::start(CupsClient& client, std::string queue)
{
    QueueChangeWatch watch;
    watch.queue_ = std::move(queue);
    // Long enough for the tool run between the start and the reading.
    const int lease = static_cast<int>(CupsTools::deadline.count()) + 60;
    try {
        watch.subscription_ = client.subscribe({ std::string(added), "printer-modified", std::string(deleted) }, lease);
    } catch (const std::exception&) {
        watch.subscription_.reset();
    }
    return watch;
}

std::optional<std::vector<QueueChangeWatch::Event>> QueueChangeWatch::events(CupsClient& client) const
{
    if (!subscription_) return std::nullopt;
    std::vector<IPPGroup> groups;
    try {
        groups = client.notifications(*subscription_, 1);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<Event> found;
    // Sequence numbers must run 1, 2, 3 without a gap from the first one fetched. If the first is
    // missing or one is skipped, nothing is returned rather than a partial list.
    std::int64_t expected = 1;
    for (const auto& group : groups) {
        // cupsd keeps a limited number of events: one dropped from the start
        // leaves a gap.
        if (group.integer("notify-sequence-number") != expected) return std::nullopt;
        ++expected;
        const auto name = group.string("printer-name");
        // Events about other queues still count toward the sequence check above; they are only
        // left out of the result.
        if (!name || !ASCII::equalIgnoringCase(*name, queue_)) continue;
        found.push_back(
            { group.string("notify-subscribed-event").value_or(""), group.string("notify-text").value_or("") });
    }
    return found;
}

void QueueChangeWatch::end(CupsClient& client)
{
    if (!subscription_) return;
    try {
        client.unsubscribe(*subscription_);
    } catch (const std::exception&) {
        // It ends by itself when its lease runs out.
    }
    subscription_.reset();
}

bool QueueChangeWatch::addedByOneRun(const std::vector<Event>& events)
{
    const Event* other = nullptr;
    for (const auto& event : events) {
        if (event.kind == deleted) continue;
        if (other) return false;
        other = &event;
    }
    // Deletions are skipped. For example, deleted then added gives true. Added then modified gives
    // false at the second non-deletion. Added then deleted gives false, because the added event is
    // not the last.
    return other && other->kind == added && other == &events.back();
}

} // namespace DudiVed
