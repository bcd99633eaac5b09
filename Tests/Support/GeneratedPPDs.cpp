/*
 * Builds PPD texts as strings for tests; both start from fixed header keywords and then append
 * generated groups and options in a loop. deepGroupsAndManyOptions nests groups and writes each
 * option's lines joined by a chosen separator, while manyOptions adds a page-size picker and then
 * options in numbered groups of 50.
 */
#include "Support/GeneratedPPDs.h"

namespace TestSupport {

std::string deepGroupsAndManyOptions(std::size_t depth, std::size_t count, const std::string& separator)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
                       "*LanguageEncoding: ISOLatin1\n*Manufacturer: \"Tarnel\"\n*ModelName: \"Deep\"\n"
                       "*NickName: \"Deep\"\n*PCFileName: \"DEEP.PPD\"\n";
    // The first level opens a group and each deeper one a subgroup, and none is closed here, so
    // every option falls inside the innermost one.
    for (std::size_t i = 0; i < depth; ++i)
        text += (i == 0 ? "*OpenGroup: Group" : "*OpenSubGroup: Group") + std::to_string(i) + "/Nested group "
            + std::to_string(i) + "\n";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string keyword = "Option" + std::to_string(i);
        // With any other separator the whole option sits on one line that starts with "*% hidden";
        // for instance, with a vertical tab the OpenUI, choice and CloseUI parts all follow that
        // comment on the same line.
        text += (separator == "\n" ? "" : "*% hidden" + separator) + "*OpenUI *" + keyword + ": Boolean" + separator
            + "*" + keyword + " True: \"\"" + separator + "*CloseUI: *" + keyword + "\n";
    }
    return text;
}

std::string manyOptions(std::size_t count)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
                       "*LanguageEncoding: ISOLatin1\n*Manufacturer: \"Tarnel\"\n*ModelName: \"Many Options\"\n"
                       "*NickName: \"Many Options\"\n*PCFileName: \"MANY.PPD\"\n"
                       "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: A4\n"
                       "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                       "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                       "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
                       "*ImageableArea Letter: \"0 0 612 792\"\n*DefaultPaperDimension: A4\n"
                       "*PaperDimension A4: \"595 842\"\n*PaperDimension Letter: \"612 792\"\n";
    constexpr std::size_t perGroup = 50;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % perGroup == 0) {
            // At i = 50 this closes Group0 and opens Group1, labelled "Finishing settings 2".
            if (i != 0) text += "*CloseGroup: Group" + std::to_string(i / perGroup - 1) + "\n";
            text += "*OpenGroup: Group" + std::to_string(i / perGroup) + "/Finishing settings "
                + std::to_string(i / perGroup + 1) + "\n";
        }
        const std::string keyword = "Setting" + std::to_string(i);
        const std::string label = "Finishing setting number " + std::to_string(i + 1);
        // Indexes 9, 19, 29 and so on become Booleans defaulting to False, making every tenth
        // option a Boolean.
        if (i % 10 == 9) {
            text += "*OpenUI *" + keyword + "/" + label + ": Boolean\n*Default" + keyword + ": False\n*" + keyword
                + " True/On: \"\"\n*" + keyword + " False/Off: \"\"\n*CloseUI: *" + keyword + "\n";
            continue;
        }
        text += "*OpenUI *" + keyword + "/" + label + ": PickOne\n*Default" + keyword + ": Choice0\n";
        for (int choice = 0; choice < 5; ++choice)
            text += "*" + keyword + " Choice" + std::to_string(choice) + "/Choice " + std::to_string(choice)
                + " of setting " + std::to_string(i + 1) + ": \"\"\n";
        text += "*CloseUI: *" + keyword + "\n";
    }
    // This closes the last group opened: 120 options give (120 - 1) / 50 = 2, so Group2; with a
    // count of 0 no group was opened.
    if (count != 0) text += "*CloseGroup: Group" + std::to_string((count - 1) / perGroup) + "\n";
    return text;
}

} // namespace TestSupport
