// The option editor of one print queue: the queue's option rows as last
// loaded, the user's unapplied edits (row values, typed texts and manual
// keyword=value pairs), the outcome of the last apply per key, and the apply
// itself, which changes the queue defaults with one lpadmin run and verifies
// every key. Lives on the GUI thread; talks to cupsd through a client of its
// own and reports its status lines through the callback it is given.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Options/OptionState.h"
#include "TarnelApp/Core/FailureAlert.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(optionsLog)

class OptionsModel : public QObject, public std::enable_shared_from_this<OptionsModel> {
    Q_OBJECT
public:
    // The outcome of the last apply for one key, or that it is being applied.
    struct RowStatus {
        enum class Kind { applied, failed, applying };
        Kind kind = Kind::applying;
        // The note of an applied key (optional) or the reason of a failed one.
        std::optional<QString> text;

        static RowStatus applied(std::optional<QString> note = std::nullopt)
        {
            return { Kind::applied, std::move(note) };
        }
        static RowStatus failed(QString reason) { return { Kind::failed, std::move(reason) }; }
        static RowStatus applying() { return { Kind::applying, std::nullopt }; }

        bool isApplied() const { return kind == Kind::applied; }
        bool isFailed() const { return kind == Kind::failed; }
        bool isApplying() const { return kind == Kind::applying; }
        bool operator==(const RowStatus&) const = default;
    };

    // A keyword=value pair entered by hand; pending while it has no status.
    struct CustomPair {
        QUuid id;
        QString key;
        QString value;
        std::optional<RowStatus> status;
        bool operator==(const CustomPair&) const = default;
    };

    using Failure = FailureAlert;

    // One line of the apply confirmation: Setting / Current / New.
    struct ChangeSummary {
        QString id; // the change's key
        QString label;
        QString from;
        QString to;
        bool operator==(const ChangeSummary&) const = default;
    };

    using Report = std::function<void(const QString&)>;

    // Loads nothing. `report` receives every status line the model produces;
    // it may outlive the window that gave it, so it must not hold anything
    // that goes away with the window unguarded.
    OptionsModel(QString queue, Report report, QObject* parent = nullptr);
    ~OptionsModel() override;

    // A shared model: a running load or apply keeps it alive to its end.
    static std::shared_ptr<OptionsModel> create(QString queue, Report report);

    const QString& queue() const { return queue_; }
    const std::optional<DudiVed::OptionState>& state() const { return state_; }
    const std::vector<DudiVed::OptionSection>& sections() const;
    // The number of rows over all sections.
    std::size_t rowCount() const;
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isApplying() const { return isApplying_; }
    const std::map<QString, QString>& pending() const { return pending_; }
    const std::map<QString, QString>& fieldText() const { return fieldText_; }
    const std::map<QString, RowStatus>& rowStatus() const { return rowStatus_; }
    const std::vector<CustomPair>& customPairs() const { return customPairs_; }
    const QString& customEntry() const { return customEntry_; }
    const std::optional<QString>& customEntryError() const { return customEntryError_; }
    const std::optional<Failure>& failure() const { return failure_; }
    // "Every user on this computer · lpadmin"
    static QString scopeDescription();

    void setCustomEntry(const QString& text);
    // The alert was dismissed.
    void dismissFailure();

    // Loads the queue's option state; reports "Loaded <n> options for <queue>
    // in <elapsed>" or "ERROR: <description>".
    QCoro::Task<> load();
    // The next load, when it succeeds, reports no line: the line on show (a
    // new queue's "Added …") stays. Its failure is still reported.
    void quietNextLoad() { quietLoad_ = true; }

    // The row's pending value, else the queue's current value, else nothing.
    std::optional<QString> value(const DudiVed::OptionRow& row) const;
    // Records the value as pending, or drops it when it is the queue's own.
    void set(const DudiVed::OptionRow& row, const QString& value);
    // Keeps the typed text of a field row and sets the row to the value the
    // text stands for.
    void setFieldText(const QString& text, const DudiVed::OptionRow& row);
    // A typed text fails its field's validation.
    bool hasErrors() const;
    // The note that an lpoptions file overrides this row for jobs: the
    // server's, for every user's, or the user's own ~/.cups/lpoptions, for
    // theirs; nothing when neither does.
    std::optional<QString> overrideNote(const DudiVed::OptionRow& row) const;
    // The note that jobs sent over IPP get another value for this row than
    // the one shown (OptionState::ippJobsValue), or nothing.
    std::optional<QString> ippJobsNote(const DudiVed::OptionRow& row) const;
    int changeCount() const;
    bool hasChanges() const;

