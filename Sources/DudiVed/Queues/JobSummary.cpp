/*
 * Builds a JobSummary row from one IPP job attribute group, giving each field a default when its
 * attribute is missing. The queue comes from the last non-empty path piece of job-printer-uri,
 * percent-decoded when its escapes are valid. requestedAttributes names every attribute the
 * constructor reads, so requests that use it return what the row needs.
 */
#include "DudiVed/Queues/JobSummary.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/CupsAccess/Format.h"

#include <string_view>
#include <utility>

namespace DudiVed {

namespace {

    // The percent-decoded bytes (a queue name need not be UTF-8), or nothing
    // when an escape is invalid.
    std::optional<std::string> percentDecoded(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                out += text[i];
                continue;
            }
            // An escape needs two more characters: in "a%41", i is 1 and 3 is below 4, giving
            // "aA"; a trailing "%4" fails.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = ASCII::hexDigitValue(text[i + 1]);
            const int low = ASCII::hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            // Skips the two hex digits just consumed.
            i += 2;
        }
        return out;
    }

} // namespace

JobSummary::JobSummary(const IPPGroup& group)
{
    id = static_cast<int>(group.integer("job-id").value_or(0));
    name = group.string("job-name").value_or("");
    user = group.string("job-originating-user-name").value_or("");
    queue = queueName(group.string("job-printer-uri")).value_or("");
    sizeK = group.integer("job-k-octets").value_or(0);
    // The order decides which count wins, and zero falls through: completed 0 with job-impressions
    // 5 gives 5 pages.
    for (const char* attribute : { "job-impressions-completed", "job-media-sheets-completed", "job-impressions" }) {
        const auto count = group.integer(attribute);
        if (count && *count > 0) {
            pages = *count;
            break;
        }
    }
    state = static_cast<int>(group.integer("job-state").value_or(0));
    for (auto& reason : group.strings("job-state-reasons")) {
        if (reason != "none") reasons.push_back(std::move(reason));
    }
    const auto created = group.integer("time-at-creation");
    // Zero or negative times leave submitted absent.
    if (created && *created >= 1) submitted = std::chrono::sys_seconds(std::chrono::seconds(*created));
}

std::string JobSummary::stateName() const { return Format::jobState(state); }

const std::vector<std::string>& JobSummary::requestedAttributes()
{
    static const std::vector<std::string> names { "job-id", "job-name", "job-originating-user-name", "job-printer-uri",
        "job-k-octets", "job-media-sheets-completed", "job-impressions-completed", "job-impressions", "job-state",
        "job-state-reasons", "time-at-creation" };
    return names;
}

std::optional<std::string> JobSummary::queueName(const std::optional<std::string>& printerURI)
{
    if (!printerURI) return std::nullopt;
    std::string_view uri = *printerURI;
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= uri.size()) {
        std::size_t slash = uri.find('/', start);
        if (slash == std::string_view::npos) slash = uri.size();
        if (slash > start) last = uri.substr(start, slash - start);
        start = slash + 1;
    }
    if (!last) return std::nullopt;
    // With an invalid escape, the undecoded piece is returned instead.
    if (auto decoded = percentDecoded(*last)) return decoded;
    return std::string(*last);
}

} // namespace DudiVed
