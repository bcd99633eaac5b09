// Paper sizes as PWG 5101.1 names them and as CUPS reads and writes those
// names: the list of known sizes, the name of a size, the size of a name.
// Sizes are in hundredths of a millimetre (2540 to the inch), as PWG names
// measure them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace DudiVed::MediaSizes {

// One size of the list CUPS knows by name.
struct Known {
    // The self-describing name ("iso_a4_210x297mm").
    std::string_view name;
    // The IPP/1.1 name ("iso-a4"), if the size has one.
    std::string_view legacy;
    // The Adobe PPD name ("A4"), if the size has one.
    std::string_view ppd;
    int width = 0;
    int length = 0;
};

struct Size {
    int width = 0;
    int length = 0;
    bool operator==(const Size&) const = default;
};

// The known sizes, in the order CUPS searches them.
std::span<const Known> known();

// A length in points as libcups turns it into hundredths of a millimetre
// (in single precision, rounded as it rounds).
int fromPoints(float points);
// A length in hundredths of a millimetre in points, whole points only.
int toWholePoints(int length);

// The name cupsd gives a page of that size: the known size within half a
// millimetre (an exact one first, else the last one at least as near in both
// directions as every earlier one), else "custom_<W>x<L><unit>_<W>x<L><unit>".
// Nothing for a size without area.
std::optional<std::string> nameNear(int width, int length);

// "<prefix>_<name>_<W>x<L><unit>", the unit inches when both lengths are
// whole quarter inches and millimetres otherwise; the prefix "oe" or "om"
// (by the unit) when none is given, and "<W>x<L><unit>" as the name when none
// is given. Empty when the name holds other than lower-case letters, digits,
// "." and "-" (CUPS then names the size nothing).
std::string formatName(std::string_view prefix, std::optional<std::string_view> name, int width, int length);

// A PPD keyword as CUPS turns it into a lower-case IPP keyword: letters in
// lower case, a "-" where a lower-case letter or digit meets an upper-case
// one, a letter meets a digit, or at one of `dashes`, never two in a row nor
// at the end ("EnvB5" → "env-b-5", "A4.Borderless" with "_." → "a4-borderless");
// a keyword that is lower-case already and has none of that stays as it is.
// At most `limit` bytes long.
std::string ippKeyword(std::string_view ppdKeyword, std::string_view dashes, std::size_t limit);

// The size a media keyword names, as CUPS looks it up: a known or
// self-describing PWG name ("iso_a4_210x297mm", "custom_4x6in_4x6in"), an
// IPP/1.1 name ("iso-a4"), a PPD name ("A4") or "[Custom.]<W>x<L>[unit]".
// Nothing for any other keyword.
std::optional<Size> sizeOf(std::string_view keyword);

} // namespace DudiVed::MediaSizes
