#include "DudiVed/CupsAccess/CupsClient.h"

#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include <stdexcept>
#include <string_view>

namespace DudiVed {

namespace {

    const char* const serverURI = "ipp://localhost/";
    const char* const ippContentType = "application/ipp";

    // The characters of a URL path that stay as they are (the slash does not).
    bool staysUnencoded(unsigned char c)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
        return c != 0 && std::string_view("-._~!$&'()*+,=:@").find(static_cast<char>(c)) != std::string_view::npos;
    }

    std::string jobURI(int jobID) { return "ipp://localhost/jobs/" + std::to_string(jobID); }

    // The URI of a resource of the local cupsd ("/printers/...").
    std::string localURI(const std::string& resource) { return "ipp://localhost" + resource; }

    // A request with its one operation-attributes group: charset, language, the
    // target, the requesting user, the operation's own attributes, then the
    // requested attributes (left out when there are none).
    IPPMessage makeRequest(std::uint16_t operation, const std::string& targetName, const std::string& targetURI,
        std::vector<IPPAttribute> extra, const std::vector<std::string>& requested)
    {
        IPPGroup group { IPPTag::operationAttributes, {} };
        group.attributes.push_back(IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }));
        group.attributes.push_back(
            IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }));
        group.attributes.push_back(IPPAttribute::string(targetName, IPPTag::uri, { targetURI }));
        group.attributes.push_back(
            IPPAttribute::string("requesting-user-name", IPPTag::nameWithoutLanguage, { Platform::loginName() }));
        for (auto& attribute : extra)
            group.attributes.push_back(std::move(attribute));
        if (!requested.empty()) {
            group.attributes.push_back(IPPAttribute::string("requested-attributes", IPPTag::keyword, requested));
        }
        IPPMessage message(operation);
        message.groups.push_back(std::move(group));
        return message;
    }

    std::optional<IPPGroup> firstGroup(const IPPMessage& reply, IPPTag tag)
    {
        for (const auto& group : reply.groups) {
            if (group.tag == tag) return group;
        }
        return std::nullopt;
    }

} // namespace

CupsClient::CupsClient()
{
    Platform::CupsServer server = Platform::cupsServer();
    socketPath_ = std::move(server.socketPath);
    refusal_ = std::move(server.refusal);
}

CupsClient::CupsClient(std::string socketPath)
    : socketPath_(std::move(socketPath))
{
}

CupsClient::CupsClient(std::string socketPath, std::int32_t firstRequestID)
    : socketPath_(std::move(socketPath))
    , nextRequestID_(firstRequestID >= 1 ? firstRequestID : 1)
{
}

std::string CupsClient::printerResource(const std::string& queue)
{
    std::string resource = "/printers/";
    for (const char ch : queue) {
        const auto c = static_cast<unsigned char>(ch);
        if (staysUnencoded(c))
            resource += ch;
        else
            resource += '%' + NumberText::hex(c, 2, NumberText::Letters::upper);
    }
    return resource;
}

std::int32_t CupsClient::takeRequestID()
{
    // Ids stay within 1 to 2147483647: after the largest comes 1 again.
    std::int32_t id = nextRequestID_.load(std::memory_order_relaxed);
    while (!nextRequestID_.compare_exchange_weak(id, id >= maximumRequestID ? 1 : id + 1, std::memory_order_relaxed)) {
    }
    return id;
}

IPPMessage CupsClient::send(IPPMessage message, const std::string& resource)
{
    if (refusal_) throw TarnelError::failed(*refusal_);
    message.requestID = takeRequestID();
    Bytes body;
    try {
        body = IPPEncoder::encode(message);
    } catch (const std::length_error& error) {
        throw TarnelError::usage(error.what());
    }
    const auto response
        = UnixSocketHTTP::request("POST", socketPath_, resource, ippContentType, body, timeoutSeconds, deadlineSeconds);
    if (response.status != 200) {
        throw TarnelError::transport("HTTP " + std::to_string(response.status) + " from cupsd for POST " + resource);
    }
    IPPMessage reply = IPPDecoder::decode(response.body);
    if (reply.isSuccess()) return reply;

    std::optional<std::string> statusMessage;
    if (const IPPGroup* operation = reply.operationGroup()) {
        const IPPAttribute* attribute = (*operation)["status-message"];
        if (attribute != nullptr && !attribute->values.empty()) statusMessage = attribute->values.front().stringValue();
    }
    // cupsd repeats what it was given, device URIs with passwords included.
    if (statusMessage) statusMessage = SecretMasking::maskedText(*statusMessage);
    throw TarnelError::ipp(reply.code, std::move(statusMessage));
}

