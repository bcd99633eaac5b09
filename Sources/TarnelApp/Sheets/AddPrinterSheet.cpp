#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/Core/Texts.h"

#include "TarnelApp/Sheets/DriverListModel.h"
#include "TarnelApp/Sheets/DriverRowDelegate.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Widgets/SegmentButton.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/SheetBody.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/UnavailableView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using Fonts::monospaced;

// A row's label: its title, and under it in red the field's error when it
// has one.
QWidget* labelWithError(const QString& title, const QString& errorName, SelectableText** error, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(new QLabel(title, box));
    *error = new SelectableText(QString(), box);
    (*error)->setObjectName(errorName);
    (*error)->setPreferredWidth(160);
    Colours::paint(*error, Colours::Tone::failure);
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
    setWindowTitle(model_->isModifying() ? QStringLiteral("Modify ") + Texts::shown(model_->name())
                                         : QStringLiteral("Add Printer"));
    build();

    const auto* m = model_.get();
    for (auto signal :
        { &AddPrinterModel::nameChanged, &AddPrinterModel::deviceURIChanged, &AddPrinterModel::driverChanged,
            &AddPrinterModel::ppdFileChanged, &AddPrinterModel::descriptionTextChanged,
            &AddPrinterModel::locationChanged, &AddPrinterModel::sharedChanged, &AddPrinterModel::isRunningChanged,
            &AddPrinterModel::isSettingUpDriverChanged, &AddPrinterModel::errorTextChanged,
            &AddPrinterModel::checksChanged, &AddPrinterModel::ppdFileErrorChanged }) {
        connect(m, signal, this, &AddPrinterSheet::render);
    }
    // The driver list is drawn again only when what it lists, or its
    // selection, changes: a keystroke elsewhere leaves its thousands of rows
    // alone.
    for (auto signal : { &AddPrinterModel::modelsChanged, &AddPrinterModel::modelSearchChanged }) {
        connect(m, signal, this, [this] {
            listStale_ = true;
            renderModels();
            render();
        });
    }
    for (auto signal : { &AddPrinterModel::modelsErrorChanged, &AddPrinterModel::isLoadingModelsChanged }) {
        connect(m, signal, this, [this] {
            renderModels();
            render();
        });
    }
    connect(m, &AddPrinterModel::selectedModelChanged, this, [this] {
        renderSelection();
        render();
    });
    renderModels();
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
    title_ = new SelectableText(QString(), this);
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

    QWidget* identity = buildIdentitySection(form);
    sections->addWidget(identity);
    QWidget* driverBox = buildDriverSection(form);
    sections->addWidget(driverBox);
    QWidget* details = buildDetailsSection(form);
    sections->addWidget(details);
    lockedWhileRunning_ = { identity, driverBox, details };
    sections->addWidget(buildCommandSection(form));
    sections->addStretch(1);
    body_ = new SheetBody(form, width, this);
    body_->setObjectName(QStringLiteral("addPrinter.body"));
    root->addWidget(body_, 1);
    root->addLayout(buildButtons());

    // The fields start with the model's values.
    if (nameField_) nameField_->setText(model_->name());
    deviceField_->setText(model_->deviceURI());
    descriptionField_->setText(model_->descriptionText());
    locationField_->setText(model_->location());
    searchField_->setText(model_->modelSearch());
}

// A row of the form: the title over the field's error, and a text field bound
// to the model's setter. Both are named after `name`.
QLineEdit* AddPrinterSheet::addTextRow(QFormLayout* rows, const QString& title, const QString& name,
    SelectableText** error, void (AddPrinterModel::*set)(const QString&))
{
    QWidget* section = rows->parentWidget();
    const QString objectName = QStringLiteral("addPrinter.") + name;
    auto* label = labelWithError(title, objectName + QStringLiteral("Error"), error, section);
    auto* field = new QLineEdit(section);
    field->setObjectName(objectName);
    field->setAccessibleName(title);
    connect(field, &QLineEdit::textEdited, this, [this, set](const QString& value) { (model_.get()->*set)(value); });
    rows->addRow(label, field);
    return field;
}

