// Adding and modifying queues with lpadmin, and the read-back that verifies
// each requested setting.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Drivers/PPD.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudiVed {

// What an add or modify is to change. An absent field leaves that setting of
// the queue as it is.
struct QueueSpec {
    struct Option {
        std::string key;
        std::string value;
        bool operator==(const Option&) const = default;
    };

    std::optional<std::string> deviceURI; // -v
    std::optional<std::string> model; // -m
    std::optional<std::string> ppdFile; // -P
    std::optional<std::string> description; // -D
    std::optional<std::string> location; // -L
    std::vector<Option> options; // -o key=value, in order

    bool isEmpty() const;

    // The lpadmin arguments (without the tool path): "-p" and the queue, then
    // "-v", "-m", "-P", "-D", "-L" for each field present (an empty text
    // still adds its flag), then "-o" and key=value per option with the value
    // in lpadmin's option syntax (OptionEncoding::argument). No "-E".
    std::vector<std::string> lpadminArguments(const std::string& queue) const;
};

// One requested setting as read back from cupsd.
struct SettingCheck {
    // "device-uri (-v)", "printer-info (-D)", "printer-location (-L)" or the
    // option key.
    std::string name;
    // "ipp", "ppd", "ipp <key>-default" or "not found".
    std::string source;
    // What cupsd reports; absent when nothing was found.
    std::optional<std::string> value;
    // The value asked for. A device URI's password shows as bullets here.
    std::string wanted;
    // How the value read back is compared with the wanted one.
    enum class Match {
        // QueueSnapshot::matches of the two.
        value,
        // Both device URIs without their user-info: cupsd never reports the
        // user-info back.
        withoutUserInfo,
        // Any value counts: a driver took when the queue has a PPD.
        anyValue,
        // The value is the NickName of a PPD that libcups made for an IPP
        // Everywhere printer ("<make and model> - IPP Everywhere").
        ippEverywhere,
    };
    Match match = Match::value;

    // The value read back counts as the value wanted (QueueSnapshot::matches).
    bool applied() const;
};

// All printer attributes of one queue and its parsed PPD, read in one go.
struct QueueSnapshot {
    struct Current {
        std::string value;
        std::string source;
        bool operator==(const Current&) const = default;
    };

    IPPGroup attributes;
    std::optional<PPD> ppd;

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
    // sides and output-bin, which cupsd takes from the PPD (the last).
    static const IPPAttribute* jobAttribute(const IPPGroup& attributes, std::string_view name);

    // Whether a value read back counts as the wanted one: both lower-cased,
    // yes/on read as true and no/off as false, then equal; two texts that
    // cupsd reads as one resolution ("600x600dpi", "600dpi"); or the wanted
    // value (without ",") equals every piece of a value of two or more
    // comma-separated pieces. An absent value never matches. No trimming.
    static bool matches(const std::optional<std::string>& value, std::string_view wanted);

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
};

namespace QueueAdmin {

    // The arguments of an add: the spec's lpadmin arguments and "-E".
    std::vector<std::string> addArguments(const std::string& queue, const QueueSpec& spec);

    // Why a new queue may not have this name, or nothing when it may: it must
    // be valid UTF-8 of 1 to 127 bytes without control characters, DEL,
    // space, tab, "/", "\", "?", "'", '"', "#" or "<", must not begin with
    // "-" and must not be "..".
    std::optional<std::string> queueNameProblem(std::string_view name);
    // Throws TarnelError::usage "invalid queue name <name>: <problem>" when
    // queueNameProblem finds one.
    void validateQueueName(std::string_view name);

    // Validates an add and returns the spec to run: with "printer-is-shared"
    // appended when it has none. Throws TarnelError (usage or failed) or the
    // client's errors.
    QueueSpec prepareAdd(CupsClient& client, const std::string& queue, const QueueSpec& spec, bool shared);

    // After lpadmin ran an add: the new queue's snapshot, or TarnelError::failed
    // when lpadmin failed or the queue does not exist.
    QueueSnapshot confirmAdded(CupsClient& client, const std::string& queue, std::int32_t lpadminStatus);

    // The queue as it is now (QueueSnapshot::load), or TarnelError::failed
    // "no such queue <queue>" when cupsd does not have it; other errors of
    // the client are thrown as they are. Call it right before an "lpadmin -p"
    // that is meant to change an existing queue: lpadmin creates a queue it
    // does not find.
    QueueSnapshot requireExistingQueue(CupsClient& client, const std::string& queue);

    // Before a modify: the queue as it is now (its settings before the change
    // are settings(spec) of it), which confirmSet compares with. Throws
    // TarnelError::usage for an empty spec, TarnelError::failed for a missing
    // queue, or the client's errors.
    QueueSnapshot prepareSet(CupsClient& client, const std::string& queue, const QueueSpec& spec);

    // After lpadmin ran a modify: the spec's settings as they are now, or
    // TarnelError::failed when lpadmin failed ("lpadmin exited <n>; nothing
    // verified", followed by ": " and the tool's message when there is one)
    // or when the queue is no longer the one prepareSet found (replacedQueue).
    std::vector<SettingCheck> confirmSet(CupsClient& client, const std::string& queue, const QueueSpec& spec,
        const QueueSnapshot& before, std::int32_t lpadminStatus, const std::string& toolMessage = {});

    // After an add whose driver did not take, while the queue is there without
    // a PPD: the sentence that says the queue was added all the same, as a raw
    // queue, so its name is taken. An IPP Everywhere printer that does not
    // answer leaves such a queue. Nothing otherwise.
    std::optional<std::string> addedWithoutDriver(const std::string& queue, const std::vector<SettingCheck>& checks);

    // lpadmin -p creates a queue it does not find. When the queue read after
    // an lpadmin -p is not the one read before it (its printer-uuid changed),
    // the queue was deleted meanwhile and the one there now is new: the text
    // that says so, for every change of that run. Nothing when it is the same
    // queue, or when either read lacks a printer-uuid.
    std::optional<std::string> replacedQueue(
        const std::string& queue, const QueueSnapshot& before, const QueueSnapshot& after);

    // A device URI with the password of its user-info shown as bullets
    // (SecretMasking::maskedURI). For every text that shows a device URI.
    std::string maskedDeviceURI(std::string_view uri);
    // The device URI without its user-info (SecretMasking::withoutUserInfo).
    std::string deviceURIWithoutUserInfo(std::string_view uri);
    // The display form of an lpadmin command with these arguments
    // (CupsTools::commandLine), the device URI after "-v" masked.
    std::string displayCommand(const std::vector<std::string>& lpadminArguments);

} // namespace QueueAdmin

} // namespace DudiVed
