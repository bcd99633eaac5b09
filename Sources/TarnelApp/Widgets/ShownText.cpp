#include "TarnelApp/Widgets/ShownText.h"

#include <algorithm>

namespace ShownText {

namespace {

    // The first `count` units of the text, without a half of a pair at the
    // end.
    QString firstUnits(const QString& text, qsizetype count)
    {
        if (count >= text.size()) return text;
        if (count > 0 && text.at(count - 1).isHighSurrogate()) --count;
        return text.left(count);
    }

    // The last `count` units of the text, without a half of a pair at the
    // start.
    QString lastUnits(const QString& text, qsizetype count)
    {
        if (count >= text.size()) return text;
        if (count > 0 && text.at(text.size() - count).isLowSurrogate()) --count;
        return text.right(count);
    }

    // The first `lines` lines of the text.
    QString firstLines(const QString& text, qsizetype lines)
    {
        qsizetype at = -1;
        for (qsizetype line = 0; line < lines; ++line) {
            at = text.indexOf(QLatin1Char('\n'), at + 1);
            if (at < 0) return text;
        }
        return text.left(at);
    }

    // The last `lines` lines of the text.
    QString lastLines(const QString& text, qsizetype lines)
    {
        qsizetype at = text.size();
        for (qsizetype line = 0; line < lines; ++line) {
            at = text.lastIndexOf(QLatin1Char('\n'), at - 1);
            if (at < 0) return text;
        }
        return text.mid(at + 1);
    }

} // namespace

QString bounded(const QString& text, qsizetype characters, qsizetype lines)
{
    if (text.size() <= characters && text.count(QLatin1Char('\n')) < lines) return text;
    const qsizetype half = std::max<qsizetype>(1, (characters - 3) / 2);
    const qsizetype halfLines = std::max<qsizetype>(1, (lines - 1) / 2);
    const QString head = firstLines(firstUnits(text, half), halfLines);
    const QString tail = lastLines(lastUnits(text, half), halfLines);
    const bool oneLine = !text.contains(QLatin1Char('\n'));
    return head + (oneLine ? QStringLiteral(" … ") : QStringLiteral("\n…\n")) + tail;
}

QString headAndTail(const QString& text, qsizetype each)
{
    if (text.size() <= 2 * each + 1) return text;
    return firstUnits(text, each) + QStringLiteral("…") + lastUnits(text, each);
}

} // namespace ShownText