// Name and device URI.
QWidget* AddPrinterSheet::buildIdentitySection(QWidget* form)
{
    auto* identity = new QGroupBox(form);
    auto* identityRows = new QFormLayout(identity);
    identityRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (model_->isModifying()) {
        auto* nameLabel
            = labelWithError(QStringLiteral("Name"), QStringLiteral("addPrinter.nameError"), &nameError_, identity);
        auto* fixedName = new SelectableText(Texts::shown(model_->name()), identity);
        fixedName->setObjectName(QStringLiteral("addPrinter.fixedName"));
        fixedName->setFont(monospaced());
        identityRows->addRow(nameLabel, fixedName);
    } else {
        nameField_ = addTextRow(
            identityRows, QStringLiteral("Name"), QStringLiteral("name"), &nameError_, &AddPrinterModel::setName);
        nameField_->setPlaceholderText(QStringLiteral("Queue name"));
    }
    deviceField_ = addTextRow(identityRows, QStringLiteral("Device URI"), QStringLiteral("deviceURI"), &deviceError_,
        &AddPrinterModel::setDeviceURI);
    deviceField_->setFont(monospaced());
    deviceField_->setPlaceholderText(QStringLiteral("ipp://printer.example.com/ipp/print"));
    return identity;
}

// The driver choice: a segment for each kind, the notes on keeping the driver
// and on IPP Everywhere, then the driver list and the PPD file row, each shown
// while its kind is chosen.
QWidget* AddPrinterSheet::buildDriverSection(QWidget* form)
{
    auto* driverBox = new QGroupBox(QStringLiteral("Driver"), form);
    auto* driverRows = new QVBoxLayout(driverBox);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    driverGroup_ = new QButtonGroup(this);
    driverGroup_->setExclusive(true);
    const auto& drivers = model_->drivers();
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const auto driver = drivers[i];
        // The chosen kind stands out as the window's other segments do.
        const auto position = drivers.size() == 1 ? SegmentButton::Position::only
            : i == 0                              ? SegmentButton::Position::first
            : i + 1 == drivers.size()             ? SegmentButton::Position::last
                                                  : SegmentButton::Position::middle;
        auto* segment = new SegmentButton(AddPrinterModel::label(driver), position, driverBox);
        segment->setObjectName(QStringLiteral("addPrinter.driver.") + AddPrinterModel::rawValue(driver));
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

    driverRows->addWidget(buildDriverList(driverBox));
    driverRows->addWidget(buildPPDFileRow(driverBox));
    return driverBox;
}

// The driver list: its search field, and the list with its spinner and its
// failure over it.
QWidget* AddPrinterSheet::buildDriverList(QWidget* driverBox)
{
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
    modelList_ = new QListView(listArea);
    modelList_->setObjectName(QStringLiteral("addPrinter.models"));
    listModel_ = new DriverListModel(modelList_);
    modelList_->setModel(listModel_);
    modelList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of one height: thousands of them are laid out without measuring
    // each.
    modelList_->setUniformItemSizes(true);
    // Rows elide what does not fit: the list scrolls up and down only.
    modelList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    modelList_->setResizeMode(QListView::Adjust);
    modelList_->setItemDelegate(new DriverRowDelegate(modelList_));
    connect(modelList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const auto selected = modelList_->selectionModel()->selectedRows();
        if (selected.isEmpty()) return; // a filtered-out choice stays chosen
        model_->setSelectedModel(selected.constFirst().data(DriverListModel::keyRole).toString());
    });
    overlay->addWidget(modelList_, 0, 0);
    modelsSpinner_ = new Spinner(24, listArea);
    modelsSpinner_->setObjectName(QStringLiteral("addPrinter.modelsSpinner"));
    overlay->addWidget(modelsSpinner_, 0, 0, Qt::AlignCenter);
    modelsFailure_ = new UnavailableView(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can’t List Drivers"), QString(), listArea);
    modelsFailure_->setObjectName(QStringLiteral("addPrinter.modelsError"));
    overlay->addWidget(modelsFailure_, 0, 0);
    listRows->addRow(listArea);
    return listPane_;
}

// The chosen PPD file and the button that chooses it, and under them in red
// why the file cannot be used.
QWidget* AddPrinterSheet::buildPPDFileRow(QWidget* driverBox)
{
    filePane_ = new QWidget(driverBox);
    auto* lines = new QVBoxLayout(filePane_);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    lines->addLayout(fileRow);
    ppdFileError_ = new SelectableText(QString(), filePane_);
    ppdFileError_->setObjectName(QStringLiteral("addPrinter.ppdFileError"));
    Colours::paint(ppdFileError_, Colours::Tone::failure);
    ppdFileError_->hide();
    lines->addWidget(ppdFileError_);
    ppdFileLabel_ = new MiddleElidedLabel(filePane_);
    ppdFileLabel_->setObjectName(QStringLiteral("addPrinter.ppdFile"));
    choosePPD_ = new QPushButton(QStringLiteral("Choose PPD File…"), filePane_);
    choosePPD_->setObjectName(QStringLiteral("addPrinter.choosePPD"));
    choosePPD_->setAutoDefault(false);
    connect(choosePPD_, &QPushButton::clicked, this, [this] { model_->choosePPDFile(); });
    fileRow->addWidget(ppdFileLabel_, 1);
    fileRow->addWidget(choosePPD_);
    return filePane_;
}

