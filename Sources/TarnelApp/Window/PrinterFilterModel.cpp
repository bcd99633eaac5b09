/*
 * Filters the queue list by a search text: setSearch stores the text and reruns the filter, and
 * each source row is kept when matches finds the text in one of its fields.
 */
#include "TarnelApp/Window/PrinterFilterModel.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Window/PrinterListModel.h"

void PrinterFilterModel::setSearch(const QString& text)
{
    // An unchanged text skips refiltering the whole list.
    if (text == search_) return;
    search_ = text;
    invalidateFilter();
}

bool PrinterFilterModel::matches(const PrinterSummary& printer, const QString& search)
{
    if (search.isEmpty()) return true;
    const auto has
        = [&](const std::optional<QString>& field) { return field && field->contains(search, Qt::CaseInsensitive); };
    // The name as the list shows it: what the user reads is what finds it.
    return Texts::shown(printer.name).contains(search, Qt::CaseInsensitive) || has(printer.location)
        || has(printer.info) || has(printer.deviceURI);
}

bool PrinterFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* rows = qobject_cast<const PrinterListModel*>(sourceModel());
    return rows && matches(rows->printer(sourceRow), search_);
}
