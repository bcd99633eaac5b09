#include "DudiVed/Queues/QueueAdmin.h"

#include "DudiVed/Base/RegularFile.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsTools.h"

#include <algorithm>
#include <thread>

namespace DudiVed {

namespace QueueAdmin {

    std::vector<std::string> addArguments(const std::string& queue, const QueueSpec& spec)
    {
        auto arguments = spec.lpadminArguments(queue);
        arguments.emplace_back("-E");
        return arguments;
    }

    std::optional<QueueNameProblem> queueNameProblem(std::string_view name)
    {
        using enum QueueNameProblem::Kind;
        if (!UTF8::isValid(name)) return QueueNameProblem { characters, "not valid UTF-8" };
        bool valid = !name.empty() && name.size() <= 127;
        for (const char ch : name) {
            if (!valid) break;
            const auto byte = static_cast<unsigned char>(ch);
            // Bytes below 0x80 are whole ASCII scalars in UTF-8, so this checks
            // every scalar: controls, space, DEL and the six reserved characters.
            if (byte < 0x21 || byte == 0x7F || ch == '/' || ch == '\\' || ch == '?' || ch == '\'' || ch == '"'
                || ch == '#') {
                valid = false;
            }
        }
        if (!valid) return QueueNameProblem { characters, "no spaces, / \\ ? ' \" #, max 127 bytes" };
        // The CUPS tools that take a queue as a plain argument would read it as
        // an option ("cancel -a -a" cancels every job of every queue).
        if (name.front() == '-') return QueueNameProblem { leadingDash, "may not begin with -" };
        // cupsd creates such a queue but answers every request for its
        // resource with HTTP 403.
        if (name.find('<') != std::string_view::npos || name == "..")
            return QueueNameProblem { unservable, "cupsd refuses requests for a queue named like this (no <, not ..)" };
        return std::nullopt;
    }

    void validateQueueName(std::string_view name)
    {
        if (const auto problem = queueNameProblem(name))
            throw TarnelError::usage(
                "invalid queue name " + UTF8::decode(name) + ": " + problem->text, ErrorKind::badName);
    }

    namespace {

        // lpadmin reads a PPD file given with -P before it asks cupsd
        // anything, and waits for ever on a FIFO without a writer or a device
        // that never ends; a directory it cannot read at all.
        void checkPPDFile(const QueueSpec& spec)
        {
            if (!spec.ppdFile) return;
            if (const auto kind = RegularFile::otherKind(*spec.ppdFile)) {
                throw TarnelError::usage("lpadmin not run: the PPD file (-P) " + UTF8::decode(*spec.ppdFile) + " is "
                        + *kind + ", not a regular file",
                    ErrorKind::badDriver);
            }
        }

        // Starts `watch`, when given, on the queue and then looks at the
        // queue: the watch is begun before the look, so that a queue of the
        // name that someone else adds after the look and before lpadmin is
        // among its events. A look that throws ends the watch.
        template <typename Look>
        auto watchedLook(CupsClient& client, const std::string& queue, QueueChangeWatch* watch, Look look)
        {
            if (watch) *watch = QueueChangeWatch::start(client, queue);
            try {
                return look();
            } catch (...) {
                if (watch) watch->end(client);
                throw;
            }
        }

    } // namespace

    QueueSpec prepareAdd(
        CupsClient& client, const std::string& queue, const QueueSpec& spec, bool shared, QueueChangeWatch* watch)
    {
        validateQueueName(queue);
        if (!spec.deviceURI) throw TarnelError::usage("add needs -v <device-uri>", ErrorKind::badURI);
        checkPPDFile(spec);
        QueueSpec prepared = spec;
        const auto existing = std::find_if(prepared.options.begin(), prepared.options.end(),
            [](const QueueSpec::Option& option) { return option.key == "printer-is-shared"; });
        if (existing == prepared.options.end()) {
            prepared.options.push_back({ "printer-is-shared", shared ? "true" : "false" });
        } else if (shared && !QueueSnapshot::matches(existing->value, "true")) {
            throw TarnelError::usage("--shared conflicts with -o printer-is-shared=" + existing->value);
        }
        watchedLook(client, queue, watch, [&] {
            if (client.queueExists(queue)) {
                throw TarnelError::failed(
                    "queue " + queue + " already exists (use set to change it)", ErrorKind::exists);
            }
        });
        return prepared;
    }

    namespace {

        // Whether the snapshot shows the driver of an IPP Everywhere spec: a
        // PPD made for IPP Everywhere.
        bool hasEverywhereDriver(const QueueSnapshot& snapshot)
        {
            QueueSpec driverOnly;
            driverOnly.model = "everywhere";
            const auto checks = snapshot.settings(driverOnly);
            return !checks.empty() && checks.back().applied();
        }

