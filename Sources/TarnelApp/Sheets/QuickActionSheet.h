// The window-modal sheet that reviews and applies one quick action, over a
// QuickActionModel.
#pragma once

#include "TarnelApp/Sheets/QuickActionModel.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QShowEvent;
class QFormLayout;
class QWidget;
class ResultIcon;
class SheetBody;
class Spinner;
class SelectableText;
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
    // A symbol beside a wrapping text: the lpoptions note, the warning that
    // the action cannot run, the run's failure.
    struct SymbolRow {
        QWidget* row = nullptr;
        SelectableText* label = nullptr;

        static SymbolRow make(const QString& symbol, QWidget* parent);
    };

    void build();
    // The parts of the sheet, top to bottom, each returned for the sheet to
    // lay out.
    QLayout* buildHeader();
    QWidget* buildCodeForm();
    QWidget* buildDefaultPane();
    QWidget* buildCommandBlock();
    QLayout* buildButtons();
    // Shows the model; the parts of the sheet in their order.
    void render();
    void renderHeader(const DudiVed::DriverContext& context);
    void renderCodeForm(const DudiVed::DriverContext& context);
    void renderSecondValue(const DudiVed::DriverContext& context, const QString& label);
    void renderMiddle(bool loading);
    void renderDefaultGrid();
    void renderChangeGrid(const QuickActionModel::Plan& plan);
    QWidget* buildChangeGrid(const QStringList& keys);
    void renderChangeRow(const DudiVed::OptionChange& change);
    std::optional<QString> hiddenCurrentCode() const;
    void renderButtons(const DudiVed::DriverContext& context);
    void fitHeight();
    void startRun(bool clearing);

    std::shared_ptr<QuickActionModel> model_;
    bool loadStarted_ = false;
    QLabel* titleIcon_ = nullptr;
    QLabel* title_ = nullptr;
    SelectableText* queueLine_ = nullptr;
    SelectableText* driverLine_ = nullptr;
    Spinner* loadingSpinner_ = nullptr;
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
    SymbolRow userDefaultNote_;
    SymbolRow unread_;
    SymbolRow unavailable_;
    QWidget* changePane_ = nullptr;
    QVBoxLayout* changePaneLayout_ = nullptr;
    // The grid of the planned changes, rebuilt when the planned keys change.
    QWidget* changeGrid_ = nullptr;
    QStringList shownKeys_;
    bool shownGrid_ = false;
    QWidget* commandBlock_ = nullptr;
    SelectableText* command_ = nullptr;
    SymbolRow result_;
    SheetBody* body_ = nullptr;
    QPushButton* clearCode_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};
