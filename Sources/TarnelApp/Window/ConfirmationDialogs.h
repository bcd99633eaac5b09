// The window's confirmation dialogs: leaving unapplied option edits,
// cancelling every job of a queue and deleting a queue. Each is a QMessageBox
// that the caller opens with open(); the destructive button carries the
// destructive role, the keep button is the escape and default button, and
// `confirmed` runs only when the destructive button was pressed.
#pragma once

#include "TarnelApp/Core/PrinterSummary.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

namespace ConfirmationDialogs {

QString discardTitle(const std::optional<QString>& leaving);
QString discardMessage(int changeCount);

QString cancelAllTitle(const QString& queue);
QString cancelAllButton(qint64 jobCount);
QString cancelAllMessage(const QString& queue);

QString deleteTitle(const QString& queue);
QString deleteButton(const QString& queue);
QString deleteMessage(const QString& queue, qint64 jobCount);

// A confirmation with one destructive and one keep button. The box deletes
// itself when closed; `closed` runs after every way of closing it, after
// `confirmed` when that ran.
QMessageBox* make(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
    const QString& destructive, const QString& keep, std::function<void()> confirmed,
    std::function<void()> closed = {});

} // namespace ConfirmationDialogs
