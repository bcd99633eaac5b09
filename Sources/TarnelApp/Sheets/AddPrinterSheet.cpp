#include "TarnelApp/Sheets/AddPrinterSheet.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/ElidedLabel.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/SheetBody.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/WrappingText.h"
#include "TarnelApp/Window/UnavailableView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCollator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroFuture>

#include <algorithm>

using namespace DudiVed;

namespace {

using Texts::text;

std::optional<std::string> optionalString(const std::optional<QString>& value)
{
    if (!value) return std::nullopt;
    return value->toStdString();
}

// The tab and the Unicode space separators; line breaks are kept.
bool isTrimmedSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimmed(const QString& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isTrimmedSpace(value.at(begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(value.at(end - 1)))
        --end;
    return value.mid(begin, end - begin);
}

using Fonts::monospaced;

// Why a typed text cannot reach lpadmin, in the form's words.
std::optional<QString> sendingError(const QString& typed)
{
    switch (Texts::controlCharacterIn(typed)) {
    case Texts::ControlCharacter::lineBreak:
        return QStringLiteral("Can’t contain line breaks");
    case Texts::ControlCharacter::other:
        return QStringLiteral("Can’t contain tabs or other control characters");
    case Texts::ControlCharacter::none:
        break;
    }
    return std::nullopt;
}

// The two lines of a driver row: the name, then the model key in a small
// monospaced secondary font.
class DriverRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QRect area = option.rect.adjusted(6, 3, -6, -3);
        const QFont nameFont = option.font;
        const QFont keyFont = monospaced(-2);
        const QFontMetrics nameMetrics(nameFont);
        painter->save();
        painter->setFont(nameFont);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(area.left(), area.top(), area.width(), nameMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
        painter->setFont(keyFont);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        const QFontMetrics keyMetrics(keyFont);
        painter->drawText(QRect(area.left(), area.top() + nameMetrics.height() + 1, area.width(), keyMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            keyMetrics.elidedText(index.data(Qt::UserRole).toString(), Qt::ElideRight, area.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // As wide as the list makes it: never wider than the list.
        return { 0, QFontMetrics(option.font).height() + 1 + QFontMetrics(monospaced(-2)).height() + 6 };
    }
};

} // namespace

// MARK: AddPrinterModel

const std::array<AddPrinterModel::Driver, 4>& AddPrinterModel::allDrivers()
{
    static const std::array<Driver, 4> cases = { Driver::keep, Driver::everywhere, Driver::list, Driver::file };
    return cases;
}

QString AddPrinterModel::rawValue(Driver driver)
{
    switch (driver) {
    case Driver::keep:
        return QStringLiteral("keep");
    case Driver::everywhere:
        return QStringLiteral("everywhere");
    case Driver::list:
        return QStringLiteral("list");
    case Driver::file:
        return QStringLiteral("file");
    }
    return {};
}

QString AddPrinterModel::label(Driver driver)
{
    switch (driver) {
    case Driver::keep:
        return QStringLiteral("Keep Current");
    case Driver::everywhere:
        return QStringLiteral("IPP Everywhere");
    case Driver::list:
        return QStringLiteral("Driver List");
    case Driver::file:
        return QStringLiteral("PPD File");
    }
    return {};
}

void AddPrinterModel::openPanel(const QString& title, const QString& startFolder, FileChosen chosen)
{
    auto* panel = new QFileDialog(QApplication::activeWindow(), title, startFolder);
    panel->setObjectName(QStringLiteral("addPrinter.ppdPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(panel, &QDialog::finished, panel, [panel, chosen = std::move(chosen)](int result) {
        const QStringList files = panel->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            chosen(std::nullopt);
        else
            chosen(files.constFirst());
    });
    panel->open();
}

std::shared_ptr<AddPrinterModel> AddPrinterModel::create(
    PrinterStore& store, const std::optional<DudiVed::IPPGroup>& modifying)
{
    return std::shared_ptr<AddPrinterModel>(new AddPrinterModel(store, modifying));
}

AddPrinterModel::AddPrinterModel(PrinterStore& store, const std::optional<DudiVed::IPPGroup>& modifying)
    : id_(QUuid::createUuid())
    , store_(&store)
    , client_(store.client())
    , fileChooser_(&AddPrinterModel::openPanel)
{
    if (!modifying) return;
    const auto read = [&](const char* attribute) { return text(modifying->string(attribute).value_or("")); };
    original_ = PrinterOriginal { read("printer-name"), read("device-uri"), read("printer-info"),
        read("printer-location"), modifying->boolean("printer-is-shared").value_or(false) };
    name_ = original_->name;
    deviceURI_ = original_->deviceURI;
    descriptionText_ = original_->description;
    location_ = original_->location;
    shared_ = original_->shared;
    driver_ = Driver::keep;
}

AddPrinterModel::~AddPrinterModel() = default;

void AddPrinterModel::setName(const QString& value)
{
    Properties::assign(this, name_, value, &AddPrinterModel::nameChanged);
}
void AddPrinterModel::setDeviceURI(const QString& value)
{
    Properties::assign(this, deviceURI_, value, &AddPrinterModel::deviceURIChanged);
}
void AddPrinterModel::setDriver(Driver value)
{
    Properties::assign(this, driver_, value, &AddPrinterModel::driverChanged);
}
void AddPrinterModel::setModelSearch(const QString& value)
{
    Properties::assign(this, modelSearch_, value, &AddPrinterModel::modelSearchChanged);
}
void AddPrinterModel::setSelectedModel(const std::optional<QString>& value)
{
    Properties::assign(this, selectedModel_, value, &AddPrinterModel::selectedModelChanged);
}
void AddPrinterModel::setPPDFile(const std::optional<QString>& value)
{
    Properties::assign(this, ppdFile_, value, &AddPrinterModel::ppdFileChanged);
}
void AddPrinterModel::setDescriptionText(const QString& value)
{
    Properties::assign(this, descriptionText_, value, &AddPrinterModel::descriptionTextChanged);
}
void AddPrinterModel::setLocation(const QString& value)
{
    Properties::assign(this, location_, value, &AddPrinterModel::locationChanged);
}
void AddPrinterModel::setShared(bool value)
{
    Properties::assign(this, shared_, value, &AddPrinterModel::sharedChanged);
}

void AddPrinterModel::setChecks(std::vector<SettingCheck> value)
{
    // Checks have no equality: every assignment notifies.
    checks_ = std::move(value);
    emit checksChanged();
}

std::vector<AddPrinterModel::Driver> AddPrinterModel::drivers() const
{
    std::vector<Driver> offered;
    for (const Driver driver : allDrivers()) {
        if (driver == Driver::keep && !original_) continue;
        offered.push_back(driver);
    }
    return offered;
}

std::vector<AddPrinterModel::Model> AddPrinterModel::filteredModels() const
{
    const QStringList terms = modelSearch_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (terms.isEmpty()) return models_;
    std::vector<Model> kept;
    for (const auto& entry : models_) {
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const QString& term) {
            return entry.name.contains(term, Qt::CaseInsensitive) || entry.model.contains(term, Qt::CaseInsensitive);
        });
        if (all) kept.push_back(entry);
    }
    return kept;
}

std::optional<QString> AddPrinterModel::nameError() const
{
    if (original_ || name_.isEmpty()) return std::nullopt;
    if (const auto problem = QueueAdmin::queueNameProblem(name_.toStdString())) {
        if (name_.startsWith(QLatin1Char('-')) && problem->starts_with("may not"))
            return QStringLiteral("Can’t begin with -");
        if (problem->starts_with("cupsd")) return QStringLiteral("cupsd won’t serve this name (no <, not ..)");
        return QStringLiteral("No spaces, / \\ ? ' \" #; up to 127 bytes");
    }
    if (store_) {
        for (const auto& printer : store_->printers()) {
            if (printer.name.compare(name_, Qt::CaseInsensitive) == 0) {
                return QStringLiteral("A queue named ") + name_ + QStringLiteral(" already exists");
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> AddPrinterModel::deviceURIError() const
{
    const QString uri = trimmedURI();
    if (original_ && uri == original_->deviceURI) return std::nullopt;
    return sendingError(uri);
}

std::optional<QString> AddPrinterModel::descriptionError() const
{
    if (original_ ? descriptionText_ == original_->description : descriptionText_.isEmpty()) return std::nullopt;
    return sendingError(descriptionText_);
}

std::optional<QString> AddPrinterModel::locationError() const
{
    if (original_ ? location_ == original_->location : location_.isEmpty()) return std::nullopt;
    return sendingError(location_);
}

std::optional<AddPrinterModel::Field> AddPrinterModel::faultyField() const
{
    if (nameError()) return Field::name;
    if (deviceURIError()) return Field::deviceURI;
    if (descriptionError()) return Field::description;
    if (locationError()) return Field::location;
    // A setting that did not take: the field that asked for it.
    for (const auto& check : checks_) {
        if (check.applied()) continue;
        if (check.name == "device-uri (-v)") return Field::deviceURI;
        if (check.name == "printer-info (-D)") return Field::description;
        if (check.name == "printer-location (-L)") return Field::location;
        if (check.name == "printer-is-shared") return Field::shared;
        if (check.name.starts_with("driver")) return Field::driver;
    }
    // A failure that names what it refused: lpadmin's and cupsd's words,
    // and the flag of a value the tool runner refused.
    if (!errorText_) return std::nullopt;
    const QString& error = *errorText_;
    const auto names = [&error](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
            [&error](const char* word) { return error.contains(QLatin1String(word), Qt::CaseInsensitive); });
    };
    if (!original_ && names({ "already exists", "invalid queue name" })) return Field::name;
    if (names({ "(-D)" })) return Field::description;
    if (names({ "(-L)" })) return Field::location;
    if (names({ "device-uri", "device URI", "(-v)" })) return Field::deviceURI;
    if (names({ "PPD", "driver", "model", "(-m)", "(-P)" })) return Field::driver;
    return std::nullopt;
}

QString AddPrinterModel::trimmedURI() const { return trimmed(deviceURI_); }

QueueSpec AddPrinterModel::spec() const
{
    QueueSpec spec;
    const QString uri = trimmedURI();
    if (!original_ || uri != original_->deviceURI) {
        spec.deviceURI = uri.isEmpty() ? std::string("<device-uri>") : uri.toStdString();
    }
    switch (driver_) {
    case Driver::keep:
        break;
    case Driver::everywhere:
        spec.model = "everywhere";
        break;
    case Driver::list:
        spec.model = optionalString(selectedModel_);
        break;
    case Driver::file:
        spec.ppdFile = optionalString(ppdFile_);
        break;
    }
    if (original_) {
        if (descriptionText_ != original_->description) spec.description = descriptionText_.toStdString();
        if (location_ != original_->location) spec.location = location_.toStdString();
        if (shared_ != original_->shared) spec.options.push_back({ "printer-is-shared", shared_ ? "true" : "false" });
    } else {
        if (!descriptionText_.isEmpty()) spec.description = descriptionText_.toStdString();
        if (!location_.isEmpty()) spec.location = location_.toStdString();
    }
    return spec;
}

bool AddPrinterModel::canSubmit() const
{
    if (isRunning_) return false;
    if (trimmedURI().isEmpty()) return false;
    if (!original_ && (name_.isEmpty() || nameError())) return false;
    if (deviceURIError() || descriptionError() || locationError()) return false;
    if (driver_ == Driver::list && !selectedModel_) return false;
    if (driver_ == Driver::file && !ppdFile_) return false;
    if (original_ && spec().isEmpty()) return false;
    return true;
}

QString AddPrinterModel::command() const
{
    QString line;
    if (original_) {
        line = text(QueueAdmin::displayCommand(spec().lpadminArguments(name_.toStdString())));
    } else {
        QueueSpec withShare = spec();
        withShare.options.push_back({ "printer-is-shared", shared_ ? "true" : "false" });
        const std::string queue = name_.isEmpty() ? std::string("<name>") : name_.toStdString();
        line = text(QueueAdmin::displayCommand(QueueAdmin::addArguments(queue, withShare)));
    }
    // The placeholders stand for what is still to be typed, not for words a
    // shell would read: they show bare.
    for (const QString& placeholder : { QStringLiteral("<name>"), QStringLiteral("<device-uri>") })
        line.replace(QLatin1Char('\'') + placeholder + QLatin1Char('\''), placeholder);
    return line;
}

QCoro::Task<> AddPrinterModel::loadModels()
{
    if (!models_.empty()) co_return;
    QPointer<AddPrinterModel> self(this);
    auto listedWork = Workers::run(Workers::tools(), [] { return CupsTools::models(); });
    auto listed = co_await listedWork;
    if (!self) co_return;
    if (!listed.ok()) {
        Properties::assign(
            this, modelsError_, std::optional<QString>(listed.error), &AddPrinterModel::modelsErrorChanged);
        co_return;
    }
    std::vector<Model> loaded;
    for (const auto& [model, name] : *listed.value) {
        if (model == "everywhere" || model == "raw") continue;
        loaded.push_back({ text(model), text(name) });
    }
    const QCollator collator = Texts::finderCollator();
    std::stable_sort(loaded.begin(), loaded.end(),
        [&collator](const Model& a, const Model& b) { return collator.compare(a.name, b.name) < 0; });
    Properties::assign(this, models_, std::move(loaded), &AddPrinterModel::modelsChanged);
}

void AddPrinterModel::choosePPDFile()
{
    if (!fileChooser_) return;
    // The sheet may close and drop the model while the panel is open.
    const std::weak_ptr<AddPrinterModel> self = weak_from_this();
    fileChooser_(QStringLiteral("Choose a PPD"), QString::fromLatin1(Platform::ppdChooserFolder),
        [self](const std::optional<QString>& chosen) {
            const auto model = self.lock();
            if (model && chosen && !chosen->isEmpty()) model->setPPDFile(*chosen);
        });
}

QCoro::Task<bool> AddPrinterModel::submit()
{
    // The run finishes even when the sheet and the window drop the model.
    const auto keep = shared_from_this();
    Properties::assign(this, isRunning_, true, &AddPrinterModel::isRunningChanged);
    Properties::assign(this, errorText_, std::optional<QString>(), &AddPrinterModel::errorTextChanged);
    setChecks({});
    QElapsedTimer timer;
    timer.start();
    const auto client = client_;
    std::optional<QString> failure;
    // Every step works on the form as it was when the run started, whatever
    // is edited meanwhile.
    const QString name = name_;
    const std::string queue = name.toStdString();
    const QueueSpec spec = this->spec();
    const bool shared = shared_;

    if (original_) {
        auto preparedWork = Workers::run(
            Workers::ipp(), [client, queue, spec] { return QueueAdmin::prepareSet(*client, queue, spec); });
        auto prepared = co_await preparedWork;
        if (!prepared.ok()) {
            failure = prepared.error;
        } else {
            const auto arguments = spec.lpadminArguments(queue);
            auto toolWork = Workers::run(Workers::tools(), [arguments] { return CupsTools::lpadmin(arguments); });
            auto tool = co_await toolWork;
            if (!tool.ok()) {
                failure = tool.error;
            } else {
                const int status = tool.value->status;
                const std::string message = tool.value->message();
                if (status != 0) qCWarning(storeLog, "lpadmin exited %d: %s", status, tool.value->logMessage().c_str());
                auto confirmedWork
                    = Workers::run(Workers::ipp(), [client, queue, spec, before = *prepared.value, status, message] {
                          return QueueAdmin::confirmSet(*client, queue, spec, before, status, message);
                      });
                auto confirmed = co_await confirmedWork;
                if (!confirmed.ok()) {
                    failure = confirmed.error;
                } else {
                    setChecks(std::move(*confirmed.value));
                }
            }
        }
    } else {
        auto preparedWork = Workers::run(Workers::ipp(),
            [client, queue, spec, shared] { return QueueAdmin::prepareAdd(*client, queue, spec, shared); });
        auto prepared = co_await preparedWork;
        if (!prepared.ok()) {
            failure = prepared.error;
        } else {
            const QueueSpec ready = *prepared.value;
            const auto arguments = QueueAdmin::addArguments(queue, ready);
            auto toolWork = Workers::run(Workers::tools(), [arguments] { return CupsTools::lpadmin(arguments); });
            auto tool = co_await toolWork;
            if (!tool.ok()) {
                failure = tool.error;
            } else if (tool.value->status != 0) {
                const std::string message = tool.value->message();
                qCWarning(storeLog, "lpadmin exited %d: %s", tool.value->status, tool.value->logMessage().c_str());
                failure = message.empty() ? QStringLiteral("lpadmin exited ") + QString::number(tool.value->status)
                                          : text(message);
            } else {
                auto confirmedWork = Workers::run(
                    Workers::ipp(), [client, queue] { return QueueAdmin::confirmAdded(*client, queue, 0); });
                auto confirmed = co_await confirmedWork;
                if (!confirmed.ok()) {
                    failure = confirmed.error;
                } else {
                    setChecks(confirmed.value->settings(ready));
                }
            }
        }
    }
    if (failure)
        Properties::assign(this, errorText_, std::optional<QString>(PrinterStore::explain(*failure)),
            &AddPrinterModel::errorTextChanged);

    QStringList notApplied;
    for (const auto& check : checks_) {
        if (check.applied()) continue;
        notApplied << text(check.name) + QStringLiteral(" (wanted ") + text(check.wanted) + QStringLiteral(", is ")
                + (check.value ? text(*check.value) : QStringLiteral("nothing")) + QLatin1Char(')');
    }
    bool succeeded = false;
    const QString verb = original_ ? QStringLiteral("modify") : QStringLiteral("add");
    QString line;
    if (errorText_ || !notApplied.isEmpty()) {
        if (!errorText_) {
            QString notAppliedText = QStringLiteral("Not applied: ") + notApplied.join(QStringLiteral("; "));
            // A queue added without its driver is there all the same.
            if (const auto note = original_ ? std::nullopt : QueueAdmin::addedWithoutDriver(queue, checks_))
                notAppliedText += QStringLiteral(". ") + text(*note);
            Properties::assign(
                this, errorText_, std::optional<QString>(notAppliedText), &AddPrinterModel::errorTextChanged);
        }
        line = QStringLiteral("ERROR: ") + verb + QLatin1Char(' ') + name + QStringLiteral(": ") + *errorText_;
    } else {
        const auto count = static_cast<qint64>(checks_.size());
        line = (original_ ? QStringLiteral("Modified ") : QStringLiteral("Added ")) + name + QStringLiteral(" in ")
            + elapsedText(Texts::secondsSince(timer)) + QStringLiteral(", ") + QString::number(count)
            + QStringLiteral(" setting") + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" verified");
        succeeded = true;
    }
    if (QPointer<PrinterStore> store = store_) {
        store->report(line);
        store->noteChange(name);
        co_await store->refreshKeepingStatusLine();
    }
    Properties::assign(this, isRunning_, false, &AddPrinterModel::isRunningChanged);
    co_return succeeded;
}

// MARK: AddPrinterSheet

namespace {

// A row's label: its title, and under it in red the field's error when it
// has one.
QWidget* labelWithError(const QString& title, const QString& errorName, WrappingText** error, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(new QLabel(title, box));
    *error = new WrappingText(QString(), box);
    (*error)->setObjectName(errorName);
    (*error)->setPreferredWidth(160);
    Colours::paint(*error, Colours::red);
    (*error)->hide();
    lines->addWidget(*error);
    return box;
}

QCoro::Task<> submitAndClose(std::shared_ptr<AddPrinterModel> model, std::function<void(const QString&)> onFinished,
    QPointer<AddPrinterSheet> sheet)
{
    // The queue the run works on: the name when it started.
    const QString name = model->name();
    auto submission = model->submit();
    const bool succeeded = co_await submission;
    if (!succeeded) {
        if (sheet) sheet->focusFault();
        co_return;
    }
    if (onFinished) onFinished(name);
    if (sheet) sheet->accept();
}

} // namespace

AddPrinterSheet::AddPrinterSheet(
    std::shared_ptr<AddPrinterModel> model, std::function<void(const QString&)> onFinished, QWidget* parent)
    : QDialog(parent)
    , model_(std::move(model))
    , onFinished_(std::move(onFinished))
{
    setObjectName(QStringLiteral("addPrinterSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(model_->isModifying() ? QStringLiteral("Modify ") + model_->name() : QStringLiteral("Add Printer"));
    build();

    const auto* m = model_.get();
    for (auto signal : { &AddPrinterModel::nameChanged, &AddPrinterModel::deviceURIChanged,
             &AddPrinterModel::driverChanged, &AddPrinterModel::selectedModelChanged, &AddPrinterModel::ppdFileChanged,
             &AddPrinterModel::descriptionTextChanged, &AddPrinterModel::locationChanged,
             &AddPrinterModel::sharedChanged, &AddPrinterModel::modelsErrorChanged, &AddPrinterModel::isRunningChanged,
             &AddPrinterModel::errorTextChanged, &AddPrinterModel::checksChanged }) {
        connect(m, signal, this, &AddPrinterSheet::render);
    }
    // render() draws the driver list too.
    connect(m, &AddPrinterModel::modelsChanged, this, &AddPrinterSheet::render);
    connect(m, &AddPrinterModel::modelSearchChanged, this, &AddPrinterSheet::render);
    render();
}

AddPrinterSheet::~AddPrinterSheet() = default;

void AddPrinterSheet::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(20, 20, 20, 0);
    title_ = new WrappingText(QString(), this);
    title_->setObjectName(QStringLiteral("addPrinter.title"));
    title_->setFont(Fonts::sheetTitle(title_->font()));
    heading->addWidget(title_);
    root->addLayout(heading);

    // The form scrolls between the title and the button bar when its
    // content needs more than the sheet's height.
    auto* form = new QWidget(this);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(20, 12, 20, 8);
    sections->setSpacing(12);

    // Name and device URI.
    auto* identity = new QGroupBox(form);
    auto* identityRows = new QFormLayout(identity);
    identityRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* nameLabel
        = labelWithError(QStringLiteral("Name"), QStringLiteral("addPrinter.nameError"), &nameError_, identity);
    if (model_->isModifying()) {
        auto* fixedName = new WrappingText(model_->name(), identity);
        fixedName->setObjectName(QStringLiteral("addPrinter.fixedName"));
        fixedName->setFont(monospaced());
        identityRows->addRow(nameLabel, fixedName);
    } else {
        nameField_ = new QLineEdit(identity);
        nameField_->setObjectName(QStringLiteral("addPrinter.name"));
        nameField_->setPlaceholderText(QStringLiteral("Queue name"));
        nameField_->setAccessibleName(QStringLiteral("Name"));
        connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_->setName(value); });
        identityRows->addRow(nameLabel, nameField_);
    }
    deviceField_ = new QLineEdit(identity);
    deviceField_->setObjectName(QStringLiteral("addPrinter.deviceURI"));
    deviceField_->setFont(monospaced());
    deviceField_->setPlaceholderText(QStringLiteral("ipp://printer.example.com/ipp/print"));
    deviceField_->setAccessibleName(QStringLiteral("Device URI"));
    connect(deviceField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_->setDeviceURI(value); });
    identityRows->addRow(labelWithError(QStringLiteral("Device URI"), QStringLiteral("addPrinter.deviceURIError"),
                             &deviceError_, identity),
        deviceField_);
    sections->addWidget(identity);

    // Driver.
    auto* driverBox = new QGroupBox(QStringLiteral("Driver"), form);
    auto* driverRows = new QVBoxLayout(driverBox);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    driverGroup_ = new QButtonGroup(this);
    driverGroup_->setExclusive(true);
    for (const auto driver : model_->drivers()) {
        auto* segment = new QToolButton(driverBox);
        segment->setObjectName(QStringLiteral("addPrinter.driver.") + AddPrinterModel::rawValue(driver));
        segment->setText(AddPrinterModel::label(driver));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        driverGroup_->addButton(segment, static_cast<int>(driver));
        segments->addWidget(segment);
    }
    driverGroup_->setObjectName(QStringLiteral("addPrinter.driver"));
    connect(driverGroup_, &QButtonGroup::idClicked, this,
        [this](int id) { model_->setDriver(static_cast<AddPrinterModel::Driver>(id)); });
    driverRows->addLayout(segments);

    keepNote_ = new QLabel(QStringLiteral("The queue keeps its PPD and all option defaults."), driverBox);
    keepNote_->setObjectName(QStringLiteral("addPrinter.keepNote"));
    everywhereNote_ = new QLabel(
        QStringLiteral("cupsd builds the PPD from the printer (lpadmin -m everywhere). The printer must be reachable."),
        driverBox);
    everywhereNote_->setObjectName(QStringLiteral("addPrinter.everywhereNote"));
    for (auto* note : { keepNote_, everywhereNote_ }) {
        note->setWordWrap(true);
        Colours::paintSecondary(note);
        driverRows->addWidget(note);
    }

    listPane_ = new QWidget(driverBox);
    auto* listRows = new QFormLayout(listPane_);
    listRows->setContentsMargins(0, 0, 0, 0);
    listRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    searchField_ = new QLineEdit(listPane_);
    searchField_->setObjectName(QStringLiteral("addPrinter.search"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setAccessibleName(QStringLiteral("Search drivers"));
    connect(
        searchField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_->setModelSearch(value); });
    listRows->addRow(QStringLiteral("Search drivers"), searchField_);
    auto* listArea = new QWidget(listPane_);
    listArea->setFixedHeight(170);
    auto* overlay = new QGridLayout(listArea);
    overlay->setContentsMargins(0, 0, 0, 0);
    modelList_ = new QListWidget(listArea);
    modelList_->setObjectName(QStringLiteral("addPrinter.models"));
    modelList_->setSelectionMode(QAbstractItemView::SingleSelection);
    modelList_->setUniformItemSizes(true);
    // Rows elide what does not fit: the list scrolls up and down only.
    modelList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    modelList_->setResizeMode(QListView::Adjust);
    modelList_->setItemDelegate(new DriverRowDelegate(modelList_));
    connect(modelList_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = modelList_->selectedItems();
        if (selected.isEmpty()) return; // a filtered-out choice stays chosen
        model_->setSelectedModel(selected.constFirst()->data(Qt::UserRole).toString());
    });
    overlay->addWidget(modelList_, 0, 0);
    modelsSpinner_ = new QProgressBar(listArea);
    modelsSpinner_->setObjectName(QStringLiteral("addPrinter.modelsSpinner"));
    modelsSpinner_->setRange(0, 0);
    modelsSpinner_->setTextVisible(false);
    modelsSpinner_->setFixedWidth(120);
    overlay->addWidget(modelsSpinner_, 0, 0, Qt::AlignCenter);
    modelsFailure_ = new UnavailableView(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can’t List Drivers"), QString(), listArea);
    modelsFailure_->setObjectName(QStringLiteral("addPrinter.modelsError"));
    overlay->addWidget(modelsFailure_, 0, 0);
    listRows->addRow(listArea);
    driverRows->addWidget(listPane_);

    filePane_ = new QWidget(driverBox);
    auto* fileRow = new QHBoxLayout(filePane_);
    fileRow->setContentsMargins(0, 0, 0, 0);
    ppdFileLabel_ = new ElidedLabel(filePane_);
    ppdFileLabel_->setObjectName(QStringLiteral("addPrinter.ppdFile"));
    choosePPD_ = new QPushButton(QStringLiteral("Choose PPD File…"), filePane_);
    choosePPD_->setObjectName(QStringLiteral("addPrinter.choosePPD"));
    choosePPD_->setAutoDefault(false);
    connect(choosePPD_, &QPushButton::clicked, this, [this] { model_->choosePPDFile(); });
    fileRow->addWidget(ppdFileLabel_, 1);
    fileRow->addWidget(choosePPD_);
    driverRows->addWidget(filePane_);
    sections->addWidget(driverBox);

    // Description, location, sharing.
    auto* details = new QGroupBox(form);
    auto* detailRows = new QFormLayout(details);
    detailRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    descriptionField_ = new QLineEdit(details);
    descriptionField_->setObjectName(QStringLiteral("addPrinter.description"));
    descriptionField_->setPlaceholderText(QStringLiteral("Optional"));
    descriptionField_->setAccessibleName(QStringLiteral("Description"));
    connect(descriptionField_, &QLineEdit::textEdited, this,
        [this](const QString& value) { model_->setDescriptionText(value); });
    detailRows->addRow(labelWithError(QStringLiteral("Description"), QStringLiteral("addPrinter.descriptionError"),
                           &descriptionError_, details),
        descriptionField_);
    locationField_ = new QLineEdit(details);
    locationField_->setObjectName(QStringLiteral("addPrinter.location"));
    locationField_->setPlaceholderText(QStringLiteral("Optional"));
    locationField_->setAccessibleName(QStringLiteral("Location"));
    connect(locationField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_->setLocation(value); });
    detailRows->addRow(labelWithError(QStringLiteral("Location"), QStringLiteral("addPrinter.locationError"),
                           &locationError_, details),
        locationField_);
    sharedToggle_ = new QCheckBox(QStringLiteral("Share this printer on the network"), details);
    sharedToggle_->setObjectName(QStringLiteral("addPrinter.shared"));
    connect(sharedToggle_, &QCheckBox::toggled, this, [this](bool on) { model_->setShared(on); });
    detailRows->addRow(sharedToggle_);
    sections->addWidget(details);
    lockedWhileRunning_ = { identity, driverBox, details };

    // Command preview and the submission's failure.
    auto* commandBox = new QGroupBox(QStringLiteral("Command"), form);
    auto* commandRows = new QVBoxLayout(commandBox);
    commandLabel_ = new WrappingText(QString(), commandBox);
    commandLabel_->setObjectName(QStringLiteral("addPrinter.command"));
    commandLabel_->setFont(monospaced(-1));
    commandRows->addWidget(commandLabel_);
    errorRow_ = new QWidget(commandBox);
    auto* errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(0, 0, 0, 0);
    auto* errorIcon = new QLabel(errorRow_);
    Symbols::apply(errorIcon, QStringLiteral("xmark.circle.fill"));
    errorIcon->setAlignment(Qt::AlignTop);
    errorLabel_ = new WrappingText(QString(), errorRow_);
    errorLabel_->setObjectName(QStringLiteral("addPrinter.error"));
    Colours::paint(errorLabel_, Colours::red);
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLine->addWidget(errorLabel_, 1);
    commandRows->addWidget(errorRow_);
    sections->addWidget(commandBox);
    sections->addStretch(1);
    body_ = new SheetBody(form, width, this);
    body_->setObjectName(QStringLiteral("addPrinter.body"));
    root->addWidget(body_, 1);

    // Button bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 8, 20, 20);
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("addPrinter.spinner"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(60);
    bar->addWidget(spinner_);
    bar->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("addPrinter.cancel"));
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    submitButton_
        = new QPushButton(model_->isModifying() ? QStringLiteral("Save") : QStringLiteral("Add Printer"), this);
    submitButton_->setObjectName(QStringLiteral("addPrinter.submit"));
    submitButton_->setDefault(true);
    connect(submitButton_, &QPushButton::clicked, this, &AddPrinterSheet::submitPressed);
    bar->addWidget(cancelButton_);
    bar->addWidget(submitButton_);
    root->addLayout(bar);

    // The fields start with the model's values.
    if (nameField_) nameField_->setText(model_->name());
    deviceField_->setText(model_->deviceURI());
    descriptionField_->setText(model_->descriptionText());
    locationField_->setText(model_->location());
    searchField_->setText(model_->modelSearch());
}

void AddPrinterSheet::renderModels()
{
    const auto rows = model_->filteredModels();
    if (rows != shownModels_) {
        const QSignalBlocker blocker(modelList_);
        modelList_->clear();
        for (const auto& row : rows) {
            auto* item = new QListWidgetItem(row.name, modelList_);
            item->setData(Qt::UserRole, row.model);
            item->setToolTip(QString());
        }
        shownModels_ = rows;
    }
    const QSignalBlocker blocker(modelList_);
    const auto& selected = model_->selectedModel();
    for (int i = 0; i < modelList_->count(); ++i) {
        auto* item = modelList_->item(i);
        item->setSelected(selected && item->data(Qt::UserRole).toString() == *selected);
    }
}

void AddPrinterSheet::showDriverList()
{
    // Every showing of the list asks the model to load it; a loaded list
    // returns at once. The task finishes on its own when the list goes.
    model_->loadModels();
}

void AddPrinterSheet::render()
{
    const auto& m = *model_;
    title_->setText(m.isModifying() ? QStringLiteral("Modify ") + m.name() : QStringLiteral("Add Printer"));

    // The form is locked while a submission runs: every step of it uses the
    // values it started with.
    const bool running = m.isRunning();
    for (auto* section : lockedWhileRunning_)
        section->setEnabled(!running);

    const auto showError = [](WrappingText* label, const std::optional<QString>& error) {
        label->setVisible(error.has_value());
        label->setText(error.value_or(QString()));
    };
    showError(nameError_, m.nameError());
    showError(deviceError_, m.deviceURIError());
    showError(descriptionError_, m.descriptionError());
    showError(locationError_, m.locationError());
    if (nameField_ && nameField_->text() != m.name()) nameField_->setText(m.name());
    if (deviceField_->text() != m.deviceURI()) deviceField_->setText(m.deviceURI());
    if (descriptionField_->text() != m.descriptionText()) descriptionField_->setText(m.descriptionText());
    if (locationField_->text() != m.location()) locationField_->setText(m.location());
    if (searchField_->text() != m.modelSearch()) searchField_->setText(m.modelSearch());
    if (sharedToggle_->isChecked() != m.shared()) sharedToggle_->setChecked(m.shared());

    const auto driver = m.driver();
    if (auto* segment = driverGroup_->button(static_cast<int>(driver)); segment && !segment->isChecked()) {
        segment->setChecked(true);
    }
    keepNote_->setVisible(driver == AddPrinterModel::Driver::keep);
    everywhereNote_->setVisible(driver == AddPrinterModel::Driver::everywhere);
    const bool listVisible = driver == AddPrinterModel::Driver::list;
    listPane_->setVisible(listVisible);
    filePane_->setVisible(driver == AddPrinterModel::Driver::file);

    searchField_->setPlaceholderText(QStringLiteral("Search %1 drivers").arg(static_cast<qint64>(m.models().size())));
    // A failure covers the list only while nothing is loaded: a later load
    // that succeeds shows its drivers.
    const bool failed = m.modelsError() && m.models().empty();
    modelsFailure_->setVisible(failed);
    if (m.modelsError()) {
        modelsFailure_->setContent(
            QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can’t List Drivers"), *m.modelsError());
    }
    modelsSpinner_->setVisible(!failed && m.models().empty());
    renderModels();

    if (const auto& file = m.ppdFile()) {
        ppdFileLabel_->setFont(monospaced());
        ppdFileLabel_->setFullText(*file);
    } else {
        ppdFileLabel_->setFont(QApplication::font());
        ppdFileLabel_->setFullText(QStringLiteral("No file chosen"));
    }

    commandLabel_->setText(m.command());
    const bool newError = m.errorText() && errorRow_->isHidden();
    errorRow_->setVisible(m.errorText().has_value());
    errorLabel_->setText(m.errorText().value_or(QString()));
    spinner_->setVisible(running);
    submitButton_->setEnabled(m.canSubmit());
    fitHeight();
    // A new failure is scrolled into view, below the command it concerns,
    // once the form has made room for it.
    if (newError) {
        QTimer::singleShot(0, this, [this] {
            if (errorRow_->isVisible()) body_->ensureWidgetVisible(errorRow_, 0, 0);
        });
    }

    if (listVisible && !listShown_) {
        listShown_ = true;
        showDriverList();
    }
    listShown_ = listVisible;
}

void AddPrinterSheet::fitHeight()
{
    // The sheet keeps its height for ordinary content and grows, up to the
    // screen's height, for a long command or error.
    body_->widget()->layout()->activate();
    SheetBody::fitSheet(this, width, model_->driver() == AddPrinterModel::Driver::list ? listHeight : regularHeight);
}

bool AddPrinterSheet::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void AddPrinterSheet::focusFault()
{
    const auto field = model_->faultyField();
    if (!field) return;
    QWidget* target = nullptr;
    switch (*field) {
    case AddPrinterModel::Field::name:
        target = nameField_;
        break;
    case AddPrinterModel::Field::deviceURI:
        target = deviceField_;
        break;
    case AddPrinterModel::Field::driver:
        if (model_->driver() == AddPrinterModel::Driver::list) {
            target = modelList_;
        } else if (model_->driver() == AddPrinterModel::Driver::file) {
            target = choosePPD_;
        } else {
            target = driverGroup_->checkedButton();
        }
        break;
    case AddPrinterModel::Field::description:
        target = descriptionField_;
        break;
    case AddPrinterModel::Field::location:
        target = locationField_;
        break;
    case AddPrinterModel::Field::shared:
        target = sharedToggle_;
        break;
    }
    if (!target || !target->isEnabled()) return;
    target->setFocus(Qt::OtherFocusReason);
    body_->ensureWidgetVisible(target);
}

void AddPrinterSheet::submitPressed()
{
    if (!model_->canSubmit()) return;
    submitAndClose(model_, onFinished_, QPointer<AddPrinterSheet>(this));
}
