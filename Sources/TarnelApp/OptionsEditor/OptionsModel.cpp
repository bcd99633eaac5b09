/*
 * Keeps the edit state of one print queue's options and drives its loads and applies. Loads and
 * applies run on worker pools and return a new OptionState together with a Rows object. rowsOf
 * hands back the previous Rows when the sections are equal, and takeRows signals only when the
 * pointer changes. Edits live in pending_ (row values), fieldText_ (typed texts) and customPairs_
 * (manual pairs without a status). changes() turns them into the ordered list that apply sends,
 * and markApplying, finishApply or failApply then record a RowStatus per key. After each await a
 * coroutine checks a QPointer before touching members, since the model may be gone.
 */
#include "TarnelApp/OptionsEditor/OptionsModel.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"

#include <QElapsedTimer>

#include <QPointer>
#include <utility>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <string_view>
#include <unordered_map>

Q_LOGGING_CATEGORY(optionsLog, "org.tarnel.Tarnel.options")

using namespace DudiVed;

namespace {

using Texts::fromUtf8;
using Texts::secondsSince;

// An absent string stays absent instead of becoming an empty QString, so callers can still tell
// "no value" from "empty value".
std::optional<QString> fromUtf8(const std::optional<std::string>& s)
{
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
}

// Spaces and tabs off both ends; line breaks stay.
QString trimmedBlanks(const QString& s)
{
    // Example: " \tab\n " trims one blank at the front and one at the end, giving "ab\n".
    qsizetype start = 0;
    qsizetype end = s.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(s.at(start)))
        ++start;
    while (end > start && blank(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

} // namespace

// The map keys are string_views into each row's own key string, so the map is valid only while
// this object's sections vector is left untouched.
struct OptionsModel::Rows {
    explicit Rows(std::vector<OptionSection> made)
        : sections(std::move(made))
    {
        // A PPD that declares one keyword twice gives two rows with one key:
        // the first one decides.
        for (const auto& section : sections) {
            // count totals rows across sections, including rows whose duplicate key was not
            // indexed.
            count += section.rows.size();
            for (const auto& row : section.rows)
                byKey.try_emplace(row.key, &row);
        }
    }
    // A copied map would still point into the source object's rows, so copying is deleted.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    std::vector<OptionSection> sections;
    // Points into `sections`, which never changes.
    std::unordered_map<std::string_view, const OptionRow*> byKey;
    std::size_t count = 0;
};

OptionsModel::SharedRows OptionsModel::rowsOf(const OptionState& state, const SharedRows& previous)
{
    auto sections = state.sections();
    // Sections are compared by value; returning the same pointer lets takeRows see equality and
    // skip sectionsChanged, so an unchanged reload redraws nothing.
    if (previous && previous->sections == sections) return previous;
    return std::make_shared<const Rows>(std::move(sections));
}

void OptionsModel::takeRows(SharedRows rows)
{
    // Pointer comparison, not content comparison: rowsOf has already reused the old pointer when
    // the contents match.
    if (rows == rows_) return;
    rows_ = std::move(rows);
    emit sectionsChanged();
}

const std::vector<OptionSection>& OptionsModel::sections() const
{
    // A function-local static keeps the returned reference valid when nothing has been loaded yet.
    static const std::vector<OptionSection> none;
    return rows_ ? rows_->sections : none;
}

// Zero before the first successful load.
std::size_t OptionsModel::rowCount() const { return rows_ ? rows_->count : 0; }

OptionsModel::OptionsModel(QString queue, Report report, QObject* parent)
    : QObject(parent)
    , queue_(std::move(queue))
    , report_(std::move(report))
    , client_(std::make_shared<CupsClient>())
{
}

OptionsModel::~OptionsModel()
{
    // The options of a large PPD, and their rows, go on a worker.
    Workers::dropElsewhere(std::pair(std::move(state_), std::move(rows_)));
}

std::shared_ptr<OptionsModel> OptionsModel::create(QString queue, Report report)
{
    // The model gets no Qt parent here, and being owned by a shared_ptr lets load and apply lock
    // weak_from_this() to stay alive.
    return std::make_shared<OptionsModel>(std::move(queue), std::move(report));
}

QString OptionsModel::scopeDescription()
{
    return QStringLiteral("Every user on ") + QLatin1String(Platform::thisMachine) + QStringLiteral(" · lpadmin");
}

void OptionsModel::setCustomEntry(const QString& entry)
{
    Properties::assign(this, customEntry_, entry, &OptionsModel::customEntryChanged);
}

void OptionsModel::dismissFailure()
{
    // Dismissing with no alert shown emits nothing.
    if (!failure_) return;
    failure_.reset();
    emit failureChanged();
}

void OptionsModel::setFailure(const QString& title, const QString& message)
{
    // A fresh UUID is made each time, so a second failure with the same texts is still a different
    // alert.
    failure_ = Failure { QUuid::createUuid(), title, message };
    emit failureChanged();
}

QString OptionsModel::failureTitle() const
{
    return QStringLiteral("Couldn’t Change Options on ") + Texts::shown(queue_);
}

// --- Loading -------------------------------------------------------------------

QCoro::Task<> OptionsModel::load()
{
    // A shared model stays alive until its load ends; a parented one may go
    // away meanwhile, and then the result is dropped.
    const auto keep = weak_from_this().lock();
    QPointer<OptionsModel> self(this);
    QElapsedTimer timer;
    timer.start();
    // The quiet flag is consumed by every load, successful or not, so it affects only the very
    // next one.
    const bool quiet = std::exchange(quietLoad_, false);
    auto client = client_;
    const std::string queue = Texts::bytes(queue_);
    // The rows are made and compared with those shown on the worker too: a
    // queue of thousands of options costs the GUI thread nothing here.
    auto loadedWork = Workers::run(Workers::ipp(), [client, queue, previous = rows_] {
        auto state = OptionState::load(*client, queue);
        auto rows = rowsOf(state, previous);
        return std::pair(std::move(state), std::move(rows));
    });
    auto loaded = co_await loadedWork;
    // The model was destroyed during the await; nothing of it may be touched.
    if (!self) co_return;

    // On failure state_ and rows_ are left as they were, so the last loaded options stay on show
    // next to the error.
    if (loaded.ok()) {
        state_ = std::move(loaded.value->first);
        emit stateChanged();
        // A successful load clears any earlier load error.
        Properties::assign(this, loadError_, std::optional<QString>(), &OptionsModel::loadErrorChanged);
        takeRows(std::move(loaded.value->second));
        const std::size_t n = rowCount();
        const double elapsed = secondsSince(timer);
        if (report_ && !quiet) {
            // "options" whatever the count.
            report_(StatusLine::done(
                QStringLiteral("Loaded ") + QString::number(n) + QStringLiteral(" options for ") + Texts::shown(queue_),
                elapsed));
        }
        qCInfo(optionsLog, "loaded %ld options for %s in %.3f s", static_cast<long>(n),
            qUtf8Printable(Texts::shown(queue_)), elapsed);
    } else {
        const QString description = loaded.error;
        Properties::assign(this, loadError_, std::optional<QString>(description), &OptionsModel::loadErrorChanged);
        if (report_) report_(StatusLine::failed(description));
        qCCritical(
            optionsLog, "load failed for %s: %s", qUtf8Printable(Texts::shown(queue_)), qUtf8Printable(description));
    }
}

// --- Editing -------------------------------------------------------------------

const OptionRow* OptionsModel::row(const std::string& key) const
{
    // Null before the first load, and for keys that are not shown rows, such as manual pairs.
    if (!rows_) return nullptr;
    const auto found = rows_->byKey.find(key);
    return found == rows_->byKey.end() ? nullptr : found->second;
}

bool OptionsModel::isSecretKey(const std::string& key) const
{
    const OptionRow* found = row(key);
    // Secret if either the shown row says so or the loaded state does, so keys without a row, such
    // as manual pairs, can still be masked.
    return (found && found->isSecret()) || (state_ && state_->isSecret(key));
}

std::optional<QString> OptionsModel::value(const OptionRow& row) const
{
    const QString key = fromUtf8(row.key);
    // A pending edit wins over the queue's current value.
    if (const auto it = pending_.find(key); it != pending_.end()) return it->second;
    if (state_) return fromUtf8(state_->queueValue(row.key));
    return std::nullopt;
}

void OptionsModel::set(const OptionRow& row, const QString& value)
{
    const QString key = fromUtf8(row.key);
    // An old apply verdict for this key is dropped as soon as the key is edited again;
    // rowStatusChanged is emitted even if there was none.
    rowStatus_.erase(key);
    emit rowStatusChanged();
    const auto current = state_ ? state_->queueValue(row.key) : std::nullopt;
    // Choosing the value the queue already has is not a change: the pending entry is removed
    // instead of stored.
    if (current && fromUtf8(*current) == value) {
        if (pending_.erase(key) != 0) emit pendingChanged();
    } else {
        const auto it = pending_.find(key);
        // Setting the same pending value again emits nothing.
        if (it != pending_.end() && it->second == value) return;
        pending_.insert_or_assign(key, value);
        emit pendingChanged();
    }
}

void OptionsModel::setFieldText(const QString& typed, const OptionRow& row)
{
    // Only rows with a custom field keep typed text; other rows are ignored.
    if (!row.control.customField()) return;
    const QString key = fromUtf8(row.key);
    if (const auto it = fieldText_.find(key); it == fieldText_.end() || it->second != typed) {
        fieldText_.insert_or_assign(key, typed);
        emit fieldTextChanged();
    }
    // The text is kept even when it does not convert, so the user's typing stays visible;
    // hasErrors reports it later.
    const auto value = row.valueFromText(typed.toStdString());
    if (!value) {
        // An emptied IPP number field stands for no value: nothing is sent,
        // and the field stays empty while the user types anew.
        rowStatus_.erase(key);
        emit rowStatusChanged();
        if (pending_.erase(key) != 0) emit pendingChanged();
        return;
    }
    set(row, fromUtf8(*value));
    // When set dropped the edit because it equals the queue's value, the typed text is dropped
    // too, so no stray text remains for an unchanged row.
    if (pending_.count(key) == 0 && fieldText_.erase(key) != 0) emit fieldTextChanged();
}

bool OptionsModel::hasErrors() const
{
    // Only rows with a typed text can fail: the typed texts are looked at,
    // not every row.
    return std::any_of(fieldText_.begin(), fieldText_.end(), [this](const auto& typed) {
        // A typed text whose key has no row after a reload counts as no error.
        const OptionRow* shown = row(typed.first.toStdString());
        const CustomField* field = shown ? shown->control.customField() : nullptr;
        return field && field->validationError(typed.second.toStdString());
    });
}

std::optional<QString> OptionsModel::overrideNote(const OptionRow& row) const
{
    if (!state_) return std::nullopt;
    const auto own = state_->overrideOf(row.key);
    if (!own) return std::nullopt;
    // serverFile decides whose lpoptions file is named: the server's one for all users, or the
    // user's own.
    const QString from = own->serverFile
        ? fromUtf8(LpOptionsFile::serverFileURL()) + QStringLiteral(" overrides this for every user’s jobs: ")
        : QStringLiteral("Your ~/.cups/lpoptions overrides this for your jobs: ");
    // Another name that sets the option ("media" for PageSize, "PageSize"
    // for media-default) is named.
    const std::string_view base = withoutDefaultSuffix(row.key);
    // The "name=" prefix is left out when the override uses the row's key or its base name,
    // compared ignoring case.
    const QString name = ASCII::equalIgnoringCase(own->name, row.key) || ASCII::equalIgnoringCase(own->name, base)
        ? QString()
        : fromUtf8(own->name) + QLatin1Char('=');
    return from + name + fromUtf8(state_->display(own->value, row));
}

std::optional<QString> OptionsModel::ippJobsNote(const OptionRow& row) const
{
    if (!state_) return std::nullopt;
    const auto ipp = state_->ippJobsValue(row.key);
    if (!ipp) return std::nullopt;
    // The value is shown through the state's display, so it reads like the row's own choices.
    QString note = QStringLiteral("Jobs sent over IPP get ") + fromUtf8(state_->display(ipp->value, row));
    if (ipp->source) note += QStringLiteral(" (") + fromUtf8(*ipp->source) + QLatin1Char(')');
    return note;
}

int OptionsModel::changeCount() const
{
    // Only manual pairs without a status are pending; pairs that are applying, applied or failed
    // are not counted.
    const auto pairs
        = std::count_if(customPairs_.begin(), customPairs_.end(), [](const CustomPair& pair) { return !pair.status; });
    return static_cast<int>(pending_.size()) + static_cast<int>(pairs);
}

bool OptionsModel::hasChanges() const
{
    return !pending_.empty()
        || std::any_of(customPairs_.begin(), customPairs_.end(), [](const CustomPair& pair) { return !pair.status; });
}

void OptionsModel::addCustomEntry()
{
    // Only spaces and tabs are trimmed from the whole entry, so "k = v" keeps the space in "k "
    // and is refused below.
    const QString entry = trimmedBlanks(customEntry_);
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    // -1 means no '=' at all and 0 means an empty keyword, as in "=x"; both are refused. An empty
    // value, as in "k=", passes.
    if (equals <= 0) {
        Properties::assign(this, customEntryError_, std::optional<QString>(QStringLiteral("Use keyword=value")),
            &OptionsModel::customEntryErrorChanged);
        return;
    }
    const QString key = entry.left(equals);
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); })) {
        Properties::assign(this, customEntryError_,
            std::optional<QString>(QStringLiteral("Keyword can't contain spaces")),
            &OptionsModel::customEntryErrorChanged);
        return;
    }
    const QString value = entry.mid(equals + 1);
    // lpadmin would store a line break as a line of its own in printers.conf
    // or the PPD.
    std::optional<QString> refusal;
    // Keyword control characters are checked first, then line breaks in the value before other
    // control characters, so the message names the most specific problem.
    if (Texts::controlCharacterIn(key) != Texts::ControlCharacter::none) {
        refusal = QStringLiteral("Keyword can't contain control characters");
    } else if (const auto found = Texts::controlCharacterIn(value); found == Texts::ControlCharacter::lineBreak) {
        refusal = QStringLiteral("Value can't contain line breaks");
    } else if (found == Texts::ControlCharacter::other) {
        refusal = QStringLiteral("Value can't contain tabs or other control characters");
    }
    if (refusal) {
        Properties::assign(this, customEntryError_, refusal, &OptionsModel::customEntryErrorChanged);
        return;
    }
    // The state's own check is consulted only once options are loaded; before that any well-formed
    // pair is accepted.
    if (const auto error = state_ ? state_->manualPairError(key.toStdString(), value.toStdString()) : std::nullopt) {
        Properties::assign(
            this, customEntryError_, std::optional<QString>(fromUtf8(*error)), &OptionsModel::customEntryErrorChanged);
        return;
    }
    // The new pair has no status, which makes it pending and part of changes().
    customPairs_.push_back(CustomPair { QUuid::createUuid(), key, value, std::nullopt });
    emit customPairsChanged();
    // The entry field and its error are cleared only after a pair was accepted.
    Properties::assign(this, customEntry_, QString(), &OptionsModel::customEntryChanged);
    Properties::assign(this, customEntryError_, std::optional<QString>(), &OptionsModel::customEntryErrorChanged);
}