std::vector<IPPGroup> CupsClient::getPrinters(const std::vector<std::string>& requested)
{
    IPPMessage reply;
    try {
        reply = send(makeRequest(IPPOperation::cupsGetPrinters, "printer-uri", serverURI, {}, requested), "/");
    } catch (const TarnelError& error) {
        // cupsd answers "No destinations added." with not-found when it has
        // no queues: that is an empty list, not a failure.
        if (error.isNotFound()) return {};
        throw;
    }
    return std::move(reply).groupsWithTag(IPPTag::printerAttributes);
}

IPPGroup CupsClient::getPrinterAttributes(const std::string& queue, const std::vector<std::string>& requested)
{
    const std::string resource = printerResource(queue);
    const IPPMessage reply = send(
        makeRequest(IPPOperation::getPrinterAttributes, "printer-uri", localURI(resource), {}, requested), resource);
    auto group = firstGroup(reply, IPPTag::printerAttributes);
    if (!group) throw TarnelError::transport("cupsd returned no printer attributes for " + queue);
    return std::move(*group);
}

std::optional<std::string> CupsClient::getDefaultPrinter()
{
    IPPMessage reply;
    try {
        reply = send(makeRequest(IPPOperation::cupsGetDefault, "printer-uri", serverURI, {}, { "printer-name" }), "/");
    } catch (const TarnelError& error) {
        if (error.isNotFound()) return std::nullopt;
        throw;
    }
    const auto group = firstGroup(reply, IPPTag::printerAttributes);
    if (!group) return std::nullopt;
    return group->string("printer-name");
}

bool CupsClient::queueExists(const std::string& queue)
{
    try {
        getPrinterAttributes(queue, { "printer-name" });
        return true;
    } catch (const TarnelError& error) {
        if (error.isNotFound()) return false;
        throw;
    }
}

std::vector<IPPGroup> CupsClient::getJobs(
    const std::optional<std::string>& queue, const std::string& which, const std::vector<std::string>& requested)
{
    const std::string resource = queue ? printerResource(*queue) : "/";
    const std::string uri = queue ? localURI(resource) : serverURI;
    std::vector<IPPAttribute> extra;
    extra.push_back(IPPAttribute::string("which-jobs", IPPTag::keyword, { which }));
    // Every user's jobs, not only ours.
    extra.push_back(IPPAttribute::boolean("my-jobs", false));
    IPPMessage reply
        = send(makeRequest(IPPOperation::getJobs, "printer-uri", uri, std::move(extra), requested), resource);
    return std::move(reply).groupsWithTag(IPPTag::jobAttributes);
}

IPPGroup CupsClient::getJobAttributes(int jobID, const std::vector<std::string>& requested)
{
    const IPPMessage reply
        = send(makeRequest(IPPOperation::getJobAttributes, "job-uri", jobURI(jobID), {}, requested), "/jobs/");
    auto group = firstGroup(reply, IPPTag::jobAttributes);
    if (!group) throw TarnelError::transport("cupsd returned no attributes for job " + std::to_string(jobID));
    return std::move(*group);
}

void CupsClient::cancelJob(int jobID)
{
    send(makeRequest(IPPOperation::cancelJob, "job-uri", jobURI(jobID), {}, {}), "/jobs/");
}

void CupsClient::printerOperation(std::uint16_t operation, const std::string& queue)
{
    const std::string resource = printerResource(queue);
    send(makeRequest(operation, "printer-uri", localURI(resource), {}, {}), resource);
}

void CupsClient::moveJob(int jobID, const std::string& to)
{
    IPPMessage request = makeRequest(IPPOperation::cupsMoveJob, "job-uri", jobURI(jobID), {}, {});
    // The destination is a job attribute, as lpmove sends it.
    IPPGroup destination { IPPTag::jobAttributes, {} };
    destination.attributes.push_back(
        IPPAttribute::string("job-printer-uri", IPPTag::uri, { localURI(printerResource(to)) }));
    request.groups.push_back(std::move(destination));
    send(std::move(request), "/jobs/");
}

std::optional<std::string> CupsClient::getPPD(const std::string& queue)
{
    // Decoded like a PPD file read by path: by its *LanguageEncoding when the
    // bytes are not UTF-8, so Latin-1 texts keep their letters.
    const auto bytes = getPPDBytes(queue);
    if (!bytes) return std::nullopt;
    return PPDEncoding::decode(*bytes);
}

std::optional<std::string> CupsClient::getPPDBytes(const std::string& queue)
{
    if (refusal_) throw TarnelError::failed(*refusal_);
    const auto response = UnixSocketHTTP::request(
        "GET", socketPath_, printerResource(queue) + ".ppd", std::nullopt, {}, timeoutSeconds, deadlineSeconds);
    if (response.status == 404) return std::nullopt;
    if (response.status != 200) {
        throw TarnelError::transport("HTTP " + std::to_string(response.status) + " fetching PPD for " + queue);
    }
    return std::string(reinterpret_cast<const char*>(response.body.data()), response.body.size());
}

} // namespace DudiVed
