// The character sets a PPD names in its *LanguageEncoding line, and the hex
// bytes of its translation strings ("Caf<E9>"), read as libcups reads them.
#pragma once

#include "DudiVed/Base/UTF8.h"

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

namespace DudiVed::PPDEncoding {

// What libcups makes of each *LanguageEncoding value. Note that libcups reads
// "ISOLatin5" as ISO 8859-5 (Cyrillic), so cupsd shows such files that way.
enum class Charset { isoLatin1, windowsANSI, isoLatin2, isoLatin5, macStandard, jis83RKSJ, utf8 };

// The character set of a *LanguageEncoding value (letter case ignored, quotes
// and blanks around it allowed): UTF-8 for a name libcups does not know.
Charset named(std::string_view languageEncoding);

// The value of the first "*LanguageEncoding:" line of a PPD, trimmed and
// unquoted; empty when there is none.
std::string_view declared(std::string_view content);

// The bytes as UTF-8 text. Each byte sequence that is invalid in the
// character set becomes U+FFFD; bytes that are not valid UTF-8 in a file that
// declares UTF-8 (or a name libcups does not know) are read as ISO Latin-1.
std::string decode(std::string_view bytes, Charset charset);

// The bytes of a PPD as text: valid UTF-8 as it is, else in the character
// set its *LanguageEncoding names, as libcups reads it (ISO Latin-1 when it
// names none or one that libcups does not know).
std::string decode(std::string_view bytes);
// As above, from bytes handed over (not a named string, not a literal): bytes
// that are valid UTF-8 come back as they are, without a copy.
template <typename Bytes>
requires std::same_as<Bytes, std::string> std::string decode(Bytes&& bytes)
{
    if (UTF8::isValid(bytes)) return std::forward<Bytes>(bytes);
    return decode(bytes, named(declared(bytes)));
}

// True when a translation string holds hex bytes ("<" followed by a hex digit).
bool hasHex(std::string_view text);

// A translation string with its hex bytes decoded in the character set, as
// libcups does: the digits after "<" are read in pairs up to the first other
// character, a lone last digit is dropped, everything up to the next ">" is
// skipped and so are the ">" characters after it. A zero byte, or a sequence
// that is invalid in the character set, ends the text there; in a file of
// UTF-8, where libcups would keep invalid bytes, they become U+FFFD.
std::string decodeHex(std::string_view text, Charset charset);

} // namespace DudiVed::PPDEncoding