void OptionsModel::removeCustomPair(const CustomPair& pair)
{
    // Pairs are matched by id, not by content, so identical pairs can be removed one at a time.
    if (std::erase_if(customPairs_, [&](const CustomPair& candidate) { return candidate.id == pair.id; }) != 0)
        emit customPairsChanged();
}

void OptionsModel::revert()
{
    Properties::assign(this, pending_, {}, &OptionsModel::pendingChanged);
    Properties::assign(this, fieldText_, {}, &OptionsModel::fieldTextChanged);
    // Only pending pairs go; pairs carrying an apply verdict stay listed.
    if (std::erase_if(customPairs_, [](const CustomPair& pair) { return !pair.status; }) != 0)
        emit customPairsChanged();
    // Revert clears every row status, including the verdicts of the last apply.
    Properties::assign(this, rowStatus_, {}, &OptionsModel::rowStatusChanged);
}

// --- Change list -----------------------------------------------------------------

std::vector<OptionChange> OptionsModel::changes() const
{
    // Keys in plain character-code order: UTF-8 bytes sort as code points.
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(pending_.size());
    for (const auto& [key, value] : pending_)
        rows.emplace_back(key.toStdString(), value.toStdString());
    // std::string compares bytes, and UTF-8 byte order equals code point order, so the order is
    // the same on every locale.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<OptionChange> list;
    list.reserve(rows.size() + customPairs_.size());
    for (auto& [key, value] : rows) {
        // Secrecy is decided on the key as entered, before prepare rewrites any spelling.
        const bool secret = isSecretKey(key);
        list.emplace_back(std::move(key), std::move(value), secret);
    }
    for (const auto& pair : customPairs_) {
        // Pairs that already carry a status were sent before and are skipped.
        if (pair.status) continue;
        std::string key = pair.key.toStdString();
        const bool secret = isSecretKey(key);
        list.emplace_back(std::move(key), pair.value.toStdString(), secret);
    }
    // As lpadmin will get them: PPD keywords and choices in the PPD's
    // spelling, integers in canonical form, the colour mode kept with the
    // PPD's colour option.
    if (state_) return OptionApplier::prepare(list, state_->ppd(), state_->snapshot.attributes);
    // Before a load there is no PPD to prepare against, so the list goes out as entered.
    return list;
}

