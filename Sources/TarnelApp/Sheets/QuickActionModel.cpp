/*
 * Drives a sheet that applies one quick action to one queue. load reads the queue's option state
 * and parsed driver context on a worker, then the server default, and for the default-printer
 * action also the user's own default. run executes the action off the GUI thread, keeps what it
 * set and ran, reloads the state and reports a status line. Setters and phase changes go through
 * Properties::assign with their change signals. load checks a QPointer after each await because
 * the model may be gone by then, while run keeps itself alive with a shared reference.
 */
#include "TarnelApp/Sheets/QuickActionModel.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionEncoding.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"

#include <QElapsedTimer>

#include <QCoroFuture>

#include <algorithm>

using namespace DudiVed;

namespace {

using Texts::fromUtf8;
using Texts::withoutEllipsis;

} // namespace

// Owning the model by shared_ptr from the start is what lets run call shared_from_this.
std::shared_ptr<QuickActionModel> QuickActionModel::create(
    const QuickAction& action, const QString& queue, PrinterStore& store)
{
    return std::shared_ptr<QuickActionModel>(new QuickActionModel(action, queue, store));
}

// Each model gets a fresh id. The client is taken once from the store and handed to every later
// worker call.
QuickActionModel::QuickActionModel(const QuickAction& action, const QString& queue, PrinterStore& store)
    : id_(QUuid::createUuid())
    , action_(action)
    , queue_(queue)
    , store_(&store)
    , client_(store.client())
{
}

QuickActionModel::~QuickActionModel() = default;

void QuickActionModel::setCode(const QString& value)
{
    Properties::assign(this, code_, value, &QuickActionModel::codeChanged);
}
void QuickActionModel::setSecondValue(const QString& value)
{
    Properties::assign(this, secondValue_, value, &QuickActionModel::secondValueChanged);
}
void QuickActionModel::setShowCurrentCode(bool value)
{
    Properties::assign(this, showCurrentCode_, value, &QuickActionModel::showCurrentCodeChanged);
}
void QuickActionModel::setShowCode(bool value)
{
    Properties::assign(this, showCode_, value, &QuickActionModel::showCodeChanged);
}

QCoro::Task<> QuickActionModel::load()
{
    // self becomes null if the model is destroyed while a worker runs, so every resume checks it
    // before touching members.
    QPointer<QuickActionModel> self(this);
    const auto client = client_;
    auto loadedWork = loadState(client, Texts::bytes(queue_));
    auto loaded = co_await loadedWork;
    if (!self) co_return;
    // A failed read ends the load as a failed finish with the worker's error, and the phase never
    // becomes ready.
    if (!loaded.ok()) {
        finish(false, loaded.error);
        co_return;
    }
    takeState(std::move(loaded.value));
    // opened_ records the queue as this sheet first read it. runAction passes it to the action
    // together with the message asking the user to reopen.
    if (state_) {
        opened_ = QueueSnapshot::Opened::of(state_->snapshot.attributes, "this sheet was opened",
            "Open the quick action again to apply it to the new queue.");
    }

    if (action_.isDefaultPrinter()) {
        // The user's file may be anything, a FIFO or a device among them: it
        // is read off the GUI thread, by the library's bounded reader.
        auto readWork = Workers::run(Workers::tools(), [] { return LpOptionsFile::defaultDestination(); });
        auto read = co_await readWork;
        if (!self) co_return;
        // Cleared before the read is judged, so a failed read or a missing user default leaves no
        // stale note.
        userDefault_.reset();
        userDefaultVariable_.clear();
        // The server's lpoptions is every user's: the run itself fails on it.
        if (read.ok() && *read.value && (*read.value)->file != LpOptionsFile::serverFileURL()) {
            userDefault_ = fromUtf8((*read.value)->queue);
            userDefaultVariable_ = fromUtf8((*read.value)->variable);
        }
    }

    // The server default is fetched last; when the server has none, currentDefault_ is left empty.
    auto defaultWork = Workers::run(Workers::ipp(), [client] { return client->getDefaultPrinter(); });
    auto fetched = co_await defaultWork;
    if (!self) co_return;
    if (!fetched.ok()) {
        finish(false, fetched.error);
        co_return;
    }
    std::optional<QString> name;
    if (*fetched.value) name = Texts::name(**fetched.value);
    Properties::assign(this, currentDefault_, name, &QuickActionModel::currentDefaultChanged);
    // The phase becomes ready only after every read above has succeeded.
    Properties::assign(this, phase_, Phase::ready(), &QuickActionModel::phaseChanged);
}

