/*
 * Converts texts between cupsd's bytes and QString and formats them. name and bytes are exact
 * inverses that carry each invalid UTF-8 byte as a lone low surrogate, and shown renders a name
 * for display from those original bytes. The rest capitalise words, order names naturally, time
 * durations and scan typed text for control characters. Nothing here keeps state.
 */
#include "TarnelApp/Core/Texts.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/UTF8.h"

#include <QCollatorSortKey>
#include <QElapsedTimer>

#include <algorithm>
#include <numeric>

namespace Texts {

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

QString fromCupsd(const std::string& s) { return fromUtf8(DudiVed::SecretMasking::maskedText(s)); }

namespace {

    constexpr char16_t escapedBytes = 0xDC00;

    // Only U+DC80 to U+DCFF count as escaped bytes, because only bytes 0x80 to 0xFF are ever
    // escaped.
    bool isEscapedByte(char16_t u) { return u >= escapedBytes + 0x80 && u <= escapedBytes + 0xFF; }

} // namespace

QString name(std::string_view bytes)
{
    if (DudiVed::UTF8::isValid(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString result;
    result.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        const DudiVed::UTF8::CodePoint cp = DudiVed::UTF8::decodeAt(bytes, at);
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // A single byte of 0x80 or above cannot be valid UTF-8 on its own, so it is stored as
        // U+DC00 plus the byte. For example, "caf\xE9" becomes "caf" followed by U+DCE9. ASCII
        // bytes and valid sequences are decoded as they are.
        if (cp.length == 1 && byte >= 0x80)
            result += QChar(static_cast<char16_t>(escapedBytes + byte));
        else
            result += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(cp.length));
        at += cp.length;
    }
    return result;
}

std::string bytes(const QString& name)
{
    const auto isSurrogate = [](QChar c) { return c.isSurrogate(); };
    // Without surrogates, the plain UTF-8 encoding already reproduces the bytes that name() was
    // given.
    if (std::none_of(name.begin(), name.end(), isSurrogate)) return name.toStdString();
    std::string result;
    result.reserve(static_cast<std::size_t>(name.size()) * 3);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A proper surrogate pair is a real character above U+FFFF and is encoded as UTF-8.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            DudiVed::UTF8::append(result, QChar::surrogateToUcs4(c, name[i + 1]));
            ++i;
        } else if (isEscapedByte(c.unicode())) {
            // This restores the raw byte, so U+DCE9 gives back 0xE9.
            result += static_cast<char>(c.unicode() - escapedBytes);
        } else if (c.isSurrogate()) {
            // Any other lone surrogate, which name() never produces, becomes U+FFFD.
            DudiVed::UTF8::append(result, 0xFFFD);
        } else {
            DudiVed::UTF8::append(result, c.unicode());
        }
    }
    return result;
}

QString shown(const QString& name) { return shown(bytes(name)); }

QString shown(std::string_view bytes)
{
    const QString escaped = QString::fromStdString(DudiVed::UTF8::excerpt(bytes, std::string_view::npos));
    const auto rightToLeft = [](char32_t c) {
        const QChar::Direction direction = QChar::direction(c);
        return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
    };
    const QList<uint> codePoints = escaped.toUcs4();
    // The text is wrapped in FSI (U+2068) and PDI (U+2069) only when some code point is
    // right-to-left, Arabic letter or Arabic number.
    if (std::none_of(codePoints.begin(), codePoints.end(), rightToLeft)) return escaped;
    return QChar(0x2068) + escaped + QChar(0x2069);
}

QString capitalised(const QString& words)
{
    QString result;
    result.reserve(words.size());
    bool startOfWord = true;
    for (const QChar c : words) {
        result += startOfWord ? c.toUpper() : c.toLower();
        // A new word begins only after whitespace, so a hyphen or digit does not start one:
        // "state-7" gives "State-7".
        startOfWord = c.isSpace();
    }
    return result;
}

QString withoutEllipsis(QString title) { return title.remove(QChar(0x2026)); }

QCollator naturalCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::vector<std::size_t> naturalOrder(const QStringList& names)
{
    const QCollator collator = naturalCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        keys.push_back(collator.sortKey(name));
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    // The stable sort keeps equal names in their input order. For example, ["b10", "B2"] gives [1,
    // 0], because digits compare by value and case is ignored.
    std::stable_sort(
        order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    return order;
}

double secondsSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

ControlCharacter controlCharacterIn(const QString& typed)
{
    ControlCharacter found = ControlCharacter::none;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        // A line break returns at once and wins over any other control character seen before it,
        // so "a\tb\n" gives lineBreak.
        if (DudiVed::UTF8::isLineBreak(u)) return ControlCharacter::lineBreak;
        // The scan goes on after another control character, because a later line break still takes
        // precedence.
        if (DudiVed::ASCII::isControl(u)) found = ControlCharacter::other;
    }
    return found;
}

} // namespace Texts
