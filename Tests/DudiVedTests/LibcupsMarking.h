// PPD options marked by libcups, the reader cupsd and the filters use: the
// tests' reference for the choice a job gets, never used by Tarnel itself.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>
#include <stdexcept>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace DudiVedTests {

// A PPD file as libcups reads it, opened once, on which options are marked
// one set at a time, as cupsMarkOptions marks a job's options; the PPD's
// defaults are marked first when asked for (as a filter does).
class LibcupsMarking {
public:
    explicit LibcupsMarking(const std::string& path, bool markDefaults = false)
        : ppd_(ppdOpenFile(path.c_str()), ppdClose)
    {
        if (!ppd_) throw std::runtime_error("libcups cannot open " + path);
        if (markDefaults) ppdMarkDefaults(ppd_.get());
        defaults_ = markDefaults;
    }

    // The choice of `keyword` marked after `options`: "" when none is. On a
    // PPD without its defaults marked, what `options` alone mark.
    std::string marks(const std::string& options, const std::string& keyword)
    {
        if (ppd_choice_t* earlier = ppdFindMarkedChoice(ppd_.get(), keyword.c_str()); earlier && !defaults_) {
            earlier->marked = 0;
            cupsArrayRemove(ppd_->marked, earlier);
        }
        cups_option_t* parsed = nullptr;
        const int count = cupsParseOptions(options.c_str(), 0, &parsed);
        cupsMarkOptions(ppd_.get(), count, parsed);
        cupsFreeOptions(count, parsed);
        const ppd_choice_t* choice = ppdFindMarkedChoice(ppd_.get(), keyword.c_str());
        return choice ? choice->choice : "";
    }

private:
    std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd_;
    bool defaults_ = false;
};

// The choice libcups marks for `keyword` on a PPD file after ppdMarkDefaults
// and cupsMarkOptions of `options` (as a filter marks a job's options).
inline std::string libcupsMarks(const std::string& path, const std::string& options, const std::string& keyword)
{
    return LibcupsMarking(path, true).marks(options, keyword);
}

} // namespace DudiVedTests

#pragma GCC diagnostic pop
