/*
 * Names IPP status codes and builds each TarnelError's kind and description from its case. The
 * constructor takes the kind it is given, else caseKind's, which for an IPP case defers to
 * kindOf(status). The description is the status name plus any non-empty server message for IPP,
 * and the case's own text otherwise. The kindOf overloads map a status, an exception or an
 * exception_ptr to a kind, with failed as the fallback.
 */
#include "DudiVed/Base/TarnelError.h"

#include "DudiVed/Base/NumberText.h"

namespace DudiVed {

std::string IPPStatus::name(std::uint16_t code)
{
    switch (code) {
    case 0x0400:
        return "client-error-bad-request";
    case 0x0401:
        return "client-error-forbidden";
    case 0x0402:
        return "client-error-not-authenticated";
    case 0x0403:
        return "client-error-not-authorized";
    case 0x0404:
        return "client-error-not-possible";
    case 0x0405:
        return "client-error-timeout";
    case 0x0406:
        return "client-error-not-found";
    case 0x0407:
        return "client-error-gone";
    case 0x040B:
        return "client-error-attributes-or-values-not-supported";
    case 0x0500:
        return "server-error-internal-error";
    case 0x0501:
        return "server-error-operation-not-supported";
    case 0x0502:
        return "server-error-service-unavailable";
    case 0x0503:
        return "server-error-version-not-supported";
    default:
        break;
    }
    // A code without a name keeps its number, e.g. 0x0408 gives "ipp-status-0x" followed by its
    // four hex digits from NumberText::hex.
    return "ipp-status-0x" + NumberText::hex(code, 4);
}

namespace {

    ErrorKind caseKind(const TarnelError::Case& value)
    {
        if (const auto* ipp = std::get_if<TarnelError::IPP>(&value)) return TarnelError::kindOf(ipp->status);
        if (const auto* transport = std::get_if<TarnelError::Transport>(&value))
            return transport->timedOut ? ErrorKind::timedOut : ErrorKind::failed;
        if (std::holds_alternative<TarnelError::Usage>(value)) return ErrorKind::badInput;
        return ErrorKind::failed;
    }

} // namespace

// caseKind reads value_, not the moved-from parameter, so value_ must stay declared before kind_.
TarnelError::TarnelError(Case value, std::optional<ErrorKind> kind)
    : value_(std::move(value))
    , kind_(kind.value_or(caseKind(value_)))
{
    if (const auto* ipp = std::get_if<IPP>(&value_)) {
        description_ = IPPStatus::name(ipp->status);
        if (ipp->message && !ipp->message->empty()) description_ += ": " + *ipp->message;
    } else {
        description_ = std::visit(
            [](const auto& c) -> std::string {
                // The requires-expression picks any case with a text member; IPP has none and is
                // handled above.
                if constexpr (requires { c.text; }) return c.text;
                return {};
            },
            value_);
    }
}

ErrorKind TarnelError::kindOf(std::uint16_t status)
{
    switch (status) {
    case 0x0401:
    case 0x0403:
        return ErrorKind::permission;
    case IPPStatus::notFound:
        return ErrorKind::notFound;
    default:
        return ErrorKind::failed;
    }
}

ErrorKind TarnelError::kindOf(const std::exception& error)
{
    const auto* own = dynamic_cast<const TarnelError*>(&error);
    return own ? own->kind() : ErrorKind::failed;
}

ErrorKind TarnelError::kindOf(const std::exception_ptr& error)
{
    // A null pointer cannot be rethrown, so it counts as failed.
    if (!error) return ErrorKind::failed;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return kindOf(thrown);
    } catch (...) {
        return ErrorKind::failed;
    }
}

bool TarnelError::isNotFound() const
{
    // Only an IPP case counts; a notFound kind given explicitly to another case does not.
    const auto* ipp = as<IPP>();
    return ipp != nullptr && ipp->status == IPPStatus::notFound;
}

bool TarnelError::isTimeout() const
{
    // Only a Transport case counts; a timedOut kind given to another case does not.
    const auto* transport = as<Transport>();
    return transport != nullptr && transport->timedOut;
}

} // namespace DudiVed
