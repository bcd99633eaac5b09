// The lpoptions reader on arbitrary bytes: it must never crash, and every
// value written in lpadmin's option syntax must read back unchanged.
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)DudiVed::LpOptionsFile::options("office", text);
    (void)DudiVed::LpOptionsFile::parse(text);

    if (DudiVed::UTF8::isValid(text)) {
        const auto options = DudiVed::LpOptionsFile::parse(DudiVed::OptionEncoding::argument("key", text));
        if (options.size() != 1 || options.begin()->first != "key" || options.begin()->second != text) std::abort();
    }
    return 0;
}
