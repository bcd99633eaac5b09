// Small text helpers shared by the views and models.
#pragma once

#include <QCollator>
#include <QString>

#include <string>

class QElapsedTimer;

namespace Texts {

// A library text (UTF-8) as a QString.
QString text(const std::string& s);
// A text cupsd reports (a state message, a state reason) as a QString, with
// the password of every URI in it masked: a backend may repeat its device
// URI there.
QString fromCupsd(const std::string& s);

// Each word with its first letter in upper case and the rest in lower case:
// "stopped" -> "Stopped", "state-7" -> "State-7".
QString capitalised(const QString& words);

// A title without its "…", for a sheet that is the action the title opens.
QString withoutEllipsis(QString title);

// Finder order: case-insensitive, digits by value. The C locale compares code
// points only, so it borrows a neutral locale's rules.
QCollator finderCollator();

// The seconds a started timer has run, for the elapsed time of a status line.
double secondsSince(const QElapsedTimer& timer);

// What keeps a typed text from reaching a CUPS tool (which would store a line
// break as a line of its own): a line break (line feed, carriage return,
// vertical tab, form feed, U+0085, U+2028, U+2029), or else another C0
// control character (a tab among them) or DEL. Each form words its message.
enum class ControlCharacter { none, lineBreak, other };
ControlCharacter controlCharacterIn(const QString& typed);

} // namespace Texts
