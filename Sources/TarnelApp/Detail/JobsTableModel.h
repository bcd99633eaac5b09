// The rows of the jobs table: a detail model's jobs in its sort order, one
// column per JobColumn, read from the model's listing with the texts made
// with it. Clicking a column header puts that column first in
// the detail model's sort order.
#pragma once

#include "TarnelApp/Detail/PrinterDetailModel.h"

#include <QAbstractTableModel>

#include <memory>

class JobsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The role that gives a row's job id.
    static constexpr int jobIDRole = Qt::UserRole + 1;

    explicit JobsTableModel(std::shared_ptr<PrinterDetailModel> model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

    // The job shown in a row.
    const DudiVed::JobSummary& job(int row) const { return rows().job(row); }
    // The row of a job id, or -1.
    int row(int jobID) const { return rows().row(jobID); }
    // The texts among which a column's widest cell is, so that a column can
    // be kept wide enough for them without measuring every row: the longest
    // numbers of ID and Pages, every size, and the name of every job state.
    // Empty for the columns whose texts are elided when they do not fit.
    QStringList widestTexts(JobColumn column) const;

private:
    // The detail model's rows, shown as they are: never copied.
    const JobListing& rows() const { return model_->listing(); }
    void reload();

    std::shared_ptr<PrinterDetailModel> model_;
};
