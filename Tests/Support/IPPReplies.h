// cupsd's answers as bytes, for a FakeServer to send.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// The operation group a response starts with: charset utf-8, natural
// language en, and the status message when there is one.
DudiVed::IPPGroup operationGroup(const std::optional<std::string>& statusMessage = std::nullopt);

// An HTTP reply with this status carrying the body as an IPP document.
std::string httpReply(const std::string& body, int httpStatus = 200);

// An HTTP reply carrying an IPP response (request id 1) with these groups.
std::string ippReply(std::uint16_t status, std::vector<DudiVed::IPPGroup> groups, int httpStatus = 200);

} // namespace TestSupport
