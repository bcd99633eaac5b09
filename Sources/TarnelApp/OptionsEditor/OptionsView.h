// The Options tab of the detail pane: an action bar with the change count,
// Revert and Apply…, a form of the queue's option rows with a status
// indicator per row, manual keyword=value pairs, the apply confirmation sheet
// and the failure alert. Every widget redraws from the queue's OptionsModel;
// every action is one call into it.
#pragma once

#include "TarnelApp/OptionsEditor/ApplyOptionsSheet.h"
#include "TarnelApp/OptionsEditor/OptionRowView.h"
#include "TarnelApp/OptionsEditor/OptionsForm.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/Widgets/Spinner.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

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
    // The option rows made, in form order: those on screen and near it.
    std::vector<OptionRowView*> rows() const { return sections_->rows(); }
    // The first row with the key, made and scrolled into view; null when
    // no row has it.
    OptionRowView* revealRow(const std::string& key);
    // True while rows on screen are still to be made.
    bool isMakingRows() const { return sections_->isFilling(); }

    // Opens the apply confirmation (the "Apply…" button).
    void openApplySheet();

    // Puts `widget` above the bar, scrolled with the form (the pane's
    // header), at its full height; takeLeading gives it back, without a
    // parent.
    void setLeading(QWidget* widget);
    QWidget* takeLeading();
    QWidget* leading() const { return leadingWidget_; }
    // The one scroll area of the view.
    QScrollArea* scrollArea() const { return scroll_; }

    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The action bar, and the pages the content shows one at a time (the
    // load's failure, the form with its "Advanced" section, the spinner),
    // each returned for the view to lay out.
    QWidget* buildActionBar();
    QWidget* buildUnavailable();
    QWidget* buildForm();
    QWidget* buildAdvancedSection(QWidget* formContent);
    QWidget* buildLoading();
    void refresh();
    void rebuildPairs();
    // Tab goes through the form from top to bottom: the option rows, the
    // manual pairs, then the manual entry row.
    void orderTabs();
    void refreshEntry();
    void showFailure();
    void confirmApply();
    // Keeps the bar's place in the scrolled column, and the room the form
    // leaves above a row it scrolls into view, at the bar's height.
    void followBarHeight();
    // Lays the bar over the scroll area: at its place, or at the top once
    // its place has scrolled away.
    void placeBar();
    // The manual entry's field beside its labels, or under them when the
    // row is narrow.
    void fitEntryRow();

    std::shared_ptr<OptionsModel> model_;
    QLabel* changeCount_;
    Spinner* applying_;
    QPushButton* revert_;
    QPushButton* apply_;
    QStackedWidget* content_;
    QWidget* unavailable_;
    QLabel* unavailableText_;
    QWidget* loading_;
    QScrollArea* scroll_;
    QVBoxLayout* leading_;
    QWidget* leadingWidget_ = nullptr;
    QWidget* barPlace_;
    QWidget* bar_;
    QWidget* form_;
    OptionsForm* sections_;
    QVBoxLayout* pairsLayout_;
    // The Remove buttons of the manual pairs shown.
    std::vector<QToolButton*> removeButtons_;
    QWidget* entryRow_;
    QBoxLayout* entryLayout_;
    // The entry row's labels, and its field with its button.
    QLayout* entryLabels_;
    QLayout* entryControls_;
    QLineEdit* customEntry_;
    QLabel* customEntryHint_;
    QPushButton* customAdd_;
    QPointer<ApplyOptionsSheet> applySheet_;
    QPointer<QMessageBox> alert_;
};
