/*
 * Builds the shared status-line texts: durations, done and failed lines, and counted nouns.
 */
#include "TarnelApp/Core/StatusLine.h"

#include <cmath>

QString elapsedText(double seconds)
{
    // The comparison is negated so that NaN also takes this branch. There ms is not finite and
    // prints as 1 ms. For example, 0.0004 s rounds to 0 and prints as 1 ms, 0.0995 s prints as 100
    // ms, and 0.1 s prints as "0.1 s".
    if (!(seconds >= 0.1)) {
        // Milliseconds, halves away from zero, never below 1 (a negative or
        // absurd duration reads as the shortest one).
        const double ms = std::round(seconds * 1000.0);
        const long long whole = std::isfinite(ms) && ms >= 1 ? static_cast<long long>(ms) : 1;
        return QString::number(whole) + QStringLiteral(" ms");
    }
    return QString::asprintf("%.1f s", seconds);
}

namespace StatusLine {

QString done(const QString& what, double seconds) { return what + QStringLiteral(" in ") + elapsedText(seconds); }

QString failed(const QString& what) { return QStringLiteral("ERROR: ") + what; }

QString failed(const QString& what, const QString& detail) { return failed(what + QStringLiteral(": ") + detail); }

bool isFailure(const QString& line) { return line.startsWith(QStringLiteral("ERROR")); }

QString counted(qint64 count, const QString& noun)
{
    // Only a count of exactly 1 drops the "s", so 0 reads "0 printers".
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace StatusLine