std::vector<OptionsModel::ChangeSummary> OptionsModel::changeSummaries() const
{
    std::vector<ChangeSummary> summaries;
    // With no loaded state no summary is made, even if edits exist.
    if (!state_) return summaries;
    for (const auto& change : changes()) {
        ChangeSummary line;
        line.id = fromUtf8(change.key);
        if (const OptionRow* shown = row(change.key)) {
            // Example: a row labelled "Resolution" with key "Resolution-default" reads "Resolution
            // (Resolution-default)".
            line.label = fromUtf8(shown->label) + QStringLiteral(" (") + fromUtf8(shown->key) + QStringLiteral(")");
            line.from = fromUtf8(state_->display(state_->queueValue(change.key), *shown));
            line.to
                = change.removes ? fromUtf8(std::string(removedText)) : fromUtf8(state_->display(change.value, *shown));
        } else {
            line.label = fromUtf8(change.key);
            // A key without a row shows its raw current value, or "—" when the queue has none.
            line.from = fromUtf8(state_->queueValue(change.key).value_or("—"));
            line.to = change.removes ? fromUtf8(std::string(removedText)) : fromUtf8(change.value);
        }
        summaries.push_back(std::move(line));
    }
    return summaries;
}

std::optional<QString> OptionsModel::secretWarning() const
{
    QStringList keys;
    for (const auto& change : changes()) {
        // Keys appear in the same order as in changes().
        if (change.isSecret) keys << fromUtf8(change.key);
    }
    // Nothing is returned when no change is secret, so the confirmation can skip the warning.
    if (keys.isEmpty()) return std::nullopt;
    return keys.join(QStringLiteral(", ")) + QStringLiteral(" will be saved in plain text in ")
        + fromUtf8(Platform::cupsServerRoot()) + QStringLiteral("/ppd/") + Texts::shown(queue_)
        + QStringLiteral(".ppd as the queue default. ") + QStringLiteral("Every user on ")
        + QLatin1String(Platform::thisMachine)
        + QStringLiteral(" can read that file, and every job on this queue will send it.");
}

