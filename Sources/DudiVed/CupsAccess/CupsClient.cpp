#include "DudiVed/CupsAccess/CupsClient.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/RegularFile.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <variant>

namespace DudiVed {

namespace {

    const char* const serverURI = "ipp://localhost/";
    const char* const ippContentType = "application/ipp";

    // The characters of a URL path that stay as they are (the slash does not).
    bool staysUnencoded(unsigned char c)
    {
        if (ASCII::isAlphanumeric(static_cast<char>(c))) return true;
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

    // "HTTP <status>", with the reason for the statuses that refuse access so
    // that the text names the permission problem.
    std::string httpStatusText(std::int64_t status)
    {
        std::string text = "HTTP " + std::to_string(status);
        if (status == 401) text += " Unauthorized";
        if (status == 403) text += " Forbidden";
        return text;
    }

    // The kind of a refused exchange: 401 and 403 are cupsd's policy saying no.
    ErrorKind httpStatusKind(std::int64_t status)
    {
        return status == 401 || status == 403 ? ErrorKind::permission : ErrorKind::failed;
    }

    // The scheme names of a WWW-Authenticate value ("Basic realm=\"CUPS\",
    // PeerCred, Local trc=\"y\""): the first word of each comma-separated
    // piece that is not a parameter of the scheme before it.
    std::vector<std::string> offeredSchemes(std::string_view offered)
    {
        std::vector<std::string> schemes;
        std::size_t start = 0;
        bool quoted = false;
        for (std::size_t i = 0; i <= offered.size(); ++i) {
            if (i < offered.size() && offered[i] == '"') quoted = !quoted;
            if (i < offered.size() && (quoted || offered[i] != ',')) continue;
            std::string_view piece = offered.substr(start, i - start);
            start = i + 1;
            while (!piece.empty() && ASCII::isWhitespace(static_cast<unsigned char>(piece.front())))
                piece.remove_prefix(1);
            const std::string_view word = piece.substr(0, piece.find_first_of(" \t"));
            if (!word.empty() && word.find('=') == std::string_view::npos) schemes.emplace_back(word);
        }
        return schemes;
    }

    bool offers(const std::vector<std::string>& schemes, std::string_view scheme)
    {
        for (const auto& offered : schemes) {
            if (ASCII::equalIgnoringCase(offered, scheme)) return true;
        }
        return false;
    }

    // The certificate of a local certificate file: its first line, letters and
    // digits only (cupsd writes 32 hexadecimal digits).
    std::optional<std::string> localCertificate(const std::string& path)
    {
        const auto read = RegularFile::read(path, 256);
        const auto* text = std::get_if<std::string>(&read);
        if (text == nullptr) return std::nullopt;
        const std::string certificate = text->substr(0, text->find_first_of("\r\n"));
        if (certificate.empty()) return std::nullopt;
        if (!std::all_of(certificate.begin(), certificate.end(), ASCII::isAlphanumeric)) return std::nullopt;
        return certificate;
    }

    // A user name that fits one header line as cupsd reads it.
    bool fitsHeader(std::string_view name)
    {
        if (name.empty() || name.size() > 255) return false;
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            if (ASCII::isControl(byte) || byte == ' ') return false;
        }
        return true;
    }

