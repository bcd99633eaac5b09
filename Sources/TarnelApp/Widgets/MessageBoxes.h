// Texts of a QMessageBox shown as written, and a box wide enough for a
// sentence or two per line whose long words wrap.
#pragma once

#include "TarnelApp/Core/FailureAlert.h"

#include <QMessageBox>
#include <QString>

#include <functional>

namespace MessageBoxes {

// Sets the box's text, shown as written.
void setText(QMessageBox* box, const QString& text);

// Sets the box's informative text, shown as written (never as markup).
void setMessage(QMessageBox* box, const QString& message);

// Gives the box room for a sentence or two per line, and lets its text and
// informative text wrap, inside a word only when that word alone is too long
// for a line; the texts stay as written, also when copied. Called once the
// box has its texts and buttons.
void widen(QMessageBox* box);

// Opens the alert of a failure over `parent`: a warning titled with the
// failure's title, its message as written, one OK button. The box deletes
// itself when closed and then calls `finished`.
QMessageBox* openFailure(
    QWidget* parent, const FailureAlert& failure, const QString& objectName, std::function<void()> finished);

} // namespace MessageBoxes
