// All printer attributes of one queue and its parsed PPD, read in one go, and
// how the values read back compare with the ones asked for.
#pragma once

#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/CupsAccess/QueueChangeWatch.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/QueueSpec.h"
#include "DudiVed/Options/SettingCheck.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudiVed {

// All printer attributes of one queue and its parsed PPD, read in one go.
struct QueueSnapshot {
    struct Current {
        std::string value;
        std::string source;
        bool operator==(const Current&) const = default;
    };

    IPPGroup attributes;
    std::optional<PPD> ppd;
    // The character set the PPD was read in when its bytes were not UTF-8
    // (its *LanguageEncoding); nothing when they were, so its texts are the
    // bytes a driver reads.
    std::optional<PPDEncoding::Charset> ppdCharset = std::nullopt;

    // Get-Printer-Attributes for "all", then the PPD download. Throws what
    // the client throws; never returns a partial snapshot.
    static QueueSnapshot load(CupsClient& client, const std::string& queue);

    // The current value of an option key and where it comes from: the IPP
    // attribute of that name as a job gets it (jobAttribute, "ipp"), the PPD option's default ("ppd", "?"
    // without a default), or the "<key>-default" attribute ("ipp
    // <key>-default"); nothing when none of them exists. An attribute's
    // values are in the form lpadmin takes (rawJoin), so that they compare
    // with what was sent: print-quality-default reads 5, not "high".
    std::optional<Current> lookup(std::string_view option) const;

    // The attribute of that name that the next job gets. On a queue with a
    // PPD cupsd reports some defaults twice: the one set with lpadmin -o
    // first, the one the PPD gives last. A job gets the first, except for
    // sides and output-bin, which cupsd takes from the PPD (the last), and
    // finishings, which cupsd reports twice on every queue and whose last
    // (its own "none") jobs get.
    static const IPPAttribute* jobAttribute(const IPPGroup& attributes, std::string_view name);

    // Whether a value read back counts as the wanted one: both lower-cased,
    // yes/on read as true and no/off as false, then equal; two texts that
    // cupsd reads as one resolution ("600x600dpi", "600dpi"); or the wanted
    // value (without ",") equals every piece of a value of two or more
    // comma-separated pieces. An absent value never matches. No trimming.
    static bool matches(const std::optional<std::string>& value, std::string_view wanted);

    // Whether a text read from the PPD is the bytes of `sent` in the file:
    // equal, or, in a PPD read in another character set, equal to `sent`
    // read in that set (a driver reads the bytes lpadmin wrote, whatever the
    // file's other texts are in).
    bool sameBytesInPPD(std::string_view read, std::string_view sent) const;

    // One check per verifiable setting of the spec: device URI, description,
    // location, then each option in order, then the driver when the spec
    // names a model other than "raw" ("driver (-m)") or a PPD file ("driver
    // (-P)"), valued by the PPD's NickName ("PPD" without one). A driver took
    // when the queue has a PPD; IPP Everywhere only when that PPD is one made
    // for IPP Everywhere: lpadmin exits 0 when the printer does not answer,
    // and the queue keeps its old PPD, or none.
    std::vector<SettingCheck> settings(const QueueSpec& spec) const;

    // The attribute's values as display texts (Format::value) joined with ",".
    static std::string join(const IPPAttribute& attribute);
    // The attribute's values in the form lpadmin takes (OptionState::rawValue;
    // the display text where there is none) joined with ",".
    static std::string rawJoin(const IPPAttribute& attribute);

    // lpadmin -p creates a queue it does not find. When the queue read after
    // an lpadmin -p is not the one read before it (its printer-uuid changed),
    // the queue was deleted meanwhile and the one there now is new: the text
    // that says so, for every change of that run. Nothing when it is the same
    // queue, or when either read lacks a printer-uuid.
    static std::optional<std::string> replacedQueue(
        const std::string& queue, const QueueSnapshot& before, const QueueSnapshot& after);
    // The same, and what becomes of the queue there now: when `watch`,
    // started before `before` was read, shows that the lpadmin -p that ran
    // in between added it (QueueChangeWatch::addedByOneRun), it is deleted
    // again (unless it was replaced once more since `after` was read);
    // otherwise the text says how to delete it, for it may be someone else's.
    static std::optional<std::string> settleReplacedQueue(CupsClient& client, const std::string& queue,
        const QueueSnapshot& before, const QueueSnapshot& after, const QueueChangeWatch& watch);

    // The queue a view was loaded for, told from a queue of the same name
    // added later by its printer-uuid, and the view's words for a refusal.
    struct Opened {
        std::string uuid;
        // When the view read the queue ("its options were loaded") and what
        // the user does instead ("Select it again to edit its options.").
        std::string since;
        std::string advice;

        // The queue these attributes were read from; nothing when they lack
        // a printer-uuid.
        static std::optional<Opened> of(const IPPGroup& attributes, std::string since, std::string advice);
    };
    // Throws TarnelError::failed when `now`, the attributes of the queue read
    // under its name just before a change, are not those of the queue
    // `opened` was read from: it was deleted and a queue of that name added
    // since. "Not applied: <queue> was deleted and added again since
    // <since>, so nothing was changed on the new queue <queue>. <advice>".
    // Nothing without `opened`, or when `now` lacks a printer-uuid.
    static void requireOpenedQueue(const std::string& queue, const IPPGroup& now, const std::optional<Opened>& opened);
    // The same with the queue's printer-uuid read now, when there is
    // `opened` to compare it with. A queue that is gone passes: the action
    // that follows reports it as it does without `opened`.
    static void requireOpenedQueue(CupsClient& client, const std::string& queue, const std::optional<Opened>& opened);

    // How a read-back that could not reach cupsd after an lpadmin run that
    // exited 0 begins: the change is neither verified nor failed.
    static constexpr std::string_view unreadPrefix = "lpadmin ran; the result could not be read back: ";
    // `read()`, with a failure to reach cupsd (a transport error: cupsd
    // restarting, its socket gone) thrown as TarnelError::failed that begins
    // with unreadPrefix. Other errors are thrown as they are.
    template <typename Read> static auto readAfterRun(Read&& read) -> decltype(read())
    {
        try {
            return read();
        } catch (const TarnelError& error) {
            if (!error.as<TarnelError::Transport>()) throw;
            throw TarnelError::failed(std::string(unreadPrefix) + error.description());
        }
    }
};

} // namespace DudiVed
