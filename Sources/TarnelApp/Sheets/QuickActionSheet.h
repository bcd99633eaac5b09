// One quick action on one queue: the model that loads the queue's option
// state and the server default, plans the keyword changes against the driver
// profiles, runs the action through the verified road and reports it; and the
// window-modal sheet that reviews and applies it.
#pragma once

#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/PrinterStore.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QShowEvent;
class QFormLayout;
class QWidget;
class ResultIcon;
class SheetBody;
class WrappingText;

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

        static Phase finished(bool succeeded) { return { Kind::finished, succeeded }; }
        static Phase loading() { return { Kind::loading, false }; }
        static Phase ready() { return { Kind::ready, false }; }
        static Phase running() { return { Kind::running, false }; }
        bool isFinished() const { return kind == Kind::finished; }
        bool operator==(const Phase& other) const
        {
            return kind == other.kind && (kind != Kind::finished || succeeded == other.succeeded);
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
    DudiVed::DriverContext context() const;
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
    // For "default": a warning when the user's lpoptions names another
    // default destination.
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
    std::optional<QString> currentDefault_;
    std::map<QString, DudiVed::OptionReadBack> readBack_;
    std::optional<QString> resultMessage_;
    QPointer<PrinterStore> store_;
    // The store's client, kept so that a run outlives a dropped store.
    std::shared_ptr<DudiVed::CupsClient> client_;
};

// The window-modal sheet over one QuickActionModel. Open it with open(): it
// starts the model's load and deletes itself when closed.
class QuickActionSheet : public QDialog {
    Q_OBJECT
public:
    explicit QuickActionSheet(std::shared_ptr<QuickActionModel> model, QWidget* parent = nullptr);
    ~QuickActionSheet() override;

    const std::shared_ptr<QuickActionModel>& model() const { return model_; }
    // Whether Apply may run now.
    bool canApply() const;

    static constexpr int width = 520;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void render();
    void renderChangeGrid(const QuickActionModel::Plan& plan);
    void renderDefaultGrid();
    void fitHeight();
    void startRun(bool clearing);

    std::shared_ptr<QuickActionModel> model_;
    bool loadStarted_ = false;
    QLabel* titleIcon_ = nullptr;
    QLabel* title_ = nullptr;
    WrappingText* queueLine_ = nullptr;
    WrappingText* driverLine_ = nullptr;
    QProgressBar* loadingSpinner_ = nullptr;
    QWidget* codeForm_ = nullptr;
    QFormLayout* codeRows_ = nullptr;
    QLabel* currentCodeLabel_ = nullptr;
    QLabel* currentCode_ = nullptr;
    QCheckBox* showCode_ = nullptr;
    QLabel* noCode_ = nullptr;
    QLabel* newCodeLabel_ = nullptr;
    QLabel* codeError_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QCheckBox* showNewCode_ = nullptr;
    // The code field has had the focus it opens with.
    bool codeFocused_ = false;
    QWidget* secondRow_ = nullptr;
    QLabel* secondLabel_ = nullptr;
    QLabel* secondNote_ = nullptr;
    QLineEdit* secondField_ = nullptr;
    QWidget* defaultPane_ = nullptr;
    QLabel* currentDefault_ = nullptr;
    ResultIcon* defaultVerdict_ = nullptr;
    QWidget* userDefaultNote_ = nullptr;
    WrappingText* userDefaultNoteText_ = nullptr;
    QWidget* unavailable_ = nullptr;
    WrappingText* unavailableText_ = nullptr;
    QWidget* changePane_ = nullptr;
    QVBoxLayout* changePaneLayout_ = nullptr;
    // The grid of the planned changes, rebuilt when the planned keys change.
    QWidget* changeGrid_ = nullptr;
    QStringList shownKeys_;
    bool shownGrid_ = false;
    QWidget* commandBlock_ = nullptr;
    WrappingText* command_ = nullptr;
    QWidget* resultRow_ = nullptr;
    WrappingText* resultMessage_ = nullptr;
    SheetBody* body_ = nullptr;
    QPushButton* clearCode_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};