QString OptionsModel::displayCommand() const
{
    // The command is built from the same changes() list that apply would send.
    return fromUtf8(OptionApplier::displayCommand(Texts::shown(queue_).toStdString(), changes()));
}

// --- Apply -----------------------------------------------------------------------

QCoro::Task<> OptionsModel::apply()
{
    // As in load, a shared model is kept alive until the apply ends.
    const auto keep = weak_from_this().lock();
    QPointer<OptionsModel> self(this);
    // rowChanges is pending_.size(), the count of row values that changes() places before the
    // manual pairs. pairOfChange uses it to find the pairs.
    ApplyRun run { changes(), pending_.size(), {} };
    // An empty change list or an apply already running makes this a no-op, and isApplying_ is not
    // touched.
    if (run.changes.empty() || isApplying_) co_return;

    Properties::assign(this, isApplying_, true, &OptionsModel::isApplyingChanged);
    QElapsedTimer timer;
    timer.start();
    // Statuses are set to applying before the await, so the rows show progress while lpadmin runs.
    markApplying(run);
    qCInfo(optionsLog, "apply %ld options on %s with lpadmin", static_cast<long>(run.changes.size()),
        qUtf8Printable(Texts::shown(queue_)));

    auto outcomeWork = Workers::run(Workers::tools(),
        [client = client_, queue = Texts::bytes(queue_), list = run.changes, opened = loadedQueue(), previous = rows_] {
            auto outcome = OptionApplier::apply(*client, queue, list, opened);
            auto rows = rowsOf(outcome.state, previous);
            return std::pair(std::move(outcome), std::move(rows));
        });
    auto outcome = co_await outcomeWork;
    // If the model is gone, isApplying_ is never reset, since nothing is left to show it.
    if (!self) co_return;
    const double elapsed = secondsSince(timer);

    // Either branch ends with isApplying_ cleared below.
    if (outcome.ok())
        finishApply(run, std::move(outcome.value->first), std::move(outcome.value->second), elapsed);
    else
        failApply(run, outcome.error);
    Properties::assign(this, isApplying_, false, &OptionsModel::isApplyingChanged);
}