// Description, location, sharing.
QWidget* AddPrinterSheet::buildDetailsSection(QWidget* form)
{
    auto* details = new QGroupBox(form);
    auto* detailRows = new QFormLayout(details);
    detailRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    descriptionField_ = addTextRow(detailRows, QStringLiteral("Description"), QStringLiteral("description"),
        &descriptionError_, &AddPrinterModel::setDescriptionText);
    locationField_ = addTextRow(detailRows, QStringLiteral("Location"), QStringLiteral("location"), &locationError_,
        &AddPrinterModel::setLocation);
    for (auto* field : { descriptionField_, locationField_ })
        field->setPlaceholderText(QStringLiteral("Optional"));
    sharedToggle_ = new QCheckBox(QStringLiteral("Share this printer on the network"), details);
    sharedToggle_->setObjectName(QStringLiteral("addPrinter.shared"));
    connect(sharedToggle_, &QCheckBox::toggled, this, [this](bool on) { model_->setShared(on); });
    detailRows->addRow(sharedToggle_);
    return details;
}

// Command preview and the submission's failure.
QWidget* AddPrinterSheet::buildCommandSection(QWidget* form)
{
    auto* commandBox = new QGroupBox(QStringLiteral("Command"), form);
    auto* commandRows = new QVBoxLayout(commandBox);
    commandLabel_ = new SelectableText(QString(), commandBox);
    commandLabel_->setObjectName(QStringLiteral("addPrinter.command"));
    commandLabel_->setFont(monospaced(-1));
    commandLabel_->setBreaksBetweenWordsOnly(true);
    commandRows->addWidget(commandLabel_);
    errorRow_ = new QWidget(commandBox);
    auto* errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(0, 0, 0, 0);
    auto* errorIcon = new QLabel(errorRow_);
    Symbols::apply(errorIcon, QStringLiteral("xmark.circle.fill"));
    errorIcon->setAlignment(Qt::AlignTop);
    errorLabel_ = new SelectableText(QString(), errorRow_);
    errorLabel_->setObjectName(QStringLiteral("addPrinter.error"));
    Colours::paint(errorLabel_, Colours::Tone::failure);
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLine->addWidget(errorLabel_, 1);
    commandRows->addWidget(errorRow_);
    return commandBox;
}

// The button bar: the spinner of a running submission, Cancel, and Add
// Printer (Save when modifying).
QLayout* AddPrinterSheet::buildButtons()
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 8, 20, 20);
    spinner_ = new Spinner(16, this);
    spinner_->setObjectName(QStringLiteral("addPrinter.spinner"));
    bar->addWidget(spinner_);
    settingUpDriver_ = new QLabel(QStringLiteral("cupsd is setting up the driver…"), this);
    settingUpDriver_->setObjectName(QStringLiteral("addPrinter.settingUpDriver"));
    bar->addWidget(settingUpDriver_);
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
    return bar;
}

