// The sheet that confirms applying option changes to a queue.
#pragma once

#include "TarnelApp/OptionsEditor/OptionsModel.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLayout;
class SheetBody;
class SelectableText;
class QVBoxLayout;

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
    // The parts, top to bottom.
    QLayout* heading();
    QWidget* body();
    QWidget* warning(QWidget* body);
    QLayout* command(QWidget* body);
    QLayout* buttons();

    void refresh();
    // The Setting / Current / New lines of the model's changes.
    void fillGrid();
    void fitHeight();

    std::shared_ptr<OptionsModel> model_;
    std::function<void()> apply_;
    SelectableText* title_;
    QWidget* warning_;
    QLabel* warningText_;
    QVBoxLayout* grid_;
    SelectableText* command_;
    SheetBody* body_;
    std::vector<OptionsModel::ChangeSummary> shown_;
};
