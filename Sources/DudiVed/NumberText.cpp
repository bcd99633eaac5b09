/*
 * Formats an unsigned 64-bit integer as hexadecimal text, with leading zeros up to a minimum digit
 * count.
 */
#include "DudiVed/NumberText.h"

namespace DudiVed::NumberText {

std::string hex(std::uint64_t value, std::size_t minimumDigits, Letters letters)
{
    // Digits are built from the least significant nibble first and written backwards from the end
    // of the buffer. Sixteen slots hold every nibble of a 64-bit value, and the do-while makes
    // zero give "0" rather than nothing.
    const char* const digits = letters == Letters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[16];
    std::size_t count = 0;
    do {
        buffer[sizeof buffer - ++count] = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    std::string text;
    // Padding only adds digits and never cuts them. For example, hex(0xAB, 4) gives "00ab", and
    // hex(0x12345, 2) gives all five digits "12345".
    if (minimumDigits > count) text.assign(minimumDigits - count, '0');
    text.append(buffer + sizeof buffer - count, count);
    return text;
}

} // namespace DudiVed::NumberText