// The driver list: its search prompt, its spinner or failure, and its rows
// once the drivers or the search changed.
void AddPrinterSheet::renderModels()
{
    const auto& m = *model_;
    // While the drivers load there are none to count yet.
    searchField_->setPlaceholderText(m.models().empty() && m.isLoadingModels()
            ? QStringLiteral("Loading drivers…")
            : QStringLiteral("Search %1 drivers").arg(static_cast<qint64>(m.models().size())));
    // A failure covers the list only while nothing is loaded: a later load
    // that succeeds shows its drivers.
    const bool failed = m.modelsError() && m.models().empty() && !m.isLoadingModels();
    modelsFailure_->setVisible(failed);
    if (m.modelsError()) {
        modelsFailure_->setContent(
            QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can’t List Drivers"), *m.modelsError());
    }
    modelsSpinner_->setVisible(!failed && m.models().empty());
    if (!listStale_) return;
    listStale_ = false;
    {
        const QSignalBlocker blocker(modelList_->selectionModel());
        listModel_->show(m.catalogue(), m.filteredPlaces());
    }
    renderSelection();
}

// The chosen driver's row selected, and no other.
void AddPrinterSheet::renderSelection()
{
    QItemSelectionModel* selection = modelList_->selectionModel();
    const QSignalBlocker blocker(selection);
    const auto& selected = model_->selectedModel();
    const auto row = selected ? listModel_->rowOf(*selected) : std::nullopt;
    if (!row) {
        selection->clearSelection();
    } else if (const QModelIndex index = listModel_->index(*row); !selection->isSelected(index)) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    modelList_->viewport()->update();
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
    title_->setText(
        m.isModifying() ? QStringLiteral("Modify ") + Texts::shown(m.name()) : QStringLiteral("Add Printer"));
    // The form is locked while a submission runs: every step of it uses the
    // values it started with.
    for (auto* section : lockedWhileRunning_)
        section->setEnabled(!m.isRunning());
    renderFields();
    renderDriver();
    renderOutcome();
    fitHeight();

    const bool listVisible = m.driver() == AddPrinterModel::Driver::list;
    if (listVisible && !listShown_) {
        listShown_ = true;
        showDriverList();
    }
    listShown_ = listVisible;
}

// The typed values and the share toggle as the model holds them, each field's
// error under its label.
void AddPrinterSheet::renderFields()
{
    const auto& m = *model_;
    const auto showError = [](SelectableText* label, const std::optional<QString>& error) {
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
}

// The chosen segment and what it shows: a note, the driver list or the PPD
// file row.
void AddPrinterSheet::renderDriver()
{
    const auto& m = *model_;
    const auto driver = m.driver();
    if (auto* segment = driverGroup_->button(static_cast<int>(driver)); segment && !segment->isChecked()) {
        segment->setChecked(true);
    }
    keepNote_->setVisible(driver == AddPrinterModel::Driver::keep);
    everywhereNote_->setVisible(driver == AddPrinterModel::Driver::everywhere);
    listPane_->setVisible(driver == AddPrinterModel::Driver::list);
    filePane_->setVisible(driver == AddPrinterModel::Driver::file);

    if (const auto& file = m.ppdFile()) {
        ppdFileLabel_->setFont(monospaced());
        ppdFileLabel_->setFullText(*file);
    } else {
        ppdFileLabel_->setFont(QApplication::font());
        ppdFileLabel_->setFullText(QStringLiteral("No file chosen"));
    }
    const auto fileError = m.ppdFileError();
    ppdFileError_->setVisible(fileError.has_value());
    ppdFileError_->setText(fileError.value_or(QString()));
}

// The command, the last submission's failure, the spinner of a running one
// and whether it may be submitted.
void AddPrinterSheet::renderOutcome()
{
    const auto& m = *model_;
    commandLabel_->setText(m.command());
    const bool newError = m.errorText() && errorRow_->isHidden();
    errorRow_->setVisible(m.errorText().has_value());
    errorLabel_->setText(m.errorText().value_or(QString()));
    spinner_->setVisible(m.isRunning());
    settingUpDriver_->setVisible(m.isRunning() && m.isSettingUpDriver());
    submitButton_->setEnabled(m.canSubmit());
    // A new failure is scrolled into view, below the command it concerns,
    // once the form has made room for it.
    if (newError) {
        QTimer::singleShot(0, this, [this] {
            if (errorRow_->isVisible()) body_->ensureWidgetVisible(errorRow_, 0, 0);
        });
    }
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
    using Field = AddPrinterModel::Field;
    const std::pair<Field, QWidget*> fields[] = {
        { Field::name, nameField_ },
        { Field::deviceURI, deviceField_ },
        { Field::driver, driverControl() },
        { Field::description, descriptionField_ },
        { Field::location, locationField_ },
        { Field::shared, sharedToggle_ },
    };
    const auto found
        = std::find_if(std::begin(fields), std::end(fields), [&](const auto& entry) { return entry.first == *field; });
    QWidget* target = found == std::end(fields) ? nullptr : found->second;
    if (!target || !target->isEnabled()) return;
    target->setFocus(Qt::OtherFocusReason);
    body_->ensureWidgetVisible(target);
}

QWidget* AddPrinterSheet::driverControl() const
{
    switch (model_->driver()) {
    case AddPrinterModel::Driver::list:
        return modelList_;
    case AddPrinterModel::Driver::file:
        return choosePPD_;
    case AddPrinterModel::Driver::keep:
    case AddPrinterModel::Driver::everywhere:
        break;
    }
    return driverGroup_->checkedButton();
}

void AddPrinterSheet::submitPressed()
{
    if (!model_->canSubmit()) return;
    submitAndClose(model_, onFinished_, QPointer<AddPrinterSheet>(this));
}