    void addCustomEntry();
    void removeCustomPair(const CustomPair& pair);
    void revert();

    // The changes the pending edits stand for, in the order lpadmin gets them:
    // row values by key, then the pending manual pairs as added.
    std::vector<DudiVed::OptionChange> changes() const;
    std::vector<ChangeSummary> changeSummaries() const;
    // Why secret values are about to be stored in plain text, or nothing.
    std::optional<QString> secretWarning() const;
    // The lpadmin command the apply would run, secret values masked.
    QString displayCommand() const;
    // A shown row with this key takes passcodes or passwords.
    bool isSecretKey(const std::string& key) const;

    // Sends every change with one lpadmin run and records the verdicts.
    QCoro::Task<> apply();

signals:
    void stateChanged();
    void sectionsChanged();
    void loadErrorChanged();
    void isApplyingChanged();
    void pendingChanged();
    void fieldTextChanged();
    void rowStatusChanged();
    void customPairsChanged();
    void customEntryChanged();
    void customEntryErrorChanged();
    void failureChanged();

private:
    // The shown rows with their index by key, made off the GUI thread and
    // shared with the work that compares the next load's rows with them.
    struct Rows;
    using SharedRows = std::shared_ptr<const Rows>;
    // The rows of a state, made on a worker: `previous` when they are the
    // same, so that an unchanged reload redraws nothing.
    static SharedRows rowsOf(const DudiVed::OptionState& state, const SharedRows& previous);
    // Takes the rows a load or an apply made; notifies when they are new.
    void takeRows(SharedRows rows);

    // One apply on its way: the changes as sent, how many of them are row
    // values (the rest are the pending pairs, in order), and those pairs.
    struct ApplyRun {
        std::vector<DudiVed::OptionChange> changes;
        std::size_t rowChanges = 0;
        std::vector<QUuid> pairs;
    };

    const DudiVed::OptionRow* row(const std::string& key) const;
    std::optional<DudiVed::QueueSnapshot::Opened> loadedQueue() const;
    void markApplying(ApplyRun& run);
    CustomPair* pairOfChange(const ApplyRun& run, std::size_t index);
    void finishApply(const ApplyRun& run, DudiVed::OptionApplier::Outcome outcome, SharedRows rows, double elapsed);
    void reportApplied(qsizetype changeCount, const QStringList& failedKeys, const std::optional<QString>& firstReason,
        double elapsed);
    void failApply(const ApplyRun& run, const QString& description);
    // lpadmin ran but cupsd did not answer the read-back (it was restarting):
    // the changes are neither verified nor failed, and the options are
    // loaded again once cupsd answers.
    void applyUnread(const ApplyRun& run, const QString& description);
    QCoro::Task<> reloadWhenCupsdAnswers();
    void setFailure(const QString& title, const QString& message);
    QString explain(const DudiVed::ToolResult& result, const std::vector<DudiVed::OptionChange>& changes) const;
    QString failureTitle() const;

    const QString queue_;
    std::optional<DudiVed::OptionState> state_;
    SharedRows rows_;
    std::optional<QString> loadError_;
    bool isApplying_ = false;
    std::map<QString, QString> pending_;
    std::map<QString, QString> fieldText_;
    std::map<QString, RowStatus> rowStatus_;
    std::vector<CustomPair> customPairs_;
    QString customEntry_;
    std::optional<QString> customEntryError_;
    std::optional<Failure> failure_;
    Report report_;
    bool quietLoad_ = false;
    // Shared with the work on the pools, so a request outlives a model that
    // goes away while it runs.
    std::shared_ptr<DudiVed::CupsClient> client_;
};
