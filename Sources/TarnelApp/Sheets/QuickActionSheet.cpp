#include "TarnelApp/Sheets/QuickActionSheet.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionEncoding.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/SheetBody.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/WrappingText.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroFuture>

#include <algorithm>

using namespace DudiVed;

namespace {

using Texts::text;

QString withoutEllipsis(QString title) { return title.remove(QChar(0x2026)); }

using Fonts::monospaced;

QLabel* selectable(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A secret "Custom." value as the command line shows it.
QString masked(const QString& value) { return text(OptionEncoding::masked(value.toStdString())); }

} // namespace

// The verdict of one setting: a green check, a red cross with the reason as
// help text, a small spinner while the run goes on, or an empty space of the
// same size.
class ResultIcon : public QWidget {
    Q_OBJECT
public:
    explicit ResultIcon(QWidget* parent)
        : QWidget(parent)
        , spinner_(new Spinner(14, this))
    {
        setFixedSize(14, 14);
        spinner_->hide();
        setProperty("symbol", QString());
        setProperty("spinning", false);
    }

    void setVerdict(const std::optional<OptionReadBack>& verdict, bool running)
    {
        QString symbol;
        QString help;
        if (verdict) {
            symbol = verdict->applied ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
            if (verdict->reason) help = text(*verdict->reason);
        }
        const bool spinning = !verdict && running;
        setProperty("symbol", symbol);
        setProperty("spinning", spinning);
        setToolTip(help);
        icon_ = symbol.isEmpty() ? QPixmap() : Symbols::icon(symbol).pixmap(14, 14);
        spinner_->setVisible(spinning);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (icon_.isNull()) return;
        QPainter painter(this);
        painter.drawPixmap(rect(), icon_);
    }

private:
    Spinner* spinner_;
    QPixmap icon_;
};

namespace {

// The "arrow.right" between a current and a new value, drawn in the
// secondary style.
QLabel* secondaryArrow(QWidget* parent)
{
    auto* arrow = new QLabel(parent);
    Symbols::apply(arrow, QStringLiteral("arrow.right"));
    arrow->setPixmap(Symbols::icon(QStringLiteral("arrow.right")).pixmap(14, 14, QIcon::Disabled));
    return arrow;
}

// A symbol and a text side by side, the text wrapping.
QWidget* symbolRow(const QString& symbol, WrappingText** label, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    Symbols::apply(icon, symbol);
    icon->setAlignment(Qt::AlignTop);
    *label = new WrappingText(QString(), row);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(*label, 1);
    return row;
}

// A label of two lines: the title, then a note that shows when it has text.
QWidget* twoLineLabel(QLabel** first, QLabel** second, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    *first = new QLabel(box);
    *second = new QLabel(box);
    (*second)->setWordWrap(true);
    layout->addWidget(*first);
    layout->addWidget(*second);
    return box;
}

// Takes a widget out of the sheet for good.
void discard(QWidget* widget)
{
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

// MARK: QuickActionModel

std::shared_ptr<QuickActionModel> QuickActionModel::create(
    const QuickAction& action, const QString& queue, PrinterStore& store)
{
    return std::shared_ptr<QuickActionModel>(new QuickActionModel(action, queue, store));
}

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
    QPointer<QuickActionModel> self(this);
    const auto client = client_;
    const std::string queue = queue_.toStdString();
    auto loadedWork = Workers::run(Workers::ipp(), [client, queue] { return OptionState::load(*client, queue); });
    auto loaded = co_await loadedWork;
    if (!self) co_return;
    if (!loaded.ok()) {
        Properties::assign(
            this, resultMessage_, std::optional<QString>(loaded.error), &QuickActionModel::resultMessageChanged);
        Properties::assign(this, phase_, Phase::finished(false), &QuickActionModel::phaseChanged);
        co_return;
    }
    state_ = std::move(*loaded.value);
    emit stateChanged();

    auto defaultWork = Workers::run(Workers::ipp(), [client] { return client->getDefaultPrinter(); });
    auto fetched = co_await defaultWork;
    if (!self) co_return;
    if (!fetched.ok()) {
        Properties::assign(
            this, resultMessage_, std::optional<QString>(fetched.error), &QuickActionModel::resultMessageChanged);
        Properties::assign(this, phase_, Phase::finished(false), &QuickActionModel::phaseChanged);
        co_return;
    }
    std::optional<QString> name;
    if (*fetched.value) name = text(**fetched.value);
    Properties::assign(this, currentDefault_, name, &QuickActionModel::currentDefaultChanged);
    Properties::assign(this, phase_, Phase::ready(), &QuickActionModel::phaseChanged);
}

DriverContext QuickActionModel::context() const
{
    DriverContext context;
    if (state_) {
        context.ppd = state_->snapshot.ppd;
        context.attributes = state_->snapshot.attributes;
    }
    return context;
}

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
    if (ranChanges_) return *ranChanges_;
    return plannedChanges(false);
}

bool QuickActionModel::carriesCode(const OptionChange& change) const
{
    if (!change.value.starts_with(PPD::customPrefix)) return false;
    const auto keyword = action_.codeKeyword(context());
    return keyword && ASCII::equalIgnoringCase(*keyword, change.key);
}

QString QuickActionModel::displayCommand(const std::vector<OptionChange>& changes) const
{
    std::vector<OptionChange> shown = changes;
    if (!showCode_) {
        for (auto& change : shown)
            change.isSecret = change.isSecret || carriesCode(change);
    }
    return text(OptionApplier::displayCommand(queue_.toStdString(), shown));
}

std::optional<QString> QuickActionModel::profileName() const
{
    if (action_.isDefaultPrinter()) return std::nullopt;
    const std::string value = code_.isEmpty() ? std::string("0") : code_.toStdString();
    const auto resolution = action_.resolve(context(), value, std::nullopt, false, DriverProfiles::builtIn());
    if (const auto* resolved = std::get_if<ResolvedQuickAction>(&resolution)) return text(resolved->profile.name());
    return std::nullopt;
}

QString QuickActionModel::command() const
{
    if (ranCommand_) return *ranCommand_;
    if (ranChanges_) return displayCommand(*ranChanges_);
    const std::string queue = queue_.toStdString();
    if (action_.isDefaultPrinter()) return text(CupsTools::commandLine(CupsTools::lpadminPath, { "-d", queue }));
    const auto plan = plannedChanges(false);
    if (const auto* changes = std::get_if<std::vector<OptionChange>>(&plan)) return displayCommand(*changes);
    return QString();
}

std::optional<QString> QuickActionModel::userDefaultNote() const
{
    if (!action_.isDefaultPrinter()) return std::nullopt;
    QFile file(QString::fromStdString(LpOptionsFile::userFileURL()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString content = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;

    static const QString breaks = QStringLiteral("\n\v\f\r\u0085\u2028\u2029");
    QStringList lines;
    QString current;
    for (const QChar c : content) {
        if (breaks.contains(c)) {
            if (!current.isEmpty()) lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) lines << current;

    const auto line = std::find_if(
        lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Default ")); });
    if (line == lines.end()) return std::nullopt;
    const QStringList pieces = line->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A line that names no destination gives no note.
    if (pieces.size() < 2) return std::nullopt;
    const QStringList destination = pieces.at(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (destination.isEmpty()) return std::nullopt;
    const QString name = destination.constFirst();
    if (name == queue_) return std::nullopt;

    bool exists = false;
    if (store_) {
        exists = std::any_of(store_->printers().begin(), store_->printers().end(),
            [&name](const PrinterSummary& printer) { return printer.name == name; });
    }
    QString note = QStringLiteral("Your ~/.cups/lpoptions has “Default ") + name
        + QStringLiteral("”, which overrides the server default for your account");
    if (exists) return note + QLatin1Char('.');
    return note + QStringLiteral(" — and there is no queue named ") + name + QStringLiteral(" on ")
        + QLatin1String(Platform::thisMachine) + QLatin1Char('.');
}

QString QuickActionModel::titleWithoutEllipsis() const
{
    const std::optional<DriverContext> driver = state_ ? std::optional<DriverContext>(context()) : std::nullopt;
    return withoutEllipsis(text(action_.titleIn(driver)));
}

QCoro::Task<> QuickActionModel::run(bool clearing)
{
    // The run finishes even when the sheet and the window drop the model.
    const auto keep = shared_from_this();
    Properties::assign(this, phase_, Phase::running(), &QuickActionModel::phaseChanged);
    QElapsedTimer timer;
    timer.start();

    std::optional<std::string> value;
    std::optional<std::string> second;
    if (action_.input == QuickAction::Input::userCode && !clearing) {
        value = code_.toStdString();
        if (!secondValue_.isEmpty()) second = secondValue_.toStdString();
    }
    const auto client = client_;
    const QuickAction action = action_;
    const std::string queue = queue_.toStdString();
    using Ran = std::variant<QuickActionOutcome, QuickActionUnavailable>;
    auto ranWork = Workers::run(Workers::tools(), [client, action, queue, value, second, clearing]() -> Ran {
        try {
            return action.run(queue, value, second, clearing, *client);
        } catch (const QuickActionUnavailable& unavailable) {
            return unavailable;
        }
    });
    auto ran = co_await ranWork;

    QPointer<PrinterStore> store = store_;
    if (!ran.ok()) {
        const QString line = QStringLiteral("ERROR: ") + titleWithoutEllipsis() + QStringLiteral(" on ") + queue_
            + QStringLiteral(": ") + ran.error;
        Properties::assign(this, resultMessage_, std::optional<QString>(PrinterStore::explain(ran.error)),
            &QuickActionModel::resultMessageChanged);
        if (store) store->report(line);
        Properties::assign(this, phase_, Phase::finished(false), &QuickActionModel::phaseChanged);
    } else if (auto* unavailable = std::get_if<QuickActionUnavailable>(&*ran.value)) {
        Properties::assign(this, resultMessage_, std::optional<QString>(text(unavailable->reason)),
            &QuickActionModel::resultMessageChanged);
        Properties::assign(this, phase_, Phase::finished(false), &QuickActionModel::phaseChanged);
    } else {
        const auto& outcome = std::get<QuickActionOutcome>(*ran.value);
        std::map<QString, OptionReadBack> verdicts;
        for (const auto& verdict : outcome.readBack)
            verdicts.insert_or_assign(text(verdict.key), verdict);
        Properties::assign(this, readBack_, std::move(verdicts), &QuickActionModel::readBackChanged);
        // From now on the sheet shows what this run set and ran, not the
        // plan of Apply.
        if (action_.isDefaultPrinter()) {
            ranCommand_ = text(outcome.command);
        } else {
            ranChanges_ = outcome.changes;
        }
        emit ranChanged();

        auto reloadedWork = Workers::run(Workers::ipp(), [client, queue] { return OptionState::load(*client, queue); });
        auto reloaded = co_await reloadedWork;
        if (reloaded.ok()) {
            state_ = std::move(*reloaded.value);
        } else {
            state_.reset();
        }
        emit stateChanged();

        const QString elapsed = elapsedText(Texts::secondsSince(timer));
        const QString label = clearing ? QStringLiteral("Cleared user code") : titleWithoutEllipsis();
        if (outcome.succeeded) {
            Properties::assign(this, resultMessage_, std::optional<QString>(), &QuickActionModel::resultMessageChanged);
            if (store) store->report(label + QStringLiteral(" on ") + queue_ + QStringLiteral(" in ") + elapsed);
        } else {
            const QString message = outcome.message ? text(*outcome.message) : QStringLiteral("Not applied");
            Properties::assign(
                this, resultMessage_, std::optional<QString>(message), &QuickActionModel::resultMessageChanged);
            if (store) {
                store->report(QStringLiteral("ERROR: ") + label + QStringLiteral(" on ") + queue_ + QStringLiteral(": ")
                    + message);
            }
        }
        Properties::assign(this, phase_, Phase::finished(outcome.succeeded), &QuickActionModel::phaseChanged);
    }

    if (store) {
        store->noteChange(queue_);
        co_await store->refreshKeepingStatusLine();
    }
}

// MARK: QuickActionSheet

QuickActionSheet::QuickActionSheet(std::shared_ptr<QuickActionModel> model, QWidget* parent)
    : QDialog(parent)
    , model_(std::move(model))
{
    setObjectName(QStringLiteral("quickActionSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(withoutEllipsis(text(model_->action().title)));
    setFixedWidth(width);
    build();
    const auto* m = model_.get();
    for (auto signal : { &QuickActionModel::codeChanged, &QuickActionModel::secondValueChanged,
             &QuickActionModel::showCurrentCodeChanged, &QuickActionModel::showCodeChanged,
             &QuickActionModel::ranChanged, &QuickActionModel::phaseChanged, &QuickActionModel::stateChanged,
             &QuickActionModel::currentDefaultChanged, &QuickActionModel::readBackChanged,
             &QuickActionModel::resultMessageChanged }) {
        connect(m, signal, this, &QuickActionSheet::render);
    }
    render();
}

QuickActionSheet::~QuickActionSheet() = default;

void QuickActionSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (loadStarted_) return;
    loadStarted_ = true;
    // The load stops touching the model once the sheet has dropped it.
    model_->load();
}

void QuickActionSheet::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleIcon_ = new QLabel(this);
    titleIcon_->setObjectName(QStringLiteral("quickSheet.symbol"));
    Symbols::apply(titleIcon_, text(model_->action().systemImage));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("quickSheet.title"));
    title_->setFont(Fonts::sheetTitle(title_->font()));
    titleRow->addWidget(titleIcon_);
    titleRow->addWidget(title_, 1);
    header->addLayout(titleRow);
    queueLine_ = new WrappingText(QString(), this);
    queueLine_->setObjectName(QStringLiteral("quickSheet.queueLine"));
    Colours::paintSecondary(queueLine_);
    header->addWidget(queueLine_);
    driverLine_ = new WrappingText(QString(), this);
    driverLine_->setObjectName(QStringLiteral("quickSheet.driverLine"));
    driverLine_->setFont(Fonts::callout());
    Colours::paintSecondary(driverLine_);
    header->addWidget(driverLine_);
    root->addLayout(header);

    // Everything between the header and the buttons scrolls when it needs
    // more than the screen's height.
    auto* content = new QWidget(this);
    auto* middle = new QVBoxLayout(content);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(16);

    loadingSpinner_ = new QProgressBar(this);
    loadingSpinner_->setObjectName(QStringLiteral("quickSheet.loading"));
    loadingSpinner_->setRange(0, 0);
    loadingSpinner_->setTextVisible(false);
    middle->addWidget(loadingSpinner_);

    // The user-code form.
    codeForm_ = new QGroupBox(this);
    codeForm_->setObjectName(QStringLiteral("quickSheet.codeForm"));
    codeRows_ = new QFormLayout(codeForm_);
    codeRows_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    currentCodeLabel_ = new QLabel(codeForm_);
    auto* currentRow = new QWidget(codeForm_);
    auto* currentLine = new QHBoxLayout(currentRow);
    currentLine->setContentsMargins(0, 0, 0, 0);
    currentLine->setSpacing(8);
    currentCode_ = selectable(new QLabel(currentRow));
    currentCode_->setObjectName(QStringLiteral("quickSheet.currentCode"));
    currentCode_->setFont(monospaced());
    showCode_ = new QCheckBox(QStringLiteral("Show"), currentRow);
    showCode_->setObjectName(QStringLiteral("quickSheet.showCode"));
    connect(showCode_, &QCheckBox::toggled, this, [this](bool on) { model_->setShowCurrentCode(on); });
    noCode_ = new QLabel(QStringLiteral("None"), currentRow);
    noCode_->setObjectName(QStringLiteral("quickSheet.noCode"));
    Colours::paintSecondary(noCode_);
    currentLine->addWidget(currentCode_);
    currentLine->addWidget(showCode_);
    currentLine->addWidget(noCode_);
    currentLine->addStretch(1);
    codeRows_->addRow(currentCodeLabel_, currentRow);

    auto* newLabel = twoLineLabel(&newCodeLabel_, &codeError_, codeForm_);
    codeError_->setObjectName(QStringLiteral("quickSheet.codeError"));
    Colours::paint(codeError_, Colours::red);
    // The new code is a secret field, as a passcode is in the options
    // editor: bullets, also as its accessible value, unless Show is ticked.
    auto* newRow = new QWidget(codeForm_);
    auto* newLine = new QHBoxLayout(newRow);
    newLine->setContentsMargins(0, 0, 0, 0);
    newLine->setSpacing(8);
    codeField_ = new QLineEdit(newRow);
    codeField_->setObjectName(QStringLiteral("quickSheet.code"));
    codeField_->setFixedWidth(160);
    codeField_->setFont(monospaced());
    codeField_->setEchoMode(QLineEdit::Password);
    connect(codeField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_->setCode(value); });
    showNewCode_ = new QCheckBox(QStringLiteral("Show"), newRow);
    showNewCode_->setObjectName(QStringLiteral("quickSheet.showNewCode"));
    connect(showNewCode_, &QCheckBox::toggled, this, [this](bool on) { model_->setShowCode(on); });
    newLine->addWidget(codeField_);
    newLine->addWidget(showNewCode_);
    newLine->addStretch(1);
    codeRows_->addRow(newLabel, newRow);

    secondRow_ = twoLineLabel(&secondLabel_, &secondNote_, codeForm_);
    secondNote_->setObjectName(QStringLiteral("quickSheet.secondNote"));
    secondField_ = new QLineEdit(codeForm_);
    secondField_->setObjectName(QStringLiteral("quickSheet.second"));
    secondField_->setFixedWidth(160);
    connect(
        secondField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_->setSecondValue(value); });
    codeRows_->addRow(secondRow_, secondField_);
    middle->addWidget(codeForm_);

    // The server-default grid and the lpoptions note.
    defaultPane_ = new QWidget(this);
    defaultPane_->setObjectName(QStringLiteral("quickSheet.defaultPane"));
    auto* defaultLines = new QVBoxLayout(defaultPane_);
    defaultLines->setContentsMargins(0, 0, 0, 0);
    defaultLines->setSpacing(6);
    auto* defaultGrid = new QGridLayout;
    defaultGrid->setHorizontalSpacing(16);
    defaultGrid->setVerticalSpacing(6);
    auto* serverDefault = new QLabel(QStringLiteral("Server default"), defaultPane_);
    Colours::paintSecondary(serverDefault);
    currentDefault_ = selectable(new QLabel(defaultPane_));
    currentDefault_->setObjectName(QStringLiteral("quickSheet.currentDefault"));
    auto* arrow = secondaryArrow(defaultPane_);
    auto* newDefault = selectable(new QLabel(model_->queue(), defaultPane_));
    newDefault->setObjectName(QStringLiteral("quickSheet.newDefault"));
    defaultVerdict_ = new ResultIcon(defaultPane_);
    defaultVerdict_->setObjectName(QStringLiteral("quickSheet.defaultVerdict"));
    defaultGrid->addWidget(serverDefault, 0, 0);
    defaultGrid->addWidget(currentDefault_, 0, 1);
    defaultGrid->addWidget(arrow, 0, 2);
    defaultGrid->addWidget(newDefault, 0, 3);
    defaultGrid->addWidget(defaultVerdict_, 0, 4);
    defaultGrid->setColumnStretch(5, 1);
    defaultLines->addLayout(defaultGrid);
    userDefaultNote_ = symbolRow(QStringLiteral("info.circle"), &userDefaultNoteText_, defaultPane_);
    userDefaultNote_->setObjectName(QStringLiteral("quickSheet.userDefaultNote"));
    Colours::paintSecondary(userDefaultNoteText_);
    defaultLines->addWidget(userDefaultNote_);
    middle->addWidget(defaultPane_);

    unavailable_ = symbolRow(QStringLiteral("exclamationmark.triangle.fill"), &unavailableText_, this);
    unavailable_->setObjectName(QStringLiteral("quickSheet.unavailable"));
    middle->addWidget(unavailable_);

    changePane_ = new QWidget(this);
    changePane_->setObjectName(QStringLiteral("quickSheet.changes"));
    changePaneLayout_ = new QVBoxLayout(changePane_);
    changePaneLayout_->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(changePane_);

    // The command block.
    commandBlock_ = new QWidget(this);
    auto* commandLines = new QVBoxLayout(commandBlock_);
    commandLines->setContentsMargins(0, 0, 0, 0);
    commandLines->setSpacing(4);
    auto* commandHeading = new QLabel(QStringLiteral("Command"), commandBlock_);
    commandHeading->setFont(Fonts::semibold(Fonts::callout()));
    Colours::paintSecondary(commandHeading);
    command_ = new WrappingText(QString(), commandBlock_);
    command_->setObjectName(QStringLiteral("quickSheet.command"));
    command_->setFont(monospaced(-1));
    commandLines->addWidget(commandHeading);
    commandLines->addWidget(command_);
    middle->addWidget(commandBlock_);

    resultRow_ = symbolRow(QStringLiteral("xmark.circle.fill"), &resultMessage_, this);
    resultMessage_->setObjectName(QStringLiteral("quickSheet.resultMessage"));
    Colours::paint(resultMessage_, Colours::red);
    middle->addWidget(resultRow_);

    middle->addStretch(1);
    body_ = new SheetBody(content, width - 40, this);
    body_->setObjectName(QStringLiteral("quickSheet.body"));
    root->addWidget(body_, 1);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    clearCode_ = new QPushButton(QStringLiteral("Clear Code"), this);
    clearCode_->setObjectName(QStringLiteral("quickSheet.clearCode"));
    clearCode_->setAutoDefault(false);
    Colours::paint(clearCode_, Colours::red);
    connect(clearCode_, &QPushButton::clicked, this, [this] { startRun(true); });
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("quickSheet.done"));
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("quickSheet.cancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    apply_->setObjectName(QStringLiteral("quickSheet.apply"));
    apply_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (canApply()) startRun(false);
    });
    buttons->addWidget(clearCode_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    root->addLayout(buttons);
}

bool QuickActionSheet::canApply() const
{
    const auto& m = *model_;
    if (m.phase() != QuickActionModel::Phase::ready()) return false;
    if (m.action().input == QuickAction::Input::userCode) {
        const auto context = m.context();
        return !m.code().isEmpty() && !m.action().validationError(m.code().toStdString(), context)
            && !m.action().secondValidationError(m.secondValue().toStdString(), context);
    }
    // Making the queue the server default plans no keyword changes: it
    // needs nothing but the loaded sheet.
    if (m.action().isDefaultPrinter()) return true;
    return std::holds_alternative<std::vector<OptionChange>>(m.plannedChanges(false));
}

void QuickActionSheet::startRun(bool clearing)
{
    // The run belongs to the model, not to the sheet: closing the sheet does
    // not stop it.
    model_->run(clearing);
}

void QuickActionSheet::render()
{
    const auto& m = *model_;
    const auto& action = m.action();
    const auto phase = m.phase();
    const bool loading = phase == QuickActionModel::Phase::loading();
    const bool ready = phase == QuickActionModel::Phase::ready();
    const bool finished = phase.isFinished();
    const bool userCode = action.input == QuickAction::Input::userCode;
    const auto context = m.context();
    const std::optional<DriverContext> titleContext = m.state() ? std::optional<DriverContext>(context) : std::nullopt;

    title_->setText(withoutEllipsis(text(action.titleIn(titleContext))));
    queueLine_->setText(m.queue() + QStringLiteral(" · saved as the queue default for every user on ")
        + QLatin1String(Platform::thisMachine));
    const auto profile = m.profileName();
    driverLine_->setVisible(m.state() && profile);
    if (m.state() && profile) {
        driverLine_->setText(text(context.driverName()) + QStringLiteral(" · driver profile: ") + *profile);
    }

    loadingSpinner_->setVisible(loading);

    // The user-code form.
    codeForm_->setVisible(!loading && userCode);
    if (!loading && userCode) {
        const QString label = text(action.inputLabel(context));
        currentCodeLabel_->setText(QStringLiteral("Current ") + label);
        const auto current = action.currentCode(context);
        currentCode_->setVisible(current.has_value());
        showCode_->setVisible(current.has_value());
        noCode_->setVisible(!current);
        if (current) {
            currentCode_->setText(m.showCurrentCode() ? text(*current) : text(SecretMasking::secretBullets(*current)));
        }
        if (showCode_->isChecked() != m.showCurrentCode()) showCode_->setChecked(m.showCurrentCode());

        newCodeLabel_->setText(QStringLiteral("New ") + label);
        const auto codeError = action.validationError(m.code().toStdString(), context);
        codeError_->setVisible(codeError.has_value());
        codeError_->setText(codeError ? text(*codeError) : QString());
        if (codeField_->text() != m.code()) codeField_->setText(m.code());
        codeField_->setEchoMode(m.showCode() ? QLineEdit::Normal : QLineEdit::Password);
        if (showNewCode_->isChecked() != m.showCode()) showNewCode_->setChecked(m.showCode());
        codeField_->setAccessibleName(label);
        codeField_->setPlaceholderText(action.digitsOnly(context) ? QStringLiteral("Digits") : QString());
        codeField_->setEnabled(ready);
        // The sheet opens with the focus in the code field, once it can be
        // typed into.
        if (ready && !codeFocused_) {
            codeFocused_ = true;
            codeField_->setFocus(Qt::OtherFocusReason);
        }

        const auto second = action.secondInputLabel(context);
        codeRows_->setRowVisible(secondField_, second.has_value());
        if (second) {
            secondLabel_->setText(text(*second));
            secondField_->setAccessibleName(text(*second));
            const auto secondError = action.secondValidationError(m.secondValue().toStdString(), context);
            const auto currentSecond = action.currentSecondValue(context);
            if (secondError) {
                secondNote_->setText(text(*secondError));
                Colours::paint(secondNote_, Colours::red);
            } else if (currentSecond) {
                secondNote_->setText(QStringLiteral("Current value shown in the field"));
                Colours::paintSecondary(secondNote_);
            }
            secondNote_->setVisible(secondError || currentSecond);
            if (secondField_->text() != m.secondValue()) secondField_->setText(m.secondValue());
            secondField_->setPlaceholderText(currentSecond ? text(*currentSecond) : QString());
            secondField_->setEnabled(ready);
        }
        codeForm_->setFixedHeight(second ? 190 : 130);
    }

    // The middle: the server-default grid, the unavailable warning or the
    // change grid.
    const bool isDefault = action.isDefaultPrinter();
    const auto plan = m.shownChanges();
    const bool planFails = std::holds_alternative<QuickActionUnavailable>(plan);
    defaultPane_->setVisible(!loading && isDefault);
    if (!loading && isDefault) renderDefaultGrid();
    const bool warn = !isDefault && planFails && !userCode;
    unavailable_->setVisible(!loading && warn);
    if (warn) unavailableText_->setText(text(std::get<QuickActionUnavailable>(plan).reason));
    changePane_->setVisible(!loading && !isDefault && !warn);
    if (!loading && !isDefault && !warn) renderChangeGrid(plan);

    const QString command = m.command();
    commandBlock_->setVisible(!loading && !command.isEmpty());
    command_->setText(command);
    resultRow_->setVisible(!loading && m.resultMessage().has_value());
    resultMessage_->setText(m.resultMessage().value_or(QString()));

    clearCode_->setVisible(userCode && ready && action.currentCode(context).has_value());
    done_->setVisible(finished);
    done_->setDefault(finished);
    cancel_->setVisible(!finished);
    apply_->setVisible(!finished);
    apply_->setDefault(!finished);
    apply_->setEnabled(canApply());

    fitHeight();
}

void QuickActionSheet::renderDefaultGrid()
{
    const auto& m = *model_;
    currentDefault_->setText(m.currentDefault().value_or(QStringLiteral("None")));
    const auto phase = m.phase();
    std::optional<OptionReadBack> verdict;
    if (phase.isFinished()) verdict = OptionReadBack { "default", phase.succeeded, std::nullopt };
    defaultVerdict_->setVerdict(verdict, phase == QuickActionModel::Phase::running());
    const auto note = m.userDefaultNote();
    userDefaultNote_->setVisible(note.has_value());
    userDefaultNoteText_->setText(note.value_or(QString()));
}

void QuickActionSheet::renderChangeGrid(const QuickActionModel::Plan& plan)
{
    const auto& m = *model_;
    static const std::vector<OptionChange> none;
    const auto* planned = std::get_if<std::vector<OptionChange>>(&plan);
    const auto& changes = planned ? *planned : none;

    QStringList keys;
    for (const auto& change : changes)
        keys << text(change.key);
    if (!shownGrid_ || keys != shownKeys_) {
        discard(changeGrid_);
        changeGrid_ = new QWidget(changePane_);
        changeGrid_->setObjectName(QStringLiteral("quickSheet.changeGrid"));
        auto* grid = new QGridLayout(changeGrid_);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(6);
        const QStringList headings
            = { QStringLiteral("Setting"), QStringLiteral("Current"), QString(), QStringLiteral("New"), QString() };
        for (int column = 0; column < headings.size(); ++column) {
            auto* heading = selectable(new QLabel(headings.at(column), changeGrid_));
            heading->setFont(Fonts::semibold(Fonts::callout()));
            Colours::paintSecondary(heading);
            grid->addWidget(heading, 0, column);
        }
        auto* divider = new QFrame(changeGrid_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        grid->addWidget(divider, 1, 0, 1, 6);
        int row = 2;
        for (const auto& key : keys) {
            auto* keyLabel = selectable(new QLabel(key, changeGrid_));
            keyLabel->setObjectName(QStringLiteral("quickSheet.key.") + key);
            keyLabel->setFont(monospaced());
            auto* current = selectable(new QLabel(changeGrid_));
            current->setObjectName(QStringLiteral("quickSheet.current.") + key);
            current->setFont(monospaced());
            Colours::paintSecondary(current);
            auto* arrow = secondaryArrow(changeGrid_);
            auto* value = selectable(new QLabel(changeGrid_));
            value->setObjectName(QStringLiteral("quickSheet.new.") + key);
            value->setFont(monospaced());
            auto* icon = new ResultIcon(changeGrid_);
            icon->setObjectName(QStringLiteral("quickSheet.verdict.") + key);
            grid->addWidget(keyLabel, row, 0);
            grid->addWidget(current, row, 1);
            grid->addWidget(arrow, row, 2);
            grid->addWidget(value, row, 3);
            grid->addWidget(icon, row, 4);
            ++row;
        }
        grid->setColumnStretch(5, 1);
        changePaneLayout_->addWidget(changeGrid_);
        changeGrid_->show();
        shownKeys_ = keys;
        shownGrid_ = true;
    }

    const bool running = m.phase() == QuickActionModel::Phase::running();
    // The current code stays behind bullets here as it does in the form, until
    // the user shows it; the typed code and any secret new value likewise.
    std::optional<QString> hiddenCurrent;
    if (!m.showCurrentCode() && m.action().input == QuickAction::Input::userCode) {
        if (const auto code = m.action().currentCode(m.context()))
            hiddenCurrent = text(std::string(PPD::customPrefix) + *code);
    }
    for (const auto& change : changes) {
        const QString key = text(change.key);
        std::optional<QString> current;
        if (m.state()) {
            if (const auto value = m.state()->queueValue(change.key)) current = text(*value);
        }
        QString now = current.value_or(QStringLiteral("—"));
        QString wanted = text(change.value);
        const bool secretNow
            = current && m.state() && isSecretValue(m.state()->ppd(), change.key, current->toStdString());
        if (current && !m.showCurrentCode() && (secretNow || current == hiddenCurrent)) now = masked(now);
        if ((change.isSecret || m.carriesCode(change)) && !m.showCode()) wanted = masked(wanted);
        if (auto* label = changeGrid_->findChild<QLabel*>(QStringLiteral("quickSheet.current.") + key)) {
            label->setText(now);
        }
        if (auto* label = changeGrid_->findChild<QLabel*>(QStringLiteral("quickSheet.new.") + key)) {
            label->setText(wanted);
        }
        if (auto* icon = changeGrid_->findChild<ResultIcon*>(QStringLiteral("quickSheet.verdict.") + key)) {
            std::optional<OptionReadBack> verdict;
            if (const auto found = m.readBack().find(key); found != m.readBack().end()) verdict = found->second;
            icon->setVerdict(verdict, running);
        }
    }
}

void QuickActionSheet::fitHeight()
{
    body_->widget()->layout()->activate();
    SheetBody::fitSheet(this, width);
}

bool QuickActionSheet::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The height follows wrapped text whenever the layout changes.
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

#include "QuickActionSheet.moc"