QFuture<Workers::Result<QuickActionModel::Loaded>> QuickActionModel::loadState(
    std::shared_ptr<CupsClient> client, std::string queue)
{
    return Workers::run(Workers::ipp(), [client = std::move(client), queue = std::move(queue)] {
        // Runs on the ipp worker. The context is shared and const, so the sheet and later reads
        // use one parsed PPD.
        Loaded loaded { OptionState::load(*client, queue), nullptr };
        // The one copy of the parsed PPD the sheet reads, made here rather
        // than on the GUI thread each time the sheet asks.
        loaded.context = std::make_shared<const DriverContext>(
            DriverContext { loaded.state.snapshot.ppd, loaded.state.snapshot.attributes });
        return loaded;
    });
}

// An empty loaded clears both state and context, so context() falls back to an empty
// DriverContext. stateChanged is emitted either way.
void QuickActionModel::takeState(std::optional<Loaded> loaded)
{
    if (loaded) {
        state_ = std::move(loaded->state);
        context_ = std::move(loaded->context);
    } else {
        state_.reset();
        context_.reset();
    }
    emit stateChanged();
}

const DriverContext& QuickActionModel::context() const
{
    // A static empty context lets callers always get a reference, even before load or after a
    // failed reload.
    static const DriverContext none;
    return context_ ? *context_ : none;
}

// Clearing resolves with no code and no second value. Otherwise the typed values are passed as
// they are, empty ones included. The result is either the changes or the reason the action is
// unavailable.
QuickActionModel::Plan QuickActionModel::plannedChanges(bool clearing) const
{
    std::optional<std::string> value;
    std::optional<std::string> second;
    if (!clearing) {
        value = code_.toStdString();
        second = secondValue_.toStdString();
    }
    auto resolution = action_.resolve(context(), value, second, clearing, DriverProfiles::builtIn());
    if (auto* resolved = std::get_if<ResolvedQuickAction>(&resolution)) return std::move(resolved->changes);
    return std::get<QuickActionUnavailable>(std::move(resolution));
}

QuickActionModel::Plan QuickActionModel::shownChanges() const
{
    // After a run, the changes it actually set replace the plan.
    if (ranChanges_) return *ranChanges_;
    return plannedChanges(false);
}

bool QuickActionModel::carriesCode(const OptionChange& change) const
{
    // Only a value with the PPD custom prefix, on the action's code keyword, carries the code; the
    // keyword match ignores case.
    if (!change.value.starts_with(PPD::customPrefix)) return false;
    const auto keyword = action_.codeKeyword(context());
    return keyword && ASCII::equalIgnoringCase(*keyword, change.key);
}

QString QuickActionModel::displayCommand(const std::vector<OptionChange>& changes) const
{
    // The code is hidden until shown; before the first character there is
    // nothing to hide, and bullets would read as a code entered.
    std::vector<OptionChange> shown = changes;
    for (auto& change : shown) {
        // For example, code "1234" with showCode_ off is marked secret, and with an empty code
        // nothing is marked.
        if (carriesCode(change)) change.isSecret = !showCode_ && !code_.isEmpty();
    }
    return fromUtf8(OptionApplier::displayCommand(Texts::shown(queue_).toStdString(), shown));
}