    // A compact copy, so that the rest of the reply goes with it.
    std::optional<IPPGroup> firstGroup(const IPPMessage& reply, IPPTag tag)
    {
        for (const auto& group : reply.groups) {
            if (group.tag == tag) return group.compactCopy();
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

std::optional<std::string> CupsClient::localAuthorization(
    const std::string& offered, bool root, const std::string& stateDirectory, const std::string& loginName)
{
    const auto schemes = offeredSchemes(offered);
    if (root && offers(schemes, "Local")) {
        if (const auto certificate = localCertificate(stateDirectory + "/certs/0")) return "Local " + *certificate;
    }
    if (offers(schemes, "PeerCred") && fitsHeader(loginName)) return "PeerCred " + loginName;
    return std::nullopt;
}

UnixSocketHTTP::Response CupsClient::exchange(const std::string& method, const std::string& resource,
    const std::optional<std::string>& contentType, const Bytes& body)
{
    auto response
        = UnixSocketHTTP::request(method, socketPath_, resource, contentType, body, timeoutSeconds, deadlineSeconds);
    if (response.status != 401) return response;
    // Under a policy that limits an operation to some users, cupsd first
    // answers 401 and names the local schemes it takes; the CUPS tools answer
    // with the credentials the socket already proves, and so do we, once.
    const auto authorization = localAuthorization(
        response.authenticate, ::geteuid() == 0, Platform::cupsStateDirectory(), Platform::loginName());
    if (!authorization) return response;
    return UnixSocketHTTP::request(
        method, socketPath_, resource, contentType, body, timeoutSeconds, deadlineSeconds, authorization);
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
    const auto response = exchange("POST", resource, ippContentType, body);
    if (response.status != 200) {
        throw TarnelError::transport(
            httpStatusText(response.status) + " from cupsd for POST " + resource, httpStatusKind(response.status));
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

int CupsClient::subscribe(const std::vector<std::string>& events, int leaseSeconds)
{
    IPPMessage request = makeRequest(IPPOperation::createPrinterSubscriptions, "printer-uri", serverURI, {}, {});
    IPPGroup subscription { IPPTag::subscriptionAttributes, {} };
    subscription.attributes.push_back(IPPAttribute::string("notify-pull-method", IPPTag::keyword, { "ippget" }));
    subscription.attributes.push_back(IPPAttribute::string("notify-events", IPPTag::keyword, events));
    subscription.attributes.push_back(IPPAttribute("notify-lease-duration", { IPPValue::integer(leaseSeconds) }));
    request.groups.push_back(std::move(subscription));
    const IPPMessage reply = send(std::move(request), "/");
    // A subscription cupsd refuses still gets a group, with its own status
    // and no id.
    const auto group = firstGroup(reply, IPPTag::subscriptionAttributes);
    const auto id = group ? group->integer("notify-subscription-id") : std::nullopt;
    if (!id || !std::in_range<int>(*id)) throw TarnelError::transport("cupsd made no subscription");
    return static_cast<int>(*id);
}

std::vector<IPPGroup> CupsClient::notifications(int subscription, int from)
{
    std::vector<IPPAttribute> extra;
    extra.push_back(IPPAttribute("notify-subscription-ids", { IPPValue::integer(subscription) }));
    extra.push_back(IPPAttribute("notify-sequence-numbers", { IPPValue::integer(from) }));
    extra.push_back(IPPAttribute::boolean("notify-wait", false));
    IPPMessage reply
        = send(makeRequest(IPPOperation::getNotifications, "printer-uri", serverURI, std::move(extra), {}), "/");
    return std::move(reply).groupsWithTag(IPPTag::eventNotificationAttributes);
}

void CupsClient::unsubscribe(int subscription)
{
    send(makeRequest(IPPOperation::cancelSubscription, "printer-uri", serverURI,
             { IPPAttribute("notify-subscription-id", { IPPValue::integer(subscription) }) }, {}),
        "/");
}

std::optional<std::string> CupsClient::getPPD(const std::string& queue)
{
    // Decoded like a PPD file read by path: by its *LanguageEncoding when the
    // bytes are not UTF-8, so Latin-1 texts keep their letters.
    auto bytes = getPPDBytes(queue);
    if (!bytes) return std::nullopt;
    return PPDEncoding::decode(std::move(*bytes));
}

std::optional<std::string> CupsClient::getPPDBytes(const std::string& queue)
{
    if (refusal_) throw TarnelError::failed(*refusal_);
    const auto response = exchange("GET", printerResource(queue) + ".ppd", std::nullopt, {});
    if (response.status == 404) return std::nullopt;
    if (response.status != 200) {
        throw TarnelError::transport(
            httpStatusText(response.status) + " fetching PPD for " + queue, httpStatusKind(response.status));
    }
    return std::string(reinterpret_cast<const char*>(response.body.data()), response.body.size());
}

} // namespace DudiVed
