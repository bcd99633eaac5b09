// The texts of the status line. Every model builds its line here, so a
// change reads alike whichever screen made it: what was done, on which
// queue, and how long it took; a failure begins "ERROR: ".
#pragma once

#include <QString>

// The one duration text of every status line: below 0.1 s whole
// milliseconds (at least 1), otherwise seconds with one decimal.
QString elapsedText(double seconds);

namespace StatusLine {

// "<what> in <elapsed>".
QString done(const QString& what, double seconds);
// "ERROR: <what>".
QString failed(const QString& what);
// "ERROR: <what>: <detail>".
QString failed(const QString& what, const QString& detail);
// Whether a line reports a failure (the status bar shows it in red).
bool isFailure(const QString& line);
// "1 <noun>", "<n> <noun>s".
QString counted(qint64 count, const QString& noun);

} // namespace StatusLine
