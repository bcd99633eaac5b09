// One quick action on one queue: the model that loads the queue's option
// state and the server default, plans the keyword changes against the driver
// profiles, runs the action through the verified road and reports it.
#pragma once

#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Workers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The state behind one quick-action sheet, on the GUI thread. Made with
// create(): a run keeps the model alive until it ends, so a sheet closed
// mid-run still reports, notes the change and refreshes.
class QuickActionModel : public QObject, public std::enable_shared_from_this<QuickActionModel> {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { finished, loading, ready, running };
        Kind kind = Kind::loading;
        // The run's overall success; only meaningful when finished.
        bool succeeded = false;
        // Finished after lpadmin ran without cupsd answering the read-back:
        // neither verified nor failed.
        bool unread = false;

        static Phase finished(bool succeeded) { return { Kind::finished, succeeded, false }; }
        static Phase finishedUnread() { return { Kind::finished, false, true }; }
        static Phase loading() { return { Kind::loading, false, false }; }
        static Phase ready() { return { Kind::ready, false, false }; }
        static Phase running() { return { Kind::running, false, false }; }
        bool isFinished() const { return kind == Kind::finished; }
        bool operator==(const Phase& other) const
        {
            return kind == other.kind
                && (kind != Kind::finished || (succeeded == other.succeeded && unread == other.unread));
        }
    };

    using Plan = std::variant<std::vector<DudiVed::OptionChange>, DudiVed::QuickActionUnavailable>;

    static std::shared_ptr<QuickActionModel> create(
        const DudiVed::QuickAction& action, const QString& queue, PrinterStore& store);
    ~QuickActionModel() override;

    const QUuid& id() const { return id_; }
    const DudiVed::QuickAction& action() const { return action_; }
    const QString& queue() const { return queue_; }
    const QString& code() const { return code_; }
    const QString& secondValue() const { return secondValue_; }
    bool showCurrentCode() const { return showCurrentCode_; }
    // Whether the typed code shows in clear; it shows as bullets until the
    // user asks to see it.
    bool showCode() const { return showCode_; }
    const Phase& phase() const { return phase_; }
    const std::optional<DudiVed::OptionState>& state() const { return state_; }
    const std::optional<QString>& currentDefault() const { return currentDefault_; }
    const std::map<QString, DudiVed::OptionReadBack>& readBack() const { return readBack_; }
    const std::optional<QString>& resultMessage() const { return resultMessage_; }

    void setCode(const QString& value);
    void setSecondValue(const QString& value);
    void setShowCurrentCode(bool value);
    void setShowCode(bool value);

    // Loads the option state and the server default; ends ready, or finished
    // without success when either cannot be read.
    QCoro::Task<> load();

    // The loaded state's PPD and attributes; both absent before loading.
    // Made once for each state, off the GUI thread, and shared from then on.
    const DudiVed::DriverContext& context() const;
    // The changes the action would apply with the typed values, or why none.
    Plan plannedChanges(bool clearing) const;
    // The changes the sheet lists: once a run has returned, the values it set
    // (Clear Code's, when it cleared); before, the planned ones.
    Plan shownChanges() const;
    // Whether the change sends the typed code ("Custom." and the code for the
    // option that takes it).
    bool carriesCode(const DudiVed::OptionChange& change) const;
    // The resolving driver profile's name; none for "default" or when the
    // action does not resolve.
    std::optional<QString> profileName() const;
    // The command shown: before the run the one it will run, after it the one
    // it ran; the typed code masked unless shown. Empty when the action does
    // not resolve.
    QString command() const;
    // For "default": a warning when what the user's own lp takes as its
    // default, as load() read it (LPDEST or PRINTER in this program's
    // environment, else the user's lpoptions), names another destination.
    std::optional<QString> userDefaultNote() const;

    // Runs the action (clearing the code for Clear Code), keeps the verdicts,
    // reports, notes the change and refreshes the store.
    QCoro::Task<> run(bool clearing);

signals:
    void codeChanged();
    void secondValueChanged();
    void showCurrentCodeChanged();
    void showCodeChanged();
    void ranChanged();
    void phaseChanged();
    void stateChanged();
    void currentDefaultChanged();
    void readBackChanged();
    void resultMessageChanged();

private:
    QuickActionModel(const DudiVed::QuickAction& action, const QString& queue, PrinterStore& store);
    // The steps of run(), in their order: the library's run on a worker with
    // the typed values, the verdicts and what ran kept for the sheet, the
    // option state read again, and the phase it ends in with its message.
    QFuture<Workers::Result<DudiVed::QuickActionOutcome>> runAction(bool clearing) const;
    void keepOutcome(const DudiVed::QuickActionOutcome& outcome);
    QCoro::Task<> reloadState();
    // A state with its driver context, read on a worker.
    struct Loaded {
        DudiVed::OptionState state;
        std::shared_ptr<const DudiVed::DriverContext> context;
    };
    static QFuture<Workers::Result<Loaded>> loadState(std::shared_ptr<DudiVed::CupsClient> client, std::string queue);
    void takeState(std::optional<Loaded> loaded);
    void finish(bool succeeded, const std::optional<QString>& message);
    void finish(const Phase& phase, const std::optional<QString>& message);
    // "<what> on <queue>", the status line's subject.
    QString onQueue(const QString& what) const;
    void report(const QString& line);
    QString titleWithoutEllipsis() const;
    QString displayCommand(const std::vector<DudiVed::OptionChange>& changes) const;

    const QUuid id_;
    const DudiVed::QuickAction action_;
    const QString queue_;
    QString code_;
    QString secondValue_;
    bool showCurrentCode_ = false;
    bool showCode_ = false;
    // What the last run that returned applied, and its command.
    std::optional<std::vector<DudiVed::OptionChange>> ranChanges_;
    std::optional<QString> ranCommand_;
    Phase phase_;
    std::optional<DudiVed::OptionState> state_;
    // The queue as load() found it: a run refuses a queue of that name added
    // since.
    std::optional<DudiVed::QueueSnapshot::Opened> opened_;
    // The driver context of state_: one copy of its PPD, made on a worker.
    std::shared_ptr<const DudiVed::DriverContext> context_;
    std::optional<QString> currentDefault_;
    // The default destination of the user's own lp, read by load(), and the
    // environment variable that names it (empty when the user's lpoptions
    // does).
    std::optional<QString> userDefault_;
    QString userDefaultVariable_;
    std::map<QString, DudiVed::OptionReadBack> readBack_;
    std::optional<QString> resultMessage_;
    QPointer<PrinterStore> store_;
    // The store's client, kept so that a run outlives a dropped store.
    std::shared_ptr<DudiVed::CupsClient> client_;
};
