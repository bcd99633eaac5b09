#include "Support/GeneratedPPDs.h"

namespace TestSupport {

std::string deepGroupsAndManyOptions(std::size_t depth, std::size_t count, const std::string& separator)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
                       "*LanguageEncoding: ISOLatin1\n*Manufacturer: \"Tarnel\"\n*ModelName: \"Deep\"\n"
                       "*NickName: \"Deep\"\n*PCFileName: \"DEEP.PPD\"\n";
    for (std::size_t i = 0; i < depth; ++i)
        text += (i == 0 ? "*OpenGroup: Group" : "*OpenSubGroup: Group") + std::to_string(i) + "/Nested group "
            + std::to_string(i) + "\n";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string keyword = "Option" + std::to_string(i);
        text += (separator == "\n" ? "" : "*% hidden" + separator) + "*OpenUI *" + keyword + ": Boolean" + separator
            + "*" + keyword + " True: \"\"" + separator + "*CloseUI: *" + keyword + "\n";
    }
    return text;
}

} // namespace TestSupport
