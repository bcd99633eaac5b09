// The Options tab of the detail pane: an action bar with the change count,
// Revert and Apply…, a form of the queue's option rows with a status
// indicator per row, manual keyword=value pairs, the apply confirmation sheet
// and the failure alert. Every widget redraws from the queue's OptionsModel;
// every action is one call into it.
#pragma once

#include "TarnelApp/OptionsModel.h"
#include "TarnelApp/Spinner.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SheetBody;
class WrappingText;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

// Whether a row or a manual pair is unchanged, changed, being applied,
// applied and verified, or not applied. Always 16 × 16, so rows stay aligned.
class StatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StatusIndicator(QWidget* parent = nullptr);

    void setStatus(const std::optional<OptionsModel::RowStatus>& status, bool pending);
    const std::optional<OptionsModel::RowStatus>& status() const { return status_; }
    bool pending() const { return pending_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<OptionsModel::RowStatus> status_;
    bool pending_ = false;
    Spinner* spinner_;
};

// One option of the form: label, key (with the field's hint), a detail line,
// the control ("option.<key>") and the status indicator.
class OptionRowView : public QWidget {
    Q_OBJECT
public:
    OptionRowView(OptionsModel* model, DudiVed::OptionRow row, QWidget* parent = nullptr);

    const DudiVed::OptionRow& row() const { return row_; }
    QWidget* control() const { return control_; }
    QWidget* valueColumn() const { return valueColumn_; }
    StatusIndicator* indicator() const { return indicator_; }
    QLabel* detailLabel() const { return detail_; }
    QLabel* keyLabel() const { return key_; }

    // Redraws the row from the model.
    void refresh();

private:
    void refreshPicker(const std::optional<QString>& value);

    OptionsModel* model_;
    DudiVed::OptionRow row_;
    QLabel* title_;
    QLabel* key_;
    QLabel* detail_;
    QWidget* valueColumn_;
    QWidget* control_ = nullptr;
    StatusIndicator* indicator_;
    // The picker's entries as shown: (title, tag).
    std::vector<std::pair<QString, QString>> entries_;
};

// The confirmation before an apply: what changes on which queue, the secret
// warning, a Setting / Current / New grid and the exact lpadmin command.
class ApplyOptionsSheet : public QDialog {
    Q_OBJECT
public:
    ApplyOptionsSheet(std::shared_ptr<OptionsModel> model, std::function<void()> apply, QWidget* parent = nullptr);

    // "Apply 3 Changes to Office?"
    static QString title(int changeCount, const QString& queue);

    QString titleText() const;
    QString commandText() const;

    static constexpr int sheetWidth = 560;
    // The warning shown, or nothing.
    std::optional<QString> warningText() const;
    // The grid's lines below the header: (setting, current, new).
    std::vector<OptionsModel::ChangeSummary> shownSummaries() const { return shown_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void fitHeight();

    std::shared_ptr<OptionsModel> model_;
    std::function<void()> apply_;
    WrappingText* title_;
    QWidget* warning_;
    QLabel* warningText_;
    QVBoxLayout* grid_;
    WrappingText* command_;
    SheetBody* body_;
    std::vector<OptionsModel::ChangeSummary> shown_;
};

class OptionsView : public QWidget {
    Q_OBJECT
public:
    explicit OptionsView(std::shared_ptr<OptionsModel> model, QWidget* parent = nullptr);
    ~OptionsView() override;

    const std::shared_ptr<OptionsModel>& model() const { return model_; }
    // "3 unsaved changes"
    static QString changeCountText(int count);

    // The open apply sheet and failure alert, if any.
    ApplyOptionsSheet* applySheet() const { return applySheet_; }
    QMessageBox* failureAlert() const { return alert_; }
    // The option rows shown, in form order.
    std::vector<OptionRowView*> rows() const { return rows_; }

    // Opens the apply confirmation (the "Apply…" button).
    void openApplySheet();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuildSections();
    void rebuildPairs();
    void refreshEntry();
    void showFailure();
    void confirmApply();

    std::shared_ptr<OptionsModel> model_;
    QLabel* changeCount_;
    Spinner* applying_;
    QPushButton* revert_;
    QPushButton* apply_;
    QStackedWidget* content_;
    QWidget* unavailable_;
    QLabel* unavailableText_;
    QWidget* loading_;
    QScrollArea* form_;
    QVBoxLayout* sectionsLayout_;
    std::vector<QWidget*> sectionWidgets_;
    std::vector<OptionRowView*> rows_;
    QVBoxLayout* pairsLayout_;
    // The Remove buttons of the manual pairs shown.
    std::vector<QToolButton*> removeButtons_;
    QLineEdit* customEntry_;
    QLabel* customEntryHint_;
    QPushButton* customAdd_;
    QPointer<ApplyOptionsSheet> applySheet_;
    QPointer<QMessageBox> alert_;
};