std::optional<QString> QuickActionModel::profileName() const
{
    if (action_.isDefaultPrinter()) return std::nullopt;
    // An empty code is resolved as "0", so a profile name can appear before any code is typed, if
    // "0" resolves.
    const std::string value = code_.isEmpty() ? std::string("0") : code_.toStdString();
    const auto resolution = action_.resolve(context(), value, std::nullopt, false, DriverProfiles::builtIn());
    if (const auto* resolved = std::get_if<ResolvedQuickAction>(&resolution)) return fromUtf8(resolved->profile.name());
    return std::nullopt;
}

QString QuickActionModel::command() const
{
    // The command the run ran comes first, then the changes the run set, then the plan. An
    // unavailable plan gives an empty string.
    if (ranCommand_) return *ranCommand_;
    if (ranChanges_) return displayCommand(*ranChanges_);
    const std::string queue = Texts::shown(queue_).toStdString();
    if (action_.isDefaultPrinter()) return fromUtf8(CupsTools::commandLine(CupsTools::lpadminPath, { "-d", queue }));
    const auto plan = plannedChanges(false);
    if (const auto* changes = std::get_if<std::vector<OptionChange>>(&plan)) return displayCommand(*changes);
    return QString();
}

std::optional<QString> QuickActionModel::userDefaultNote() const
{
    if (!action_.isDefaultPrinter() || !userDefault_) return std::nullopt;
    const QString& name = *userDefault_;
    // No note when the user's default is already this queue or is empty.
    if (name == queue_ || name.isEmpty()) return std::nullopt;

    bool exists = false;
    // exists only chooses the wording; without a store the name is reported as missing.
    if (store_) {
        exists = std::any_of(store_->printers().begin(), store_->printers().end(),
            [&name](const PrinterSummary& printer) { return printer.name == name; });
    }
    // The environment this program was started in is the user's session's:
    // its lp takes the variable over every lpoptions file.
    QString note;
    // An empty variable means the default came from the lpoptions file rather than from the
    // environment.
    if (userDefaultVariable_.isEmpty()) {
        note = QStringLiteral("Your ~/.cups/lpoptions has “Default ") + name
            + QStringLiteral("”, which overrides the server default for your account");
    } else {
        note = QStringLiteral("Your environment has “") + userDefaultVariable_ + QLatin1Char('=') + name
            + QStringLiteral("”, which overrides the server default for your jobs");
    }
    if (exists) return note + QLatin1Char('.');
    return note + QStringLiteral(" — and there is no queue named ") + name + QStringLiteral(" on ")
        + QLatin1String(Platform::thisMachine) + QLatin1Char('.');
}

QString QuickActionModel::titleWithoutEllipsis() const
{
    return withoutEllipsis(fromUtf8(state_ ? action_.titleIn(context()) : action_.title));
}

