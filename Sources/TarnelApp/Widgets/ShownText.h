// How much of a text a widget shows: a text of any length (a tool's message
// of megabytes, a server's status of 64 KB) keeps its head and its tail, so
// that no layout, tool tip or name read out has to measure the whole of it.
#pragma once

#include <QString>

namespace ShownText {

// The most characters and lines a widget shows of a text.
inline constexpr qsizetype mostCharacters = 2000;
inline constexpr qsizetype mostLines = 16;

// `text` when it has no more than `characters` characters and `lines` lines;
// else its first and last lines, each half within half of both, around a
// line "…" (a text of one line: its start and end around " … "). A character
// of two UTF-16 units is never cut in two.
QString bounded(const QString& text, qsizetype characters = mostCharacters, qsizetype lines = mostLines);

// The first and the last `each` characters of a one-line text around "…",
// or the text when it is no longer than that: all that shortening it to a
// width of `each` pixels can show.
QString headAndTail(const QString& text, qsizetype each);

} // namespace ShownText
