#include "DudiVed/Options/SettingCheck.h"

#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Options/QueueSnapshot.h"

namespace DudiVed {

namespace {

    // How libcups ends the NickName of the PPD it makes for an IPP Everywhere
    // printer.
    constexpr std::string_view everywhereNickNameSuffix = " - IPP Everywhere";

} // namespace

bool SettingCheck::applied() const
{
    switch (match) {
    case Match::value:
        break;
    case Match::withoutUserInfo: {
        std::optional<std::string> bare;
        if (value) bare = SecretMasking::withoutUserInfo(*value);
        return QueueSnapshot::matches(bare, SecretMasking::withoutUserInfo(wanted));
    }
    case Match::anyValue:
        return value.has_value();
    case Match::ippEverywhere:
        return value && value->ends_with(everywhereNickNameSuffix);
    }
    return QueueSnapshot::matches(value, wanted);
}

} // namespace DudiVed
