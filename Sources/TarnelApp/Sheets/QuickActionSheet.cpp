#include "TarnelApp/Sheets/QuickActionSheet.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/OptionEncoding.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Sheets/ResultIcon.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/SheetBody.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include <array>

using namespace DudiVed;

namespace {

using Texts::fromUtf8;
using Texts::withoutEllipsis;

using Fonts::monospaced;

QLabel* selectable(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A secret "Custom." value as the command line shows it.
QString masked(const QString& value) { return fromUtf8(OptionEncoding::masked(value.toStdString())); }

// The "arrow.right" between a current and a new value, in the text's own
// ink so that it reads in any palette.
QLabel* secondaryArrow(QWidget* parent)
{
    auto* arrow = new QLabel(parent);
    Symbols::apply(arrow, QStringLiteral("arrow.right"));
    arrow->setPixmap(Symbols::icon(QStringLiteral("arrow.right")).pixmap(14, 14));
    return arrow;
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

// --- QuickActionSheet ---

QuickActionSheet::SymbolRow QuickActionSheet::SymbolRow::make(const QString& symbol, QWidget* parent)
{
    SymbolRow made;
    made.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(made.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(made.row);
    Symbols::apply(icon, symbol);
    icon->setAlignment(Qt::AlignTop);
    made.label = new SelectableText(QString(), made.row);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(made.label, 1);
    return made;
}

QuickActionSheet::QuickActionSheet(std::shared_ptr<QuickActionModel> model, QWidget* parent)
    : QDialog(parent)
    , model_(std::move(model))
{
    setObjectName(QStringLiteral("quickActionSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(withoutEllipsis(fromUtf8(model_->action().title)));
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

    root->addLayout(buildHeader());

    // Everything between the header and the buttons scrolls when it needs
    // more than the screen's height.
    auto* content = new QWidget(this);
    auto* middle = new QVBoxLayout(content);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(16);

    loadingSpinner_ = new Spinner(24, this);
    loadingSpinner_->setObjectName(QStringLiteral("quickSheet.loading"));
    middle->addWidget(loadingSpinner_, 0, Qt::AlignHCenter);

    middle->addWidget(buildCodeForm());
    middle->addWidget(buildDefaultPane());

    unavailable_ = SymbolRow::make(QStringLiteral("exclamationmark.triangle.fill"), this);
    unavailable_.row->setObjectName(QStringLiteral("quickSheet.unavailable"));
    middle->addWidget(unavailable_.row);

    changePane_ = new QWidget(this);
    changePane_->setObjectName(QStringLiteral("quickSheet.changes"));
    changePaneLayout_ = new QVBoxLayout(changePane_);
    changePaneLayout_->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(changePane_);

    middle->addWidget(buildCommandBlock());

    result_ = SymbolRow::make(QStringLiteral("xmark.circle.fill"), this);
    result_.label->setObjectName(QStringLiteral("quickSheet.resultMessage"));
    Colours::paint(result_.label, Colours::Tone::failure);
    middle->addWidget(result_.row);
    // lpadmin ran but cupsd did not answer: neither the red failure nor a
    // check.
    unread_ = SymbolRow::make(QStringLiteral("exclamationmark.triangle"), this);
    unread_.row->setObjectName(QStringLiteral("quickSheet.unread"));
    unread_.label->setObjectName(QStringLiteral("quickSheet.unreadMessage"));
    middle->addWidget(unread_.row);

    middle->addStretch(1);
    body_ = new SheetBody(content, width - 40, this);
    body_->setObjectName(QStringLiteral("quickSheet.body"));
    root->addWidget(body_, 1);

    root->addLayout(buildButtons());
}

// The header: the action's symbol and title, the queue line and the driver
// line.
QLayout* QuickActionSheet::buildHeader()
{
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleIcon_ = new QLabel(this);
    titleIcon_->setObjectName(QStringLiteral("quickSheet.symbol"));
    Symbols::apply(titleIcon_, fromUtf8(model_->action().systemImage));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("quickSheet.title"));
    title_->setFont(Fonts::sheetTitle(title_->font()));
    titleRow->addWidget(titleIcon_);
    titleRow->addWidget(title_, 1);
    header->addLayout(titleRow);
    queueLine_ = new SelectableText(QString(), this);
    queueLine_->setObjectName(QStringLiteral("quickSheet.queueLine"));
    Colours::paintSecondary(queueLine_);
    header->addWidget(queueLine_);
    driverLine_ = new SelectableText(QString(), this);
    driverLine_->setObjectName(QStringLiteral("quickSheet.driverLine"));
    driverLine_->setFont(Fonts::callout());
    Colours::paintSecondary(driverLine_);
    header->addWidget(driverLine_);
    return header;
}

// The user-code form: the current code with Show, the new code with Show,
// and the second value for a driver that takes one.
QWidget* QuickActionSheet::buildCodeForm()
{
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
    Colours::paint(codeError_, Colours::Tone::failure);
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
    return codeForm_;
}

// The server-default grid and the lpoptions note.
QWidget* QuickActionSheet::buildDefaultPane()
{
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
    auto* newDefault = selectable(new QLabel(Texts::shown(model_->queue()), defaultPane_));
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
    userDefaultNote_ = SymbolRow::make(QStringLiteral("info.circle"), defaultPane_);
    userDefaultNote_.row->setObjectName(QStringLiteral("quickSheet.userDefaultNote"));
    Colours::paintSecondary(userDefaultNote_.label);
    defaultLines->addWidget(userDefaultNote_.row);
    return defaultPane_;
}

// The command the action runs, under its heading.
QWidget* QuickActionSheet::buildCommandBlock()
{
    commandBlock_ = new QWidget(this);
    auto* commandLines = new QVBoxLayout(commandBlock_);
    commandLines->setContentsMargins(0, 0, 0, 0);
    commandLines->setSpacing(4);
    auto* commandHeading = new QLabel(QStringLiteral("Command"), commandBlock_);
    commandHeading->setFont(Fonts::semibold(Fonts::callout()));
    Colours::paintSecondary(commandHeading);
    command_ = new SelectableText(QString(), commandBlock_);
    command_->setObjectName(QStringLiteral("quickSheet.command"));
    command_->setFont(monospaced(-1));
    commandLines->addWidget(commandHeading);
    commandLines->addWidget(command_);
    return commandBlock_;
}

// The buttons: Clear Code on the left; Done once finished, else Cancel and
// Apply.
QLayout* QuickActionSheet::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    clearCode_ = new QPushButton(QStringLiteral("Clear Code"), this);
    clearCode_->setObjectName(QStringLiteral("quickSheet.clearCode"));
    clearCode_->setAutoDefault(false);
    Colours::paint(clearCode_, Colours::Tone::failure);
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
    return buttons;
}

bool QuickActionSheet::canApply() const
{
    const auto& m = *model_;
    if (m.phase() != QuickActionModel::Phase::ready()) return false;
    if (m.action().input == QuickAction::Input::userCode) {
        const auto& context = m.context();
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
    const auto phase = m.phase();
    const bool loading = phase == QuickActionModel::Phase::loading();
    // The model's context, shared: never a copy of the parsed PPD here.
    const auto& context = m.context();

    renderHeader(context);
    loadingSpinner_->setVisible(loading);
    const bool userCode = m.action().input == QuickAction::Input::userCode;
    codeForm_->setVisible(!loading && userCode);
    if (!loading && userCode) renderCodeForm(context);
    renderMiddle(loading);
    const QString command = m.command();
    commandBlock_->setVisible(!loading && !command.isEmpty());
    command_->setText(command);
    const bool unread = m.phase().unread;
    result_.row->setVisible(!loading && !unread && m.resultMessage().has_value());
    result_.label->setText(unread ? QString() : m.resultMessage().value_or(QString()));
    unread_.row->setVisible(!loading && unread && m.resultMessage().has_value());
    unread_.label->setText(unread ? m.resultMessage().value_or(QString()) : QString());
    renderButtons(context);
    fitHeight();
}

// The title, in the driver's words once the state is there, the queue line and
// the driver line.
void QuickActionSheet::renderHeader(const DriverContext& context)
{
    const auto& m = *model_;
    title_->setText(withoutEllipsis(fromUtf8(m.state() ? m.action().titleIn(context) : m.action().title)));
    queueLine_->setText(Texts::shown(m.queue()) + QStringLiteral(" · saved as the queue default for every user on ")
        + QLatin1String(Platform::thisMachine));
    const auto profile = m.profileName();
    driverLine_->setVisible(m.state() && profile);
    if (m.state() && profile) {
        // The driver's name comes from its PPD: shown as names are.
        driverLine_->setText(Texts::shown(context.driverName()) + QStringLiteral(" · driver profile: ") + *profile);
    }
}

// The user-code form: the current code, the new one and, for a driver that
// takes one, the second value.
void QuickActionSheet::renderCodeForm(const DriverContext& context)
{
    const auto& m = *model_;
    const auto& action = m.action();
    const bool ready = m.phase() == QuickActionModel::Phase::ready();
    const QString label = fromUtf8(action.inputLabel(context));
    currentCodeLabel_->setText(QStringLiteral("Current ") + label);
    const auto current = action.currentCode(context);
    currentCode_->setVisible(current.has_value());
    showCode_->setVisible(current.has_value());
    noCode_->setVisible(!current);
    if (current) {
        currentCode_->setText(
            m.showCurrentCode() ? Texts::shown(*current) : fromUtf8(SecretMasking::secretBullets(*current)));
    }
    if (showCode_->isChecked() != m.showCurrentCode()) showCode_->setChecked(m.showCurrentCode());

    newCodeLabel_->setText(QStringLiteral("New ") + label);
    const auto codeError = action.validationError(m.code().toStdString(), context);
    codeError_->setVisible(codeError.has_value());
    codeError_->setText(codeError ? fromUtf8(*codeError) : QString());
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
    if (second) renderSecondValue(context, fromUtf8(*second));
    codeForm_->setFixedHeight(second ? 190 : 130);
}

// The second value's row: its label, the note under it (its error, else that
// the field shows the current value) and the field.
void QuickActionSheet::renderSecondValue(const DriverContext& context, const QString& label)
{
    const auto& m = *model_;
    const auto& action = m.action();
    secondLabel_->setText(label);
    secondField_->setAccessibleName(label);
    const auto secondError = action.secondValidationError(m.secondValue().toStdString(), context);
    const auto currentSecond = action.currentSecondValue(context);
    if (secondError) {
        secondNote_->setText(fromUtf8(*secondError));
        Colours::paint(secondNote_, Colours::Tone::failure);
    } else if (currentSecond) {
        secondNote_->setText(QStringLiteral("Current value shown in the field"));
        Colours::paintSecondary(secondNote_);
    }
    secondNote_->setVisible(secondError || currentSecond);
    if (secondField_->text() != m.secondValue()) secondField_->setText(m.secondValue());
    secondField_->setPlaceholderText(currentSecond ? Texts::shown(*currentSecond) : QString());
    secondField_->setEnabled(m.phase() == QuickActionModel::Phase::ready());
}

// The middle: the server-default grid, the unavailable warning or the change
// grid.
void QuickActionSheet::renderMiddle(bool loading)
{
    const auto& action = model_->action();
    const bool isDefault = action.isDefaultPrinter();
    const auto plan = model_->shownChanges();
    const bool planFails = std::holds_alternative<QuickActionUnavailable>(plan);
    defaultPane_->setVisible(!loading && isDefault);
    if (!loading && isDefault) renderDefaultGrid();
    const bool warn = !isDefault && planFails && action.input != QuickAction::Input::userCode;
    unavailable_.row->setVisible(!loading && warn);
    if (warn) unavailable_.label->setText(Texts::shown(std::get<QuickActionUnavailable>(plan).reason));
    changePane_->setVisible(!loading && !isDefault && !warn);
    if (!loading && !isDefault && !warn) renderChangeGrid(plan);
}

// Clear Code while a code can be cleared; Done once finished, else Cancel and
// Apply.
void QuickActionSheet::renderButtons(const DriverContext& context)
{
    const auto& m = *model_;
    const auto phase = m.phase();
    const bool finished = phase.isFinished();
    clearCode_->setVisible(m.action().input == QuickAction::Input::userCode && phase == QuickActionModel::Phase::ready()
        && m.action().currentCode(context).has_value());
    done_->setVisible(finished);
    done_->setDefault(finished);
    cancel_->setVisible(!finished);
    apply_->setVisible(!finished);
    apply_->setDefault(!finished);
    apply_->setEnabled(canApply());
}

void QuickActionSheet::renderDefaultGrid()
{
    const auto& m = *model_;
    currentDefault_->setText(m.currentDefault() ? Texts::shown(*m.currentDefault()) : QStringLiteral("None"));
    const auto phase = m.phase();
    std::optional<OptionReadBack> verdict;
    if (phase.isFinished() && !phase.unread) verdict = OptionReadBack { "default", phase.succeeded, std::nullopt };
    defaultVerdict_->setVerdict(verdict, phase == QuickActionModel::Phase::running());
    const auto note = m.userDefaultNote();
    userDefaultNote_.row->setVisible(note.has_value());
    userDefaultNote_.label->setText(note.value_or(QString()));
}

void QuickActionSheet::renderChangeGrid(const QuickActionModel::Plan& plan)
{
    static const std::vector<OptionChange> none;
    const auto* planned = std::get_if<std::vector<OptionChange>>(&plan);
    const auto& changes = planned ? *planned : none;

    QStringList keys;
    for (const auto& change : changes)
        keys << fromUtf8(change.key);
    if (!shownGrid_ || keys != shownKeys_) {
        discard(changeGrid_);
        changeGrid_ = buildChangeGrid(keys);
        changePaneLayout_->addWidget(changeGrid_);
        changeGrid_->show();
        shownKeys_ = keys;
        shownGrid_ = true;
    }
    for (const auto& change : changes)
        renderChangeRow(change);
}

// The grid's heading, a divider and a row for each key: the key, its current
// value, an arrow, the new value and the verdict, each cell named after the key
// for renderChangeRow().
QWidget* QuickActionSheet::buildChangeGrid(const QStringList& keys)
{
    auto* changeGrid = new QWidget(changePane_);
    changeGrid->setObjectName(QStringLiteral("quickSheet.changeGrid"));
    auto* grid = new QGridLayout(changeGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList headings
        = { QStringLiteral("Setting"), QStringLiteral("Current"), QString(), QStringLiteral("New"), QString() };
    for (int column = 0; column < headings.size(); ++column) {
        auto* heading = selectable(new QLabel(headings.at(column), changeGrid));
        heading->setFont(Fonts::semibold(Fonts::callout()));
        Colours::paintSecondary(heading);
        grid->addWidget(heading, 0, column);
    }
    auto* divider = new QFrame(changeGrid);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, 1, 0, 1, 6);
    const auto valueCell = [changeGrid](const QString& name) {
        auto* cell = selectable(new QLabel(changeGrid));
        cell->setObjectName(name);
        cell->setFont(monospaced());
        return cell;
    };
    int row = 2;
    for (const auto& key : keys) {
        auto* keyLabel = valueCell(QStringLiteral("quickSheet.key.") + key);
        keyLabel->setText(key);
        auto* current = valueCell(QStringLiteral("quickSheet.current.") + key);
        Colours::paintSecondary(current);
        auto* arrow = secondaryArrow(changeGrid);
        auto* value = valueCell(QStringLiteral("quickSheet.new.") + key);
        auto* icon = new ResultIcon(changeGrid);
        icon->setObjectName(QStringLiteral("quickSheet.verdict.") + key);
        const std::array<QWidget*, 5> cells = { keyLabel, current, arrow, value, icon };
        for (int column = 0; column < static_cast<int>(cells.size()); ++column)
            grid->addWidget(cells.at(column), row, column);
        ++row;
    }
    grid->setColumnStretch(5, 1);
    return changeGrid;
}

// One change's row: the queue's current value and the new one, each behind
// bullets where it is a code not shown, and the key's verdict.
void QuickActionSheet::renderChangeRow(const OptionChange& change)
{
    const auto& m = *model_;
    const QString key = fromUtf8(change.key);
    std::optional<QString> current;
    if (m.state()) {
        if (const auto value = m.state()->queueValue(change.key)) current = fromUtf8(*value);
    }
    QString now = current.value_or(QStringLiteral("—"));
    QString wanted = fromUtf8(change.removes ? std::string(removedText) : change.value);
    // The current code stays behind bullets here as it does in the form, until
    // the user shows it; the typed code and any secret new value likewise.
    const bool secretNow = current && m.state() && isSecretValue(m.state()->ppd(), change.key, current->toStdString());
    if (current && !m.showCurrentCode() && (secretNow || current == hiddenCurrentCode())) now = masked(now);
    // Bullets stand for a typed code; before the first character there is
    // nothing to hide, and bullets would read as a code entered.
    if ((change.isSecret || m.carriesCode(change)) && !m.showCode() && !m.code().isEmpty()) wanted = masked(wanted);
    // Values from the PPD and typed ones are shown as names are.
    if (auto* label = changeGrid_->findChild<QLabel*>(QStringLiteral("quickSheet.current.") + key)) {
        label->setText(Texts::shown(now));
    }
    if (auto* label = changeGrid_->findChild<QLabel*>(QStringLiteral("quickSheet.new.") + key)) {
        label->setText(Texts::shown(wanted));
    }
    if (auto* icon = changeGrid_->findChild<ResultIcon*>(QStringLiteral("quickSheet.verdict.") + key)) {
        std::optional<OptionReadBack> verdict;
        if (const auto found = m.readBack().find(key); found != m.readBack().end()) verdict = found->second;
        icon->setVerdict(verdict, m.phase() == QuickActionModel::Phase::running());
    }
}

// The queue's current code as its keyword's value reads ("Custom." and the
// code) while the form hides it; nothing when it shows or there is none.
std::optional<QString> QuickActionSheet::hiddenCurrentCode() const
{
    const auto& m = *model_;
    if (m.showCurrentCode() || m.action().input != QuickAction::Input::userCode) return std::nullopt;
    const auto code = m.action().currentCode(m.context());
    if (!code) return std::nullopt;
    return fromUtf8(std::string(PPD::customPrefix) + *code);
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
