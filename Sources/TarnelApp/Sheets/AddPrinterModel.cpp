/*
 * Backs the add and modify printer sheet. Built from an existing queue's attributes, it keeps the
 * original values (masked for display, raw for sending) and starts the form from the masked ones;
 * without them it adds a new queue. The per-field error methods, spec() and command() all derive
 * their results from the current form. submit() freezes the form with start(), then runs addQueue
 * or modifyQueue: a prepare step on the IPP worker, lpadmin on the tools worker, and a confirm
 * step that yields setting checks. reportOutcome then writes the status line. Only create() should
 * build it, because submit and choosePPDFile need shared ownership.
 */
#include "TarnelApp/Sheets/AddPrinterModel.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/RegularFile.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>

#include <QCoroFuture>

#include <algorithm>

using namespace DudiVed;

namespace {

using Texts::fromUtf8;

// The option by which the form shares the queue.
constexpr const char* sharedKey = "printer-is-shared";

// An absent value stays absent; otherwise the text is converted to a UTF-8 std::string.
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

// Why a typed text cannot reach lpadmin, in the form's words.
std::optional<QString> sendingError(const QString& typed)
{
    // Every control character class maps to its own message; text with none gives no error.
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

// Runs lpadmin on a worker; a refusal is logged.
QCoro::Task<Workers::Result<ToolResult>> runLpadmin(std::vector<std::string> arguments)
{
    // A non-zero exit status is only logged here. The result goes back unchanged, so each caller
    // decides what a refusal means.
    auto toolWork = Workers::run(Workers::tools(), [arguments] { return CupsTools::lpadmin(arguments); });
    auto tool = co_await toolWork;
    if (tool.ok() && tool.value->status != 0)
        qCWarning(storeLog, "lpadmin exited %d: %s", tool.value->status, tool.value->logMessage().c_str());
    co_return tool;
}

// Ends a watch that no confirm step reads, on a worker; nothing waits for it.
void endWatch(std::shared_ptr<CupsClient> client, std::shared_ptr<QueueChangeWatch> watch)
{
    // The worker's result is dropped on purpose, so no failure of end is seen by anyone.
    [[maybe_unused]] const auto ended = Workers::run(Workers::ipp(), [client, watch] { watch->end(*client); });
}

} // namespace

namespace {

// Each driver choice with its raw value and the sheet's label, in case order.
struct DriverCase {
    AddPrinterModel::Driver driver;
    const char* rawValue;
    const char* label;
};
// The rows follow the order of allDrivers, and driverText searches them.
constexpr DriverCase driverCases[] = {
    { AddPrinterModel::Driver::keep, "keep", "Keep Current" },
    { AddPrinterModel::Driver::everywhere, "everywhere", "IPP Everywhere" },
    { AddPrinterModel::Driver::list, "list", "Driver List" },
    { AddPrinterModel::Driver::file, "file", "PPD File" },
};

// The case's raw value or label; empty for a value that is no case.
QString driverText(AddPrinterModel::Driver driver, const char* DriverCase::*text)
{
    // The search is linear, and the member pointer chooses the column. For example,
    // label(Driver::file) finds the last row and returns "PPD File"; a value with no row yields an
    // empty string.
    const auto* found = std::find_if(std::begin(driverCases), std::end(driverCases),
        [driver](const DriverCase& entry) { return entry.driver == driver; });
    return found == std::end(driverCases) ? QString() : QLatin1String(found->*text);
}

} // namespace

// Keep comes first; drivers() drops it when there is no original queue to keep a driver from.
const std::array<AddPrinterModel::Driver, 4>& AddPrinterModel::allDrivers()
{
    static const std::array<Driver, 4> cases = { Driver::keep, Driver::everywhere, Driver::list, Driver::file };
    return cases;
}

QString AddPrinterModel::rawValue(Driver driver) { return driverText(driver, &DriverCase::rawValue); }

QString AddPrinterModel::label(Driver driver) { return driverText(driver, &DriverCase::label); }

void AddPrinterModel::openPanel(const QString& title, const QString& startFolder, FileChosen chosen)
{
    // The dialog is parented to the active window and opened without blocking. It deletes itself
    // when it closes, and its finished handler reports nullopt on cancel or an empty selection,
    // otherwise the first chosen file.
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
    // The model must be owned by a shared_ptr, because submit calls shared_from_this and
    // choosePPDFile calls weak_from_this.
    return std::shared_ptr<AddPrinterModel>(new AddPrinterModel(store, modifying));
}

AddPrinterModel::AddPrinterModel(PrinterStore& store, const std::optional<DudiVed::IPPGroup>& modifying)
    : id_(QUuid::createUuid())
    , store_(&store)
    , client_(store.client())
    , fileChooser_(&AddPrinterModel::openPanel)
{
    // An add form keeps every field at its default.
    if (!modifying) return;
    // A missing attribute reads as an empty string.
    const auto read = [&](const char* attribute) { return modifying->string(attribute).value_or(""); };
    const std::string uri = read("device-uri");
    const std::string description = read("printer-info");
    const std::string location = read("printer-location");
    // The masked values fill the form, so comparing a field with them tells whether it was edited.
    // The raw values are kept so sent() can restore masked parts when a field is sent.
    original_ = PrinterOriginal { Texts::name(read("printer-name")), fromUtf8(SecretMasking::maskedURI(uri)),
        fromUtf8(SecretMasking::maskedText(description)), fromUtf8(SecretMasking::maskedText(location)),
        modifying->boolean("printer-is-shared").value_or(false), fromUtf8(uri), fromUtf8(description),
        fromUtf8(location) };
    // prepareSet receives this snapshot of the queue as it was when the sheet opened.
    opened_ = QueueSnapshot::Opened::of(
        *modifying, "this sheet was opened", "Open Modify Printer… again to change the new queue.");
    name_ = original_->name;
    deviceURI_ = original_->deviceURI;
    descriptionText_ = original_->description;
    location_ = original_->location;
    shared_ = original_->shared;
    // Modify mode starts with the current driver kept, which adds no driver setting to spec().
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

// Keep is offered only when modifying.
std::vector<AddPrinterModel::Driver> AddPrinterModel::drivers() const
{
    std::vector<Driver> offered;
    for (const Driver driver : allDrivers()) {
        if (driver == Driver::keep && !original_) continue;
        offered.push_back(driver);
    }
    return offered;
}

const std::vector<AddPrinterModel::Model>& AddPrinterModel::models() const
{
    static const std::vector<Model> none;
    // A static empty list keeps the returned reference valid when no catalogue has loaded yet.
    return catalogue_ ? catalogue_->entries() : none;
}

std::vector<std::size_t> AddPrinterModel::filteredPlaces() const
{
    if (!catalogue_) return {};
    // The search text is split on spaces and empty parts are dropped, so "hp  laser" matches on
    // ["hp", "laser"].
    return catalogue_->matching(modelSearch_.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// Modify mode reports no name errors. An empty name gives no message here, but canSubmit still
// refuses it.
std::optional<QString> AddPrinterModel::nameError() const
{
    if (original_ || name_.isEmpty()) return std::nullopt;
    if (const auto problem = QueueAdmin::queueNameProblem(name_.toStdString())) {
        switch (problem->kind) {
        case QueueAdmin::QueueNameProblem::Kind::leadingDash:
            return QStringLiteral("Can’t begin with -");
        case QueueAdmin::QueueNameProblem::Kind::unservable:
            return QStringLiteral("cupsd won’t serve this name (no <, not ..)");
        case QueueAdmin::QueueNameProblem::Kind::characters:
            break;
        }
        // The characters kind falls through to this general rule text.
        return QStringLiteral("No spaces, / \\ ? ' \" #; up to 127 bytes");
    }
    if (store_) {
        for (const auto& printer : store_->printers()) {
            // Existing names are compared without regard to case, so "office" clashes with an
            // existing "Office".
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
    // An unchanged URI in modify mode is never reported, whatever it contains.
    if (original_ && uri == original_->deviceURI) return std::nullopt;
    return sendingError(uri);
}

std::optional<QString> AddPrinterModel::descriptionError() const
{
    // Only an edited description is checked: one that differs from the original when modifying, or
    // one that is not empty when adding.
    if (original_ ? descriptionText_ == original_->description : descriptionText_.isEmpty()) return std::nullopt;
    return sendingError(descriptionText_);
}

std::optional<QString> AddPrinterModel::locationError() const
{
    if (original_ ? location_ == original_->location : location_.isEmpty()) return std::nullopt;
    return sendingError(location_);
}

std::optional<QString> AddPrinterModel::ppdFileError() const
{
    // The stored problem is a (path, message) pair. It counts only while the file driver is chosen
    // and the same path is still selected, so a problem found for an earlier path is ignored.
    if (driver_ != Driver::file || !ppdFile_ || !ppdFileProblem_ || ppdFileProblem_->first != *ppdFile_)
        return std::nullopt;
    return ppdFileProblem_->second;
}

std::optional<AddPrinterModel::Field> AddPrinterModel::faultyField() const
{
    // The order sets which field the sheet names first: input errors, then settings that did not
    // take, then the kind of a failure.
    if (nameError()) return Field::name;
    if (deviceURIError()) return Field::deviceURI;
    if (ppdFileError()) return Field::driver;
    if (descriptionError()) return Field::description;
    if (locationError()) return Field::location;
    // A setting that did not take: the field that asked for it.
    for (const auto& check : checks_) {
        if (check.applied()) continue;
        switch (check.setting) {
        case SettingCheck::Setting::deviceURI:
            return Field::deviceURI;
        case SettingCheck::Setting::description:
            return Field::description;
        case SettingCheck::Setting::location:
            return Field::location;
        case SettingCheck::Setting::driver:
            return Field::driver;
        case SettingCheck::Setting::option:
            // The one option the form sets.
            if (check.name == sharedKey) return Field::shared;
            break;
        }
    }
    // A failure whose kind names what was refused.
    if (!errorText_) return std::nullopt;
    switch (errorKind_) {
    case ErrorKind::exists:
    case ErrorKind::badName:
        // When modifying, a name refusal is not tied to any field.
        if (original_) return std::nullopt;
        return Field::name;
    case ErrorKind::badURI:
        return Field::deviceURI;
    case ErrorKind::badDriver:
        return Field::driver;
    case ErrorKind::badDescription:
        return Field::description;
    case ErrorKind::badLocation:
        return Field::location;
    default:
        return std::nullopt;
    }
}

QString AddPrinterModel::trimmedURI() const { return trimmed(deviceURI_); }

std::string AddPrinterModel::sent(const QString& typed, QString PrinterOriginal::*stored) const
{
    // When adding, the typed text is sent as is. When modifying, it goes with the stored raw value
    // to SecretMasking::unmaskedText, because the field was filled from the masked form.
    if (!original_) return typed.toStdString();
    return SecretMasking::unmaskedText(typed.toStdString(), ((*original_).*stored).toStdString());
}

QueueSpec AddPrinterModel::spec() const
{
    QueueSpec spec;
    const QString uri = trimmedURI();
    // Modify mode sends the URI only when it changed. An empty URI becomes the placeholder that
    // command() shows bare.
    if (!original_ || uri != original_->deviceURI) {
        spec.deviceURI = uri.isEmpty() ? std::string("<device-uri>") : sent(uri, &PrinterOriginal::storedDeviceURI);
    }
    // Keep adds no model or PPD to the spec.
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
    // Modify mode sends only changed fields, including the share flag as an option. Add mode sends
    // non-empty fields; the share flag goes to prepareAdd and command() instead.
    if (original_) {
        if (descriptionText_ != original_->description)
            spec.description = sent(descriptionText_, &PrinterOriginal::storedDescription);
        if (location_ != original_->location) spec.location = sent(location_, &PrinterOriginal::storedLocation);
        if (shared_ != original_->shared) spec.options.push_back({ sharedKey, shared_ ? "true" : "false" });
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
    if (driver_ == Driver::file && (!ppdFile_ || ppdFileError())) return false;
    // A modification that changes nothing cannot be submitted, because its spec is empty.
    if (original_ && spec().isEmpty()) return false;
    return true;
}

QString AddPrinterModel::command() const
{
    QString line;
    if (original_) {
        // The modify command shows the queue under its shown name and contains only the changed
        // settings.
        line = fromUtf8(QueueAdmin::displayCommand(spec().lpadminArguments(Texts::shown(name_).toStdString())));
    } else {
        // The add command appends the share option here, because spec() leaves it out when adding.
        QueueSpec withShare = spec();
        withShare.options.push_back({ sharedKey, shared_ ? "true" : "false" });
        // An empty name appears as the "<name>" placeholder.
        const std::string queue = name_.isEmpty() ? std::string("<name>") : name_.toStdString();
        line = fromUtf8(QueueAdmin::displayCommand(QueueAdmin::addArguments(queue, withShare)));
    }
    // The placeholders stand for what is still to be typed, not for words a
    // shell would read: they show bare.
    for (const QString& placeholder : { QStringLiteral("<name>"), QStringLiteral("<device-uri>") })
        line.replace(QLatin1Char('\'') + placeholder + QLatin1Char('\''), placeholder);
    return line;
}

QCoro::Task<> AddPrinterModel::loadModels()
{
    // This returns early when a catalogue is already held or a load is running, so repeated
    // showings do not start parallel loads.
    if (!models().empty() || isLoadingModels()) co_return;
    // The QPointer tells whether the model was deleted while the worker ran.
    QPointer<AddPrinterModel> self(this);
    setLoadingModels(true);
    // The list is converted, sorted and indexed where lpinfo ran: the GUI
    // thread takes it finished.
    auto listedWork = Workers::run(
        Workers::tools(), [] { return std::make_shared<const DriverCatalogue>(DriverCatalogue(CupsTools::models())); });
    auto listed = co_await listedWork;
    if (!self) co_return;
    // The loading flag is cleared before the error or the catalogue is stored.
    setLoadingModels(false);
    // A failed load keeps its error text for the sheet and leaves the catalogue unset.
    if (!listed.ok()) {
        Properties::assign(
            this, modelsError_, std::optional<QString>(listed.error), &AddPrinterModel::modelsErrorChanged);
        co_return;
    }
    // An empty list changes nothing: the next showing loads again.
    if ((*listed.value)->empty()) co_return;
    // The catalogue is replaced only by a non-empty list.
    catalogue_ = std::move(*listed.value);
    emit modelsChanged();
}

void AddPrinterModel::setLoadingModels(bool value)
{
    Properties::assign(this, loadingModels_, value, &AddPrinterModel::isLoadingModelsChanged);
}

void AddPrinterModel::choosePPDFile()
{
    if (!fileChooser_) return;
    // The sheet may close and drop the model while the panel is open.
    const std::weak_ptr<AddPrinterModel> self = weak_from_this();
    fileChooser_(QStringLiteral("Choose a PPD"), QString::fromLatin1(Platform::ppdChooserFolder),
        [self](const std::optional<QString>& chosen) {
            const auto model = self.lock();
            // A cancelled panel, an empty path or a model already gone changes nothing.
            if (!model || !chosen || chosen->isEmpty()) return;
            model->setPPDFile(*chosen);
            // The check starts here and is not awaited. Its result arrives later through
            // ppdFileErrorChanged.
            model->checkPPDFile(*chosen);
        });
}

QCoro::Task<> AddPrinterModel::checkPPDFile(QString path)
{
    QPointer<AddPrinterModel> self(this);
    auto lookWork
        = Workers::run(Workers::tools(), [file = path.toStdString()] { return RegularFile::otherKind(file); });
    auto looked = co_await lookWork;
    // A worker failure leaves any earlier problem in place.
    if (!self || !looked.ok()) co_return;
    std::optional<std::pair<QString, QString>> problem;
    if (*looked.value) problem.emplace(path, QStringLiteral("Not a regular file but ") + fromUtf8(**looked.value));
    // A regular file clears the problem, because problem stays empty.
    Properties::assign(this, ppdFileProblem_, problem, &AddPrinterModel::ppdFileErrorChanged);
}

QueueAdmin::DriverWait AddPrinterModel::driverWait()
{
    QueueAdmin::DriverWait wait;
    wait.limit = driverWaitLimit_;
    // The submission keeps the model alive until the confirm step is over.
    wait.started = [self = QPointer<AddPrinterModel>(this)] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->setSettingUpDriver(true);
            },
            Qt::QueuedConnection);
    };
    return wait;
}

void AddPrinterModel::setSettingUpDriver(bool value)
{
    Properties::assign(this, isSettingUpDriver_, value, &AddPrinterModel::isSettingUpDriverChanged);
}

// The form as it was when a submission started: every step works on it,
// whatever is edited meanwhile.
struct AddPrinterModel::Submission {
    QString name;
    // These are the name's bytes, and every IPP and lpadmin step addresses the queue by them.
    std::string queue;
    QueueSpec spec;
    bool shared = false;
    std::shared_ptr<CupsClient> client;
    // This timer gives the elapsed seconds for the status line in reportOutcome.
    QElapsedTimer timer;
};

template <typename T> AddPrinterModel::Failure AddPrinterModel::failureOf(const Workers::Result<T>& result)
{
    // A failure keeps the worker's error text and its classified kind.
    return { result.error, result.errorKind() };
}

QCoro::Task<bool> AddPrinterModel::submit()
{
    // The run finishes even when the sheet and the window drop the model.
    const auto keep = shared_from_this();
    // start marks the run as busy and clears the last error and checks before the form is frozen.
    const Submission run = start();
    auto road = original_ ? modifyQueue(run) : addQueue(run);
    // A failure of either path sets errorKind_ for faultyField, together with the explained text.
    if (const std::optional<Failure> failure = co_await road) {
        errorKind_ = failure->kind;
        setErrorText(PrinterStore::explain(failure->text, failure->kind));
    }
    const bool succeeded = reportOutcome(run);
    // The store refreshes for the name after success and failure alike.
    if (QPointer<PrinterStore> store = store_) {
        auto refreshing = store->noteChangeAndRefresh(run.name);
        co_await refreshing;
    }
    // isRunning_ is cleared only after the refresh, so canSubmit stays false for the whole run.
    Properties::assign(this, isRunning_, false, &AddPrinterModel::isRunningChanged);
    co_return succeeded;
}

AddPrinterModel::Submission AddPrinterModel::start()
{
    Properties::assign(this, isRunning_, true, &AddPrinterModel::isRunningChanged);
    // This resets the kind so that faultyField maps nothing until a new failure sets it.
    errorKind_ = ErrorKind::failed;
    setErrorText(std::nullopt);
    setChecks({});
    Submission run { name_, Texts::bytes(name_), spec(), shared_, client_, {} };
    run.timer.start();
    return run;
}

QCoro::Task<std::optional<AddPrinterModel::Failure>> AddPrinterModel::modifyQueue(Submission run)
{
    // cupsd's events of the name from before the queue is read until lpadmin
    // has run: whether a queue it finds gone is one lpadmin then added.
    auto watch = std::make_shared<QueueChangeWatch>();
    auto preparedWork = Workers::run(
        Workers::ipp(), [client = run.client, queue = run.queue, spec = run.spec, opened = opened_, watch] {
            return QueueAdmin::prepareSet(*client, queue, spec, opened, watch.get());
        });
    auto prepared = co_await preparedWork;
    if (!prepared.ok()) co_return failureOf(prepared);

    // lpadmin receives the arguments built from the frozen spec for the frozen queue bytes.
    auto toolWork = runLpadmin(run.spec.lpadminArguments(run.queue));
    auto tool = co_await toolWork;
    if (!tool.ok()) {
        // After a tool failure no confirm step will read the watch, so it is ended here.
        endWatch(run.client, watch);
        co_return failureOf(tool);
    }

    // A refusal is the confirm step's to report: it verifies nothing then.
    auto confirmedWork = Workers::run(Workers::ipp(),
        [client = run.client, queue = run.queue, spec = run.spec, before = *prepared.value, status = tool.value->status,
            message = tool.value->message(), kind = tool.value->failureKind(), wait = driverWait(), watch] {
            return QueueAdmin::confirmSet(*client, queue, spec, before, status, message, kind, wait, watch.get());
        });
    auto confirmed = co_await confirmedWork;
    // The driver flag is cleared whether the confirm step succeeded or not.
    setSettingUpDriver(false);
    if (!confirmed.ok()) co_return failureOf(confirmed);
    // The checks from the confirm step drive faultyField and reportOutcome.
    setChecks(std::move(*confirmed.value));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AddPrinterModel::Failure>> AddPrinterModel::addQueue(Submission run)
{
    // cupsd's events of the name, from before the look for an existing queue
    // until lpadmin has run: whether this run added the queue there then. One
    // step at a time uses it, on the workers.
    auto watch = std::make_shared<QueueChangeWatch>();
    auto preparedWork = Workers::run(
        Workers::ipp(), [client = run.client, queue = run.queue, spec = run.spec, shared = run.shared, watch] {
            return QueueAdmin::prepareAdd(*client, queue, spec, shared, watch.get());
        });
    auto prepared = co_await preparedWork;
    if (!prepared.ok()) co_return failureOf(prepared);
    // The prepared spec carries the share flag; every later step uses it.
    const QueueSpec ready = *prepared.value;

    // The add arguments come from the prepared spec, not from run.spec.
    auto toolWork = runLpadmin(QueueAdmin::addArguments(run.queue, ready));
    auto tool = co_await toolWork;
    if (!tool.ok()) {
        endWatch(run.client, watch);
        co_return failureOf(tool);
    }
    // A refused add is not read back.
    if (tool.value->status != 0) {
        endWatch(run.client, watch);
        // The failure text is built from the tool's own refusal message together with its kind.
        co_return Failure { fromUtf8(tool.value->failureMessage(tool.value->toolName())), tool.value->failureKind() };
    }

    auto confirmedWork
        = Workers::run(Workers::ipp(), [client = run.client, queue = run.queue, ready, wait = driverWait(), watch] {
              return QueueAdmin::confirmAdded(*client, queue, 0, ready, wait, watch.get());
          });
    auto confirmed = co_await confirmedWork;
    setSettingUpDriver(false);
    if (!confirmed.ok()) co_return failureOf(confirmed);
    // Each check compares a setting of the prepared spec with what was read back.
    setChecks(confirmed.value->settings(ready));
    co_return std::nullopt;
}

bool AddPrinterModel::reportOutcome(const Submission& run)
{
    QStringList notApplied;
    for (const auto& check : checks_) {
        if (check.applied()) continue;
        notApplied << fromUtf8(check.name) + QStringLiteral(" (wanted ") + fromUtf8(check.wanted)
                + QStringLiteral(", is ") + (check.value ? fromUtf8(*check.value) : QStringLiteral("nothing"))
                + QLatin1Char(')');
    }
    const QString queue = Texts::shown(run.name);
    // Success needs both no failure and every check applied. The line gives the elapsed seconds
    // and the count of verified settings.
    if (!errorText_ && notApplied.isEmpty()) {
        const QString what = (original_ ? QStringLiteral("Modified ") : QStringLiteral("Added ")) + queue;
        report(StatusLine::done(what, Texts::secondsSince(run.timer)) + QStringLiteral(", ")
            + StatusLine::counted(static_cast<qint64>(checks_.size()), QStringLiteral("setting"))
            + QStringLiteral(" verified"));
        return true;
    }
    // An error from the run itself takes precedence over the list of settings that did not take.
    if (!errorText_) {
        QString notAppliedText = QStringLiteral("Not applied: ") + notApplied.join(QStringLiteral("; "));
        // A queue added without its driver is there all the same.
        if (const auto note = original_ ? std::nullopt : QueueAdmin::addedWithoutDriver(run.queue, checks_))
            notAppliedText += QStringLiteral(". ") + fromUtf8(*note);
        setErrorText(notAppliedText);
    }
    const QString verb = original_ ? QStringLiteral("modify ") : QStringLiteral("add ");
    // errorText_ is always set here, either by the failed run or by the branch just above.
    report(StatusLine::failed(verb + queue, *errorText_));
    return false;
}

void AddPrinterModel::report(const QString& line)
{
    if (store_) store_->report(line);
}

void AddPrinterModel::setErrorText(const std::optional<QString>& value)
{
    // A setting read back, a tool's or cupsd's words may repeat a description
    // or location with a password in it.
    std::optional<QString> shown;
    // An absent value stays absent, which clears the error. Any other value passes through
    // Texts::fromCupsd before it is stored.
    if (value) shown = Texts::fromCupsd(value->toStdString());
    Properties::assign(this, errorText_, shown, &AddPrinterModel::errorTextChanged);
}
