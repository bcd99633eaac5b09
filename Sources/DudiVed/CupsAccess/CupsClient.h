// The IPP client of the local cupsd.
#pragma once

#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DudiVed {

class CupsClient final {
public:
    // A client for the local cupsd as the CUPS tools find it
    // (Platform::cupsServer). When that names another host, every request
    // fails with TarnelError::failed saying so.
    CupsClient();
    explicit CupsClient(std::string socketPath);
    // A client whose first IPP request carries `firstRequestID` (kept within
    // 1 to 2147483647; anything else starts at 1).
    CupsClient(std::string socketPath, std::int32_t firstRequestID);

    CupsClient(const CupsClient&) = delete;
    CupsClient& operator=(const CupsClient&) = delete;

    const std::string& socketPath() const { return socketPath_; }

    // Every printer group of a CUPS-Get-Printers reply; empty when cupsd has
    // no queues (it answers that with not-found).
    std::vector<IPPGroup> getPrinters(const std::vector<std::string>& requested);
    IPPGroup getPrinterAttributes(const std::string& queue, const std::vector<std::string>& requested);
    std::optional<std::string> getDefaultPrinter();
    bool queueExists(const std::string& queue);
    std::vector<IPPGroup> getJobs(
        const std::optional<std::string>& queue, const std::string& which, const std::vector<std::string>& requested);
    IPPGroup getJobAttributes(int jobID, const std::vector<std::string>& requested);
    void cancelJob(int jobID);
    // The queue's PPD text, or nothing when cupsd has none for it.
    std::optional<std::string> getPPD(const std::string& queue);
    // The queue's PPD as cupsd sends it (the bytes a driver reads), or
    // nothing when cupsd has none for it.
    std::optional<std::string> getPPDBytes(const std::string& queue);
    // An operation on a queue without attributes of its own: Pause-Printer,
    // Resume-Printer, CUPS-Accept-Jobs, CUPS-Reject-Jobs or Cancel-Jobs.
    void printerOperation(std::uint16_t operation, const std::string& queue);
    // CUPS-Move-Job: the job to the queue `to`.
    void moveJob(int jobID, const std::string& to);

    // Create-Printer-Subscriptions for the whole server: cupsd keeps the
    // events named (printer-added, printer-modified, ...) for this client to
    // fetch, for `leaseSeconds`. The subscription's id.
    int subscribe(const std::vector<std::string>& events, int leaseSeconds);
    // Get-Notifications: the event-notification groups the subscription holds
    // from the sequence number `from` on, in order, without waiting for more.
    std::vector<IPPGroup> notifications(int subscription, int from);
    // Cancel-Subscription.
    void unsubscribe(int subscription);

    // "/printers/" and the percent-encoded queue name.
    static std::string printerResource(const std::string& queue);

    // Each single read or write of a request waits at most this long.
    static constexpr int timeoutSeconds = 15;
    // A whole request ends after this long, even while cupsd keeps sending.
    static constexpr int deadlineSeconds = UnixSocketHTTP::deadlineSeconds;

    // Request ids run from 1 to 2147483647 and then start again at 1.
    static constexpr std::int32_t maximumRequestID = 2147483647;

    // The Authorization value that answers cupsd's 401 challenge on its local
    // socket, as the CUPS tools answer it, from the schemes `offered` (the
    // WWW-Authenticate header): root's local certificate ("Local" and the
    // certificate in `stateDirectory`/certs/0) when `root` and the scheme is
    // offered and the file holds one, else "PeerCred" and `loginName`, which
    // cupsd checks against the socket's peer credentials. Never a password:
    // nothing when neither scheme can be used.
    static std::optional<std::string> localAuthorization(
        const std::string& offered, bool root, const std::string& stateDirectory, const std::string& loginName);

private:
    // Stamps the next request id, POSTs the message and gives the decoded
    // reply; an IPP error status is thrown as TarnelError::ipp.
    IPPMessage send(IPPMessage message, const std::string& resource);
    std::int32_t takeRequestID();
    // One exchange with cupsd; a 401 answered once more with the local
    // credentials (localAuthorization) when cupsd offers a scheme for them.
    UnixSocketHTTP::Response exchange(const std::string& method, const std::string& resource,
        const std::optional<std::string>& contentType, const Bytes& body);

    std::string socketPath_;
    // Why this client may not talk to cupsd (the server named another host).
    std::optional<std::string> refusal_;
    std::atomic<std::int32_t> nextRequestID_ { 1 };
};

} // namespace DudiVed
