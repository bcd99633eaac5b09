// Adding a print queue or modifying one: the form's model (what the user
// typed and chose, the QueueSpec derived from them and the live lpadmin
// command, the driver list from lpinfo, the verified submission).
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Queues/QueueAdmin.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Sheets/DriverCatalogue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The state behind one add/modify sheet, on the GUI thread. Made with
// create(): work it starts (a submission) keeps it alive until it ends, so a
// sheet closed mid-run still reports, notes the change and refreshes.
class AddPrinterModel : public QObject, public std::enable_shared_from_this<AddPrinterModel> {
    Q_OBJECT
public:
    enum class Driver { keep, everywhere, list, file };
    // A part of the form the user can correct.
    enum class Field { name, deviceURI, driver, description, location, shared };

    // One installed driver as "lpinfo -m" lists it.
    using Model = DriverCatalogue::Entry;

    // The modified queue's values when the sheet opened, as the form shows
    // them: the password of every URI in them masked.
    struct PrinterOriginal {
        QString name;
        QString deviceURI;
        QString description;
        QString location;
        bool shared = false;
        // The texts as cupsd has them, passwords included: what a field the
        // user edits still sends of them (SecretMasking::unmaskedText).
        QString storedDeviceURI;
        QString storedDescription;
        QString storedLocation;
        bool operator==(const PrinterOriginal&) const = default;
    };

    // Asks the user for a file: gets the panel's title and start folder, and
    // hands `chosen` the chosen path, or nothing when cancelled, once the
    // user has answered (possibly before it returns).
    using FileChosen = std::function<void(const std::optional<QString>& path)>;
    using FileChooser = std::function<void(const QString& title, const QString& startFolder, FileChosen chosen)>;

    // All cases in order, their raw values and the sheet's labels.
    static const std::array<Driver, 4>& allDrivers();
    static QString rawValue(Driver driver);
    static QString label(Driver driver);
    // The platform's open panel (QFileDialog), files only, single selection,
    // opened window-modal over the active window without waiting for it.
    static void openPanel(const QString& title, const QString& startFolder, FileChosen chosen);

    // Add mode without a group; modify mode for the queue the printer
    // attribute group describes.
    static std::shared_ptr<AddPrinterModel> create(
        PrinterStore& store, const std::optional<DudiVed::IPPGroup>& modifying = std::nullopt);
    ~AddPrinterModel() override;

    const QUuid& id() const { return id_; }
    const std::optional<PrinterOriginal>& original() const { return original_; }
    bool isModifying() const { return original_.has_value(); }

