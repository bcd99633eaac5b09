/*
 * Small text helpers: string conversion, word capitalising, a name-sorting collator and elapsed
 * seconds.
 */
#include "TarnelApp/Texts.h"

#include <QElapsedTimer>

namespace Texts {

QString text(const std::string& s) { return QString::fromStdString(s); }

QString capitalised(const QString& words)
{
    QString result;
    result.reserve(words.size());
    bool startOfWord = true;
    for (const QChar c : words) {
        // Letters after whitespace go upper, all others lower: "hELLO wORLD" becomes "Hello
        // World".
        result += startOfWord ? c.toUpper() : c.toLower();
        startOfWord = c.isSpace();
    }
    return result;
}

QCollator finderCollator()
{
    QLocale locale;
    // Under the C locale, sorting uses US English rules.
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Numeric mode sorts "Printer2" before "Printer10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

double secondsSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

} // namespace Texts
