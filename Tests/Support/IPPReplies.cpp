/*
 * Builds the replies a fake server sends. operationGroup makes the group each response starts
 * with. ippReply encodes a whole IPP message with request id 1 through IPPEncoder. httpReply wraps
 * any body in an HTTP/1.1 header.
 */
#include "Support/IPPReplies.h"

#include "DudiVed/CupsAccess/IPPCoding.h"

namespace TestSupport {

using namespace DudiVed;

IPPGroup operationGroup(const std::optional<std::string>& statusMessage)
{
    IPPGroup group { IPPTag::operationAttributes,
        { IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }),
            IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }) } };
    if (statusMessage)
        group.attributes.push_back(
            IPPAttribute::string("status-message", IPPTag::textWithoutLanguage, { *statusMessage }));
    return group;
}

std::string httpReply(const std::string& body, int httpStatus)
{
    // The reason phrase is always X and only the number varies; Content-Length is the body's byte
    // count, so a 9-byte body at status 200 gives "HTTP/1.1 200 X" with Content-Length: 9.
    return "HTTP/1.1 " + std::to_string(httpStatus)
        + " X\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string ippReply(std::uint16_t status, std::vector<IPPGroup> groups, int httpStatus)
{
    IPPMessage message(status);
    message.requestID = 1;
    message.groups = std::move(groups);
    const Bytes bytes = IPPEncoder::encode(message);
    // Bytes are copied one for one into the string, so zero bytes in the encoding stay in the
    // body.
    return httpReply(std::string(bytes.begin(), bytes.end()), httpStatus);
}

} // namespace TestSupport
