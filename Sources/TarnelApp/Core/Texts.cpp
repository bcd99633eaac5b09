#include "TarnelApp/Core/Texts.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/UTF8.h"

#include <QElapsedTimer>

namespace Texts {

QString text(const std::string& s) { return QString::fromStdString(s); }

QString fromCupsd(const std::string& s) { return text(DudiVed::SecretMasking::maskedText(s)); }

QString capitalised(const QString& words)
{
    QString result;
    result.reserve(words.size());
    bool startOfWord = true;
    for (const QChar c : words) {
        result += startOfWord ? c.toUpper() : c.toLower();
        startOfWord = c.isSpace();
    }
    return result;
}

QString withoutEllipsis(QString title) { return title.remove(QChar(0x2026)); }

QCollator finderCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

double secondsSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

ControlCharacter controlCharacterIn(const QString& typed)
{
    ControlCharacter found = ControlCharacter::none;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (DudiVed::UTF8::isLineBreak(u)) return ControlCharacter::lineBreak;
        if (DudiVed::ASCII::isControl(u)) found = ControlCharacter::other;
    }
    return found;
}

} // namespace Texts