std::optional<QueueSnapshot::Opened> OptionsModel::loadedQueue() const
{
    // The edits were made on the queue as loaded: a queue of the same name
    // made since then is another queue, and gets none of them.
    if (!state_) return std::nullopt;
    // The two texts go into Opened::of with the loaded attributes, for use when the queue no
    // longer matches.
    return QueueSnapshot::Opened::of(
        state_->snapshot.attributes, "its options were loaded", "Select it again to edit its options.");
}

void OptionsModel::markApplying(ApplyRun& run)
{
    // Every change key, row value or manual pair, is marked applying, replacing any earlier
    // verdict.
    for (const auto& change : run.changes)
        rowStatus_.insert_or_assign(fromUtf8(change.key), RowStatus::applying());
    emit rowStatusChanged();
    for (auto& pair : customPairs_) {
        if (pair.status) continue;
        pair.status = RowStatus::applying();
        // Pair ids are recorded in list order, which matches the order changes() appended the
        // pending pairs.
        run.pairs.push_back(pair.id);
    }
    if (!run.pairs.empty()) emit customPairsChanged();
}

OptionsModel::CustomPair* OptionsModel::pairOfChange(const ApplyRun& run, std::size_t index)
{
    // Each pending pair stands for the change at its own place in the list,
    // after the row values.
    if (index < run.rowChanges || index - run.rowChanges >= run.pairs.size()) return nullptr;
    const QUuid& id = run.pairs[index - run.rowChanges];
    const auto it
        = std::find_if(customPairs_.begin(), customPairs_.end(), [&](const CustomPair& pair) { return pair.id == id; });
    // A pair removed during the apply is no longer found and yields null.
    return it == customPairs_.end() ? nullptr : &*it;
}