    const QString& name() const { return name_; }
    const QString& deviceURI() const { return deviceURI_; }
    Driver driver() const { return driver_; }
    const QString& modelSearch() const { return modelSearch_; }
    const std::optional<QString>& selectedModel() const { return selectedModel_; }
    const std::optional<QString>& ppdFile() const { return ppdFile_; }
    const QString& descriptionText() const { return descriptionText_; }
    const QString& location() const { return location_; }
    bool shared() const { return shared_; }
    // The installed drivers, sorted by name; empty until a load lists some.
    const std::vector<Model>& models() const;
    // The same with what a search compares; null until a load lists some.
    const std::shared_ptr<const DriverCatalogue>& catalogue() const { return catalogue_; }
    // True while a load of the driver list runs.
    bool isLoadingModels() const { return loadingModels_; }
    const std::optional<QString>& modelsError() const { return modelsError_; }
    bool isRunning() const { return isRunning_; }
    // True while a submission waits for cupsd to set up an IPP Everywhere
    // driver (it makes the PPD from the printer's answer after lpadmin).
    bool isSettingUpDriver() const { return isSettingUpDriver_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::vector<DudiVed::SettingCheck>& checks() const { return checks_; }

    void setName(const QString& value);
    void setDeviceURI(const QString& value);
    void setDriver(Driver value);
    void setModelSearch(const QString& value);
    void setSelectedModel(const std::optional<QString>& value);
    void setPPDFile(const std::optional<QString>& value);
    void setDescriptionText(const QString& value);
    void setLocation(const QString& value);
    void setShared(bool value);

    // The driver choices to offer, in order.
    std::vector<Driver> drivers() const;
    // The places in models() of the driver list narrowed by the search
    // text's blank-separated terms.
    std::vector<std::size_t> filteredPlaces() const;
    // Why the new queue name cannot be used; nothing when it can.
    std::optional<QString> nameError() const;
    // Why the device URI, description or location cannot be sent as typed
    // ("Can’t contain line breaks"); nothing when it can or is not sent.
    std::optional<QString> deviceURIError() const;
    std::optional<QString> descriptionError() const;
    std::optional<QString> locationError() const;
    // Why the chosen PPD file cannot be used ("Not a regular file but a named
    // pipe (FIFO)"), once a check of the file has found it; nothing when it
    // can, before the check, or while another driver is chosen.
    std::optional<QString> ppdFileError() const;
    // The part of the form to correct: the first with an error of its own,
    // else the one the last submission's failure names; nothing when none.
    std::optional<Field> faultyField() const;
    // What an lpadmin run would change.
    DudiVed::QueueSpec spec() const;
    bool canSubmit() const;
    // The lpadmin command a submission started now would run (a device URI's
    // password masked).
    QString command() const;

    // Fills the driver list from lpinfo -m once; reloads after a failure or
    // an empty result. While a load runs, another call leaves it to that one.
    QCoro::Task<> loadModels();
    // Lets the user pick a PPD file through the file chooser, and checks the
    // file picked (ppdFileError).
    void choosePPDFile();
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // How long a submission waits at most for cupsd to set up an IPP
    // Everywhere driver (QueueAdmin::DriverWait's limit by default).
    void setDriverWaitLimit(std::chrono::milliseconds limit) { driverWaitLimit_ = limit; }
    // Runs the add or modify, verifies it, reports it on the store's status
    // line, notes the change and refreshes. True on full success.
    QCoro::Task<bool> submit();

signals:
    void nameChanged();
    void deviceURIChanged();
    void driverChanged();
    void modelSearchChanged();
    void selectedModelChanged();
    void ppdFileChanged();
    void descriptionTextChanged();
    void locationChanged();
    void sharedChanged();
    void modelsChanged();
    void modelsErrorChanged();
    void isLoadingModelsChanged();
    void isRunningChanged();
    void isSettingUpDriverChanged();
    void errorTextChanged();
    void checksChanged();
    void ppdFileErrorChanged();

private:
    struct Submission;
    // What stopped a submission: the text shown and its kind, which names
    // the field to correct.
    struct Failure {
        QString text;
        DudiVed::ErrorKind kind = DudiVed::ErrorKind::failed;
    };
    // What a worker step threw, as a Failure.
    template <typename T> static Failure failureOf(const Workers::Result<T>& result);

    AddPrinterModel(PrinterStore& store, const std::optional<DudiVed::IPPGroup>& modifying);
    // The steps of submit(), in their order. start() clears the last outcome
    // and takes the form; a road returns what failed, nothing when it got as
    // far as the read-back (whose checks it keeps); reportOutcome() turns
    // failed checks into the error text and reports the status line.
    Submission start();
    QCoro::Task<std::optional<Failure>> modifyQueue(Submission run);
    QCoro::Task<std::optional<Failure>> addQueue(Submission run);
    bool reportOutcome(const Submission& run);
    void report(const QString& line);
    void setErrorText(const std::optional<QString>& value);
    void setChecks(std::vector<DudiVed::SettingCheck> value);
    // The wait of a confirm step: it sets isSettingUpDriver, from the worker
    // thread the step runs on, when the wait begins.
    DudiVed::QueueAdmin::DriverWait driverWait();
    void setSettingUpDriver(bool value);
    void setLoadingModels(bool value);
    QString trimmedURI() const;
    // What a field's text sends: in modify mode with every password of the
    // `stored` text that it still shows masked put back.
    std::string sent(const QString& typed, QString PrinterOriginal::*stored) const;
    // Looks at the file off the GUI thread: a FIFO, a device or a directory
    // is no PPD file, and lpadmin would wait for ever on the first two.
    QCoro::Task<> checkPPDFile(QString path);

    const QUuid id_;
    std::optional<PrinterOriginal> original_;
    // The modified queue as the sheet opened on it: a queue of that name
    // added since is refused.
    std::optional<DudiVed::QueueSnapshot::Opened> opened_;
    QString name_;
    QString deviceURI_;
    Driver driver_ = Driver::everywhere;
    QString modelSearch_;
    std::optional<QString> selectedModel_;
    std::optional<QString> ppdFile_;
    // The last PPD file checked, and why it cannot be used.
    std::optional<std::pair<QString, QString>> ppdFileProblem_;
    QString descriptionText_;
    QString location_;
    bool shared_ = false;
    std::shared_ptr<const DriverCatalogue> catalogue_;
    bool loadingModels_ = false;
    std::optional<QString> modelsError_;
    bool isRunning_ = false;
    bool isSettingUpDriver_ = false;
    std::optional<QString> errorText_;
    // The kind of the failure errorText_ tells.
    DudiVed::ErrorKind errorKind_ = DudiVed::ErrorKind::failed;
    std::vector<DudiVed::SettingCheck> checks_;
    QPointer<PrinterStore> store_;
    // The store's client, kept so that a run outlives a dropped store.
    std::shared_ptr<DudiVed::CupsClient> client_;
    FileChooser fileChooser_;
    std::chrono::milliseconds driverWaitLimit_ = DudiVed::QueueAdmin::DriverWait().limit;
};
