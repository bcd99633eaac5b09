/*
 * Turns a printer-type bit set into short texts. Each function pairs every bit test with its word
 * and hands the list to join, which keeps the words whose test holds, in list order, with the
 * separator only between kept words.
 */
#include "DudiVed/CupsAccess/PrinterType.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace DudiVed::PrinterType {

namespace {

    std::string join(std::initializer_list<std::pair<bool, std::string_view>> words, std::string_view separator)
    {
        std::string text;
        for (const auto& [present, word] : words) {
            if (!present) continue;
            if (!text.empty()) text += separator;
            text += word;
        }
        return text;
    }

} // namespace

// Exactly one of "class" and "printer" comes first, because their two tests are complementary. For
// example, 0x3 gives "class,remote", and 0x40000 gives "printer,fax".
std::string kind(std::optional<std::int64_t> type)
{
    if (!type) return "?";
    const std::int64_t t = *type;
    return join({ { (t & isClass) != 0, "class" }, { (t & isClass) == 0, "printer" }, { (t & remote) != 0, "remote" },
                    { (t & discovered) != 0, "discovered" }, { (t & fax) != 0, "fax" } },
        ",");
}

std::string capabilities(std::optional<std::int64_t> type)
{
    if (!type) return "?";
    const std::int64_t t = *type;
    std::string text = join(
        { { (t & color) != 0, "color" }, { (t & color) == 0 && (t & bw) != 0, "b/w" }, { (t & duplex) != 0, "duplex" },
            { (t & staple) != 0, "staple" }, { (t & scanner) != 0, "scanner" }, { (t & mfp) != 0, "mfp" } },
        ", ");
    return text.empty() ? "-" : text;
}

} // namespace DudiVed::PrinterType