void OptionsModel::finishApply(const ApplyRun& run, OptionApplier::Outcome outcome, SharedRows rows, double elapsed)
{
    // The state read back after lpadmin replaces the loaded one, so current values now reflect the
    // queue.
    state_ = std::move(outcome.state);
    emit stateChanged();
    takeRows(std::move(rows));
    // Pending values and typed texts are cleared whatever the verdicts; failed keys keep only
    // their failed status.
    Properties::assign(this, pending_, {}, &OptionsModel::pendingChanged);
    Properties::assign(this, fieldText_, {}, &OptionsModel::fieldTextChanged);

    QStringList failedKeys;
    std::optional<QString> firstReason;
    for (std::size_t i = 0; i < outcome.readBack.size(); ++i) {
        const auto& verdict = outcome.readBack[i];
        const RowStatus status = verdict.applied ? RowStatus::applied(fromUtf8(verdict.reason))
                                                 : RowStatus::failed(fromUtf8(verdict.reason.value_or("Not applied")));
        rowStatus_.insert_or_assign(fromUtf8(verdict.key), status);
        // Verdict i is matched to a pair by its position in the list, through pairOfChange.
        if (CustomPair* pair = pairOfChange(run, i)) pair->status = status;
        if (!verdict.applied) {
            // Only the first failed verdict's reason is kept for the status line.
            if (failedKeys.isEmpty()) firstReason = fromUtf8(verdict.reason);
            failedKeys << fromUtf8(verdict.key);
        }
    }
    emit rowStatusChanged();
    if (!run.pairs.empty()) emit customPairsChanged();

    const auto n = static_cast<qsizetype>(run.changes.size());
    const auto f = failedKeys.size();
    reportApplied(n, failedKeys, firstReason, elapsed);
    qCInfo(optionsLog, "apply finished on %s: %ld applied, %ld failed in %.3f s", qUtf8Printable(Texts::shown(queue_)),
        static_cast<long>(n - f), static_cast<long>(f), elapsed);
    // The alert is raised only when the lpadmin run itself failed, not for per-key verdicts alone.
    if (!outcome.result.succeeded()) setFailure(failureTitle(), explain(outcome.result, run.changes));
}

