// The window-modal sheet that adds a print queue or modifies one, over an
// AddPrinterModel.
#pragma once

#include "TarnelApp/Sheets/AddPrinterModel.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class DriverListModel;
class QPushButton;
class QCheckBox;
class QFormLayout;
class MiddleElidedLabel;
class QWidget;
class SheetBody;
class Spinner;
class UnavailableView;
class SelectableText;

// The window-modal sheet over one AddPrinterModel. Open it with open(); it
// deletes itself when closed. Everything it shows comes from the model.
class AddPrinterSheet : public QDialog {
    Q_OBJECT
public:
    // `onFinished` gets the queue name once a submission succeeded, just before
    // the sheet closes (also when the sheet was closed while it ran).
    AddPrinterSheet(std::shared_ptr<AddPrinterModel> model, std::function<void(const QString&)> onFinished,
        QWidget* parent = nullptr);
    ~AddPrinterSheet() override;

    // Puts the focus on the model's faulty field, after a failed submission.
    void focusFault();

    const std::shared_ptr<AddPrinterModel>& model() const { return model_; }

    static constexpr int width = 600;
    static constexpr int listHeight = 760;
    static constexpr int regularHeight = 600;

protected:
    bool event(QEvent* event) override;

private:
    void build();
    // A text field bound to a model setter, added to the rows under its title
    // and its error.
    QLineEdit* addTextRow(QFormLayout* rows, const QString& title, const QString& name, SelectableText** error,
        void (AddPrinterModel::*set)(const QString&));
    // The form's sections, top to bottom, each returned for the form to lay
    // out, and the button bar under the form.
    QWidget* buildIdentitySection(QWidget* form);
    QWidget* buildDriverSection(QWidget* form);
    QWidget* buildDriverList(QWidget* driverBox);
    QWidget* buildPPDFileRow(QWidget* driverBox);
    QWidget* buildDetailsSection(QWidget* form);
    QWidget* buildCommandSection(QWidget* form);
    QLayout* buildButtons();
    // Shows the model; the parts of the sheet in their order.
    void render();
    void renderFields();
    void renderDriver();
    void renderModels();
    void renderSelection();
    void renderOutcome();
    void fitHeight();
    // The control of the chosen driver: the list, the PPD file button or the
    // segment.
    QWidget* driverControl() const;
    void showDriverList();
    void submitPressed();

    std::shared_ptr<AddPrinterModel> model_;
    std::function<void(const QString&)> onFinished_;
    SelectableText* title_ = nullptr;
    SelectableText* nameError_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* deviceField_ = nullptr;
    SelectableText* deviceError_ = nullptr;
    SelectableText* descriptionError_ = nullptr;
    SelectableText* locationError_ = nullptr;
    QPushButton* choosePPD_ = nullptr;
    QButtonGroup* driverGroup_ = nullptr;
    QLabel* keepNote_ = nullptr;
    QLabel* everywhereNote_ = nullptr;
    QWidget* listPane_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QListView* modelList_ = nullptr;
    DriverListModel* listModel_ = nullptr;
    Spinner* modelsSpinner_ = nullptr;
    UnavailableView* modelsFailure_ = nullptr;
    QWidget* filePane_ = nullptr;
    MiddleElidedLabel* ppdFileLabel_ = nullptr;
    SelectableText* ppdFileError_ = nullptr;
    QLineEdit* descriptionField_ = nullptr;
    QLineEdit* locationField_ = nullptr;
    QCheckBox* sharedToggle_ = nullptr;
    SelectableText* commandLabel_ = nullptr;
    QWidget* errorRow_ = nullptr;
    SelectableText* errorLabel_ = nullptr;
    SheetBody* body_ = nullptr;
    // The sections a running submission locks.
    std::vector<QWidget*> lockedWhileRunning_;
    Spinner* spinner_ = nullptr;
    QLabel* settingUpDriver_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* submitButton_ = nullptr;
    // The list's rows are stale once the drivers or the search changed.
    bool listStale_ = true;
    bool listShown_ = false;
};