        // The snapshot once cupsd has made the PPD of an IPP Everywhere queue,
        // or as it is when `wait.limit` has passed; other drivers at once.
        QueueSnapshot awaitDriver(CupsClient& client, const std::string& queue, const QueueSpec& spec,
            QueueSnapshot snapshot, const DriverWait& wait)
        {
            if (spec.model != "everywhere" || hasEverywhereDriver(snapshot)) return snapshot;
            if (wait.started) wait.started();
            const auto deadline = std::chrono::steady_clock::now() + wait.limit;
            while (std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    wait.interval, deadline - std::chrono::steady_clock::now()));
                snapshot = QueueSnapshot::load(client, queue);
                if (hasEverywhereDriver(snapshot)) break;
            }
            return snapshot;
        }

    } // namespace

    std::string notAddedByThisRun(const std::string& queue, const std::vector<QueueChangeWatch::Event>& events)
    {
        std::string reported;
        for (const auto& event : events)
            reported += (reported.empty() ? "" : " ") + (event.text.empty() ? event.kind : event.text);
        return "Not applied: cupsd reports that " + queue
            + " was also added or changed by someone else while lpadmin ran (" + reported
            + "), so lpadmin may have changed their queue rather than added one. Check " + queue + " before you use it";
    }

    QueueSnapshot confirmAdded(CupsClient& client, const std::string& queue, std::int32_t lpadminStatus,
        const QueueSpec& spec, const DriverWait& wait, QueueChangeWatch* watch)
    {
        // Read before anything else: cupsd's own later changes (the PPD of
        // an IPP Everywhere queue) are no one else's.
        std::optional<std::vector<QueueChangeWatch::Event>> events;
        if (watch) events = QueueChangeWatch::Scope(client, *watch).watch().events(client);
        if (lpadminStatus != 0) {
            throw TarnelError::failed(CupsTools::exitedText("lpadmin", lpadminStatus) + "; queue not added");
        }
        return QueueSnapshot::readAfterRun([&] {
            if (!client.queueExists(queue))
                throw TarnelError::failed(CupsTools::exitedText("lpadmin", 0) + " but " + queue + " does not exist");
            // A watch that saw nothing at all knows nothing of this run.
            if (events && !events->empty() && !QueueChangeWatch::addedByOneRun(*events))
                throw TarnelError::failed(notAddedByThisRun(queue, *events), ErrorKind::exists);
            return awaitDriver(client, queue, spec, QueueSnapshot::load(client, queue), wait);
        });
    }

    QueueSnapshot requireExistingQueue(CupsClient& client, const std::string& queue)
    {
        try {
            return QueueSnapshot::load(client, queue);
        } catch (const TarnelError& error) {
            if (error.isNotFound()) throw TarnelError::failed("no such queue " + queue, ErrorKind::notFound);
            throw;
        }
    }

    QueueSnapshot prepareSet(CupsClient& client, const std::string& queue, const QueueSpec& spec,
        const std::optional<QueueSnapshot::Opened>& opened, QueueChangeWatch* watch)
    {
        if (spec.isEmpty()) throw TarnelError::usage("set needs at least one of -o, -v, -D, -L, -m, -P");
        checkPPDFile(spec);
        return watchedLook(client, queue, watch, [&] {
            QueueSnapshot snapshot = requireExistingQueue(client, queue);
            QueueSnapshot::requireOpenedQueue(queue, snapshot.attributes, opened);
            return snapshot;
        });
    }

    std::vector<SettingCheck> confirmSet(CupsClient& client, const std::string& queue, const QueueSpec& spec,
        const QueueSnapshot& before, std::int32_t lpadminStatus, const std::string& toolMessage, ErrorKind toolKind,
        const DriverWait& wait, QueueChangeWatch* watch)
    {
        QueueChangeWatch unwatched;
        QueueChangeWatch::Scope events(client, watch ? *watch : unwatched);
        if (lpadminStatus != 0) {
            std::string text = CupsTools::exitedText("lpadmin", lpadminStatus) + "; nothing verified";
            if (!toolMessage.empty()) text += ": " + SecretMasking::maskedText(toolMessage);
            throw TarnelError::failed(text, toolKind);
        }
        return QueueSnapshot::readAfterRun([&] {
            const QueueSnapshot after = QueueSnapshot::load(client, queue);
            if (auto replaced = QueueSnapshot::settleReplacedQueue(client, queue, before, after, events.watch()))
                throw TarnelError::failed(std::move(*replaced));
            return awaitDriver(client, queue, spec, after, wait).settings(spec);
        });
    }

    std::optional<std::string> addedWithoutDriver(const std::string& queue, const std::vector<SettingCheck>& checks)
    {
        const auto driver = std::find_if(checks.begin(), checks.end(),
            [](const SettingCheck& check) { return check.setting == SettingCheck::Setting::driver; });
        if (driver == checks.end() || driver->applied() || driver->value) return std::nullopt;
        return queue + " was added all the same, as a raw queue without a driver, so the name " + queue
            + " is taken: modify the queue to choose a driver, or delete it";
    }

    std::string maskedDeviceURI(std::string_view uri) { return SecretMasking::maskedURI(uri); }

    std::string displayCommand(const std::vector<std::string>& lpadminArguments)
    {
        std::vector<std::string> shown = lpadminArguments;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string& flag = shown[i];
            const bool takesValue = flag == "-p" || flag == "-v" || flag == "-m" || flag == "-P" || flag == "-D"
                || flag == "-L" || flag == "-o";
            if (!takesValue || i + 1 >= shown.size()) continue;
            if (flag == "-v") shown[i + 1] = maskedDeviceURI(shown[i + 1]);
            if (flag == "-D" || flag == "-L") shown[i + 1] = SecretMasking::maskedText(shown[i + 1]);
            ++i;
        }
        return CupsTools::commandLine(CupsTools::lpadminPath, shown);
    }

} // namespace QueueAdmin

} // namespace DudiVed