QCoro::Task<> QuickActionModel::run(bool clearing)
{
    // The run finishes even when the sheet and the window drop the model.
    const auto keep = shared_from_this();
    // The phase is running before the worker starts, and the timer covers the whole run for the
    // done line.
    Properties::assign(this, phase_, Phase::running(), &QuickActionModel::phaseChanged);
    QElapsedTimer timer;
    timer.start();

    auto ranWork = runAction(clearing);
    auto ran = co_await ranWork;
    // Three failures are told apart: the action being unavailable, cupsd not answering after
    // lpadmin (an error with the unread prefix), and any other error, which the store explains.
    if (const auto unavailable = ran.thrown<QuickActionUnavailable>()) {
        finish(false, fromUtf8(unavailable->reason));
    } else if (!ran.ok() && ran.error.startsWith(fromUtf8(std::string(QueueSnapshot::unreadPrefix)))) {
        // lpadmin ran and cupsd did not answer: said as it is, not as a
        // failure.
        report(onQueue(titleWithoutEllipsis()) + QStringLiteral(": ") + ran.error);
        finish(Phase::finishedUnread(), ran.error);
    } else if (!ran.ok()) {
        report(StatusLine::failed(onQueue(titleWithoutEllipsis()), ran.error));
        finish(false, PrinterStore::explain(ran.error, ran.errorKind()));
    } else {
        const QuickActionOutcome& outcome = *ran.value;
        // The outcome is kept first and the state reloaded next, so the title and command shown
        // afterwards come from the new context.
        keepOutcome(outcome);
        auto reloaded = reloadState();
        co_await reloaded;
        // The title as the state read again gives it.
        const QString label = clearing ? QStringLiteral("Cleared user code") : titleWithoutEllipsis();
        if (outcome.succeeded) {
            report(StatusLine::done(onQueue(label), Texts::secondsSince(timer)));
            finish(true, std::nullopt);
        } else {
            // An outcome can fail without an error; its own message, or "Not applied", is
            // reported.
            const QString message = outcome.message ? fromUtf8(*outcome.message) : QStringLiteral("Not applied");
            report(StatusLine::failed(onQueue(label), message));
            finish(false, message);
        }
    }

    // Whatever the outcome, the store notes the change and refreshes, if it still exists. The
    // QPointer copy keeps a vanished store from being used.
    if (QPointer<PrinterStore> store = store_) {
        auto refreshing = store->noteChangeAndRefresh(queue_);
        co_await refreshing;
    }
}

QFuture<Workers::Result<QuickActionOutcome>> QuickActionModel::runAction(bool clearing) const
{
    std::optional<std::string> value;
    std::optional<std::string> second;
    // Only user-code actions pass values, and none when clearing. An empty second value is left
    // out.
    if (action_.input == QuickAction::Input::userCode && !clearing) {
        value = code_.toStdString();
        if (!secondValue_.isEmpty()) second = secondValue_.toStdString();
    }
    return Workers::run(Workers::tools(),
        [client = client_, action = action_, queue = Texts::bytes(queue_), value, second, clearing, opened = opened_] {
            return action.run(queue, value, second, clearing, *client, opened);
        });
}

void QuickActionModel::keepOutcome(const QuickActionOutcome& outcome)
{
    // Verdicts are keyed by option key; when a key repeats, the last verdict wins.
    std::map<QString, OptionReadBack> verdicts;
    for (const auto& verdict : outcome.readBack)
        verdicts.insert_or_assign(fromUtf8(verdict.key), verdict);
    Properties::assign(this, readBack_, std::move(verdicts), &QuickActionModel::readBackChanged);
    // From now on the sheet shows what this run set and ran, not the plan of
    // Apply.
    if (action_.isDefaultPrinter()) {
        ranCommand_ = fromUtf8(outcome.command);
    } else {
        ranChanges_ = outcome.changes;
    }
    emit ranChanged();
}

QCoro::Task<> QuickActionModel::reloadState()
{
    auto reloadedWork = loadState(client_, Texts::bytes(queue_));
    auto reloaded = co_await reloadedWork;
    // A failed reload clears the state and context instead of keeping the old ones.
    takeState(reloaded.ok() ? std::move(reloaded.value) : std::nullopt);
}

void QuickActionModel::finish(bool succeeded, const std::optional<QString>& message)
{
    finish(Phase::finished(succeeded), message);
}

void QuickActionModel::finish(const Phase& phase, const std::optional<QString>& message)
{
    // The message is set before the phase, so a listener reacting to phaseChanged already sees the
    // message.
    Properties::assign(this, resultMessage_, message, &QuickActionModel::resultMessageChanged);
    Properties::assign(this, phase_, phase, &QuickActionModel::phaseChanged);
}

QString QuickActionModel::onQueue(const QString& what) const
{
    // For example, "Cleared user code" on queue "Office" reads "Cleared user code on Office".
    return what + QStringLiteral(" on ") + Texts::shown(queue_);
}

void QuickActionModel::report(const QString& line)
{
    // Status lines are dropped once the store is gone.
    if (store_) store_->report(line);
}
