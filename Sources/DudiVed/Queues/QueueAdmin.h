// Adding and modifying queues with lpadmin, and the read-back that verifies
// each requested setting.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/QueueChangeWatch.h"
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVed/Options/QueueSpec.h"
#include "DudiVed/Options/SettingCheck.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudiVed {

namespace QueueAdmin {

    // The arguments of an add: the spec's lpadmin arguments and "-E".
    std::vector<std::string> addArguments(const std::string& queue, const QueueSpec& spec);

    // Why a new queue may not have a name: which rule it breaks, and the
    // sentence that says so.
    struct QueueNameProblem {
        enum class Kind {
            // Not UTF-8, empty, longer than 127 bytes, or holding a control
            // character, DEL, space, tab, "/", "\", "?", "'", '"' or "#".
            characters,
            // Begins with "-", which the CUPS tools would read as an option.
            leadingDash,
            // Holds "<" or is "..": cupsd makes the queue but serves no
            // request for it.
            unservable,
        };
        Kind kind;
        std::string text;
    };

    // Why a new queue may not have this name, or nothing when it may: it must
    // be valid UTF-8 of 1 to 127 bytes without control characters, DEL,
    // space, tab, "/", "\", "?", "'", '"', "#" or "<", must not begin with
    // "-" and must not be "..".
    std::optional<QueueNameProblem> queueNameProblem(std::string_view name);
    // Throws TarnelError::usage "invalid queue name <name>: <problem>", of
    // kind badName, when queueNameProblem finds one.
    void validateQueueName(std::string_view name);

    // Validates an add and returns the spec to run: with "printer-is-shared"
    // appended when it has none. Throws TarnelError (usage of kind badName or
    // badURI, failed of kind exists for a queue that is there) or the
    // client's errors; TarnelError::usage of kind badDriver for a PPD file
    // (-P) that is there but is no regular file (a FIFO, a device, a
    // directory), on which lpadmin would wait for ever or fail. With
    // `watch`, cupsd's events of the queue are watched from before the
    // existence check on (QueueChangeWatch::start), for confirmAdded; a
    // preparation that fails leaves no watch running.
    QueueSpec prepareAdd(CupsClient& client, const std::string& queue, const QueueSpec& spec, bool shared,
        QueueChangeWatch* watch = nullptr);

    // How a confirm step waits for the PPD of an IPP Everywhere queue. cupsd
    // answers lpadmin at once and makes that PPD afterwards, in the background,
    // from the printer's answer to Get-Printer-Attributes; until then the
    // queue has no PPD (an add) or its old one (a modify).
    struct DriverWait {
        // cupsd gives up asking the printer after 60 seconds; a little more
        // lets it write the PPD.
        std::chrono::milliseconds limit = std::chrono::seconds(65);
        // How often the queue is read again meanwhile.
        std::chrono::milliseconds interval = std::chrono::milliseconds(250);
        // Called once, on the calling thread, when the wait begins (the PPD is
        // not there at the first read).
        std::function<void()> started;
    };

    // After lpadmin ran an add: the new queue's snapshot, or TarnelError::failed
    // when lpadmin failed or the queue does not exist. With the `watch` that
    // prepareAdd started (ended here), also TarnelError::failed, of kind
    // exists, when cupsd's events do not show that this run added the queue
    // (QueueChangeWatch::addedByOneRun): someone else added or changed a
    // queue of that name meanwhile, and lpadmin may have changed theirs. For
    // the IPP Everywhere driver it waits, within `wait.limit`, until cupsd
    // has made the PPD.
    QueueSnapshot confirmAdded(CupsClient& client, const std::string& queue, std::int32_t lpadminStatus,
        const QueueSpec& spec, const DriverWait& wait = {}, QueueChangeWatch* watch = nullptr);
    // Why an add is not taken for one: the events of the queue that cupsd
    // reported while lpadmin ran.
    std::string notAddedByThisRun(const std::string& queue, const std::vector<QueueChangeWatch::Event>& events);

    // The queue as it is now (QueueSnapshot::load), or TarnelError::failed
    // "no such queue <queue>", of kind notFound, when cupsd does not have it; other errors of
    // the client are thrown as they are. Call it right before an "lpadmin -p"
    // that is meant to change an existing queue: lpadmin creates a queue it
    // does not find.
    QueueSnapshot requireExistingQueue(CupsClient& client, const std::string& queue);

    // Before a modify: the queue as it is now (its settings before the change
    // are settings(spec) of it), which confirmSet compares with. Throws
    // TarnelError::usage for an empty spec or a PPD file that is no regular
    // file (as prepareAdd), TarnelError::failed for a missing queue or, with
    // `opened`, for a queue of that name added since the user opened it
    // (QueueSnapshot::requireOpenedQueue), or the client's errors.
    // With `watch`, cupsd's events of the queue are watched from before it is
    // read on, for confirmSet.
    QueueSnapshot prepareSet(CupsClient& client, const std::string& queue, const QueueSpec& spec,
        const std::optional<QueueSnapshot::Opened>& opened = std::nullopt, QueueChangeWatch* watch = nullptr);

    // After lpadmin ran a modify: the spec's settings as they are now, or
    // TarnelError::failed when lpadmin failed ("lpadmin exited <n>; nothing
    // verified", followed by ": " and the tool's message when there is one,
    // of the kind the tool's failure has: ToolResult::failureKind)
    // or when the queue is no longer the one prepareSet found
    // (QueueSnapshot::replacedQueue; with the `watch` prepareSet started,
    // which ends here, QueueSnapshot::settleReplacedQueue deletes the queue
    // lpadmin made then). For the IPP Everywhere driver it first waits,
    // within `wait.limit`, until cupsd has made the PPD.
    std::vector<SettingCheck> confirmSet(CupsClient& client, const std::string& queue, const QueueSpec& spec,
        const QueueSnapshot& before, std::int32_t lpadminStatus, const std::string& toolMessage = {},
        ErrorKind toolKind = ErrorKind::failed, const DriverWait& wait = {}, QueueChangeWatch* watch = nullptr);

    // After an add whose driver did not take, while the queue is there without
    // a PPD: the sentence that says the queue was added all the same, as a raw
    // queue, so its name is taken. An IPP Everywhere printer that does not
    // answer leaves such a queue. Nothing otherwise.
    std::optional<std::string> addedWithoutDriver(const std::string& queue, const std::vector<SettingCheck>& checks);

    // A device URI with the password of its user-info shown as bullets
    // (SecretMasking::maskedURI). For every text that shows a device URI.
    std::string maskedDeviceURI(std::string_view uri);
    // The display form of an lpadmin command with these arguments
    // (CupsTools::commandLine), the device URI after "-v" masked, and the
    // passwords of URIs in the description and location.
    std::string displayCommand(const std::vector<std::string>& lpadminArguments);

} // namespace QueueAdmin

} // namespace DudiVed
