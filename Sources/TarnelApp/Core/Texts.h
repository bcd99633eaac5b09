// Small text helpers shared by the views and models.
#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QElapsedTimer;

namespace Texts {

// A library text (UTF-8) as a QString.
QString fromUtf8(const std::string& s);
// A text cupsd reports (a state message, a state reason) as a QString, with
// the password of every URI in it masked: a backend may repeat its device
// URI there.
QString fromCupsd(const std::string& s);

// A name from cupsd (a queue, job or user name), which need not be UTF-8, as
// a QString that keeps its bytes: the UTF-8 decoded, each byte of an invalid
// sequence as the lone surrogate U+DC00 + byte. bytes() gives back exactly
// what name() was given, so the name can identify the queue and reach every
// request and tool argument unchanged. Never show it as it is: see shown().
QString name(std::string_view bytes);
std::string bytes(const QString& name);

// How a name from cupsd (queue, job title, user) is shown: bytes that are not
// UTF-8 and control characters as \xHH, direction and zero-width marks and
// line breaks as \u{HHHH} and the backslash doubled, so that two names never
// look the same and nothing in a name can reorder the text around it; a name
// with right-to-left letters is isolated (FSI ... PDI) for the same reason.
QString shown(const QString& name);
QString shown(std::string_view bytes);

// Each word with its first letter in upper case and the rest in lower case:
// "stopped" -> "Stopped", "state-7" -> "State-7".
QString capitalised(const QString& words);

// A title without its "…", for a sheet that is the action the title opens.
QString withoutEllipsis(QString title);

// Natural order: case-insensitive, digits by value. The C locale compares code
// points only, so it borrows a neutral locale's rules.
QCollator naturalCollator();
// The places of `names` in natural order (equal names keep theirs), sorted
// by one collation key per name: the sort compares bytes rather than running
// the collator twice per comparison.
std::vector<std::size_t> naturalOrder(const QStringList& names);

// The seconds a started timer has run, for the elapsed time of a status line.
double secondsSince(const QElapsedTimer& timer);

// What keeps a typed text from reaching a CUPS tool (which would store a line
// break as a line of its own): a line break (line feed, carriage return,
// vertical tab, form feed, U+0085, U+2028, U+2029), or else another C0
// control character (a tab among them) or DEL. Each form words its message.
enum class ControlCharacter { none, lineBreak, other };
ControlCharacter controlCharacterIn(const QString& typed);

} // namespace Texts