void OptionsModel::reportApplied(
    qsizetype changeCount, const QStringList& failedKeys, const std::optional<QString>& firstReason, double elapsed)
{
    // Without a callback nothing is reported; the log line in finishApply is still written.
    if (!report_) return;
    const QString shown = Texts::shown(queue_);
    if (failedKeys.isEmpty()) {
        report_(StatusLine::done(QStringLiteral("Set ") + StatusLine::counted(changeCount, QStringLiteral("option"))
                + QStringLiteral(" on ") + shown,
            elapsed));
        return;
    }
    // Example: 5 changes with 2 failed read "2 of 5 not applied on <queue>", with detail "k1, k2 —
    // <first reason>".
    report_(StatusLine::failed(QString::number(failedKeys.size()) + QStringLiteral(" of ")
            + QString::number(changeCount) + QStringLiteral(" not applied on ") + shown,
        failedKeys.join(QStringLiteral(", ")) + QStringLiteral(" — ") + firstReason.value_or(QString())));
}

void OptionsModel::applyUnread(const ApplyRun& run, const QString& description)
{
    // Statuses are cleared rather than marked failed, since nothing is known about the outcome.
    for (const auto& change : run.changes)
        rowStatus_.erase(fromUtf8(change.key));
    emit rowStatusChanged();
    for (auto& pair : customPairs_) {
        // Pairs go back to having no status, so they count as pending again, while row values are
        // dropped below.
        if (pair.status == RowStatus::applying()) pair.status.reset();
    }
    if (!run.pairs.empty()) emit customPairsChanged();
    Properties::assign(this, pending_, {}, &OptionsModel::pendingChanged);
    Properties::assign(this, fieldText_, {}, &OptionsModel::fieldTextChanged);
    if (report_) report_(description);
    qCWarning(
        optionsLog, "apply on %s not read back: %s", qUtf8Printable(Texts::shown(queue_)), qUtf8Printable(description));
    // The returned task is not awaited; the reload loop runs on its own.
    reloadWhenCupsdAnswers();
}

QCoro::Task<> OptionsModel::reloadWhenCupsdAnswers()
{
    const auto keep = weak_from_this().lock();
    QPointer<OptionsModel> self(this);
    // cupsd takes a few seconds to come back after a restart.
    for (int attempt = 0; attempt < 60; ++attempt) {
        co_await QCoro::sleepFor(std::chrono::seconds(1));
        if (!self) co_return;
        co_await load();
        // Retries stop once a load succeeds or the model is gone.
        if (!self || !loadError_) co_return;
    }
}

void OptionsModel::failApply(const ApplyRun& run, const QString& description)
{
    // An error that starts with the unread prefix means lpadmin ran but the read-back did not
    // answer, which is handled separately.
    if (description.startsWith(fromUtf8(std::string(QueueSnapshot::unreadPrefix)))) {
        applyUnread(run, description);
        return;
    }
    // Every change gets the same failure description, since the whole run failed.
    for (const auto& change : run.changes)
        rowStatus_.insert_or_assign(fromUtf8(change.key), RowStatus::failed(description));
    emit rowStatusChanged();
    for (std::size_t i = 0; i < run.changes.size(); ++i) {
        // Only pairs still marked applying are failed; a pair that already carries a verdict keeps
        // it.
        if (CustomPair* pair = pairOfChange(run, i); pair && pair->status == RowStatus::applying())
            pair->status = RowStatus::failed(description);
    }
    if (!run.pairs.empty()) emit customPairsChanged();
    if (report_) report_(StatusLine::failed(description));
    // Pending values and typed texts are left as they were here.
    setFailure(failureTitle(), description);
    qCCritical(optionsLog, "apply failed on %s: %s", qUtf8Printable(Texts::shown(queue_)), qUtf8Printable(description));
}

QString OptionsModel::explain(const ToolResult& result, const std::vector<OptionChange>& changes) const
{
    const QString message
        = fromUtf8(result.failureMessage(OptionApplier::displayCommand(Texts::shown(queue_).toStdString(), changes)));
    // Only permission failures get the administrator hint; any other kind returns the plain
    // message.
    if (result.failureKind() != ErrorKind::permission) return message;
    return FailureAlert::withAdministratorHint(message, QStringLiteral("Changing queue defaults"));
}
