// The IPP client of the local cupsd, and the library's error type.
#pragma once

#include "DudiVed/IPP/IPPTypes.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace DudiVed {

namespace IPPStatus {
    inline constexpr std::uint16_t notFound = 0x0406;
    // The name of a status code, or "ipp-status-0x%04x".
    std::string name(std::uint16_t code);
} // namespace IPPStatus

// The error of the library's own failures; description() is the user's text.
class TarnelError : public std::exception {
public:
    struct Usage {
        std::string text;
    };
    struct Transport {
        std::string text;
    };
    struct IPP {
        std::uint16_t status = 0;
        std::optional<std::string> message;
    };
    struct Failed {
        std::string text;
    };
    using Case = std::variant<Usage, Transport, IPP, Failed>;

    explicit TarnelError(Case value);

    static TarnelError usage(std::string text) { return TarnelError(Usage { std::move(text) }); }
    static TarnelError transport(std::string text) { return TarnelError(Transport { std::move(text) }); }
    static TarnelError ipp(std::uint16_t status, std::optional<std::string> message = std::nullopt)
    {
        return TarnelError(IPP { status, std::move(message) });
    }
    static TarnelError failed(std::string text) { return TarnelError(Failed { std::move(text) }); }

    const Case& value() const { return value_; }
    template <typename T> const T* as() const { return std::get_if<T>(&value_); }
    // True for an IPP error with the client-error-not-found status.
    bool isNotFound() const;

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Case value_;
    std::string description_;
};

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
    // An operation on a queue without attributes of its own: Pause-Printer,
    // Resume-Printer, CUPS-Accept-Jobs, CUPS-Reject-Jobs or Cancel-Jobs.
    void printerOperation(std::uint16_t operation, const std::string& queue);
    // CUPS-Move-Job: the job to the queue `to`.
    void moveJob(int jobID, const std::string& to);

    // "/printers/" and the percent-encoded queue name.
    static std::string printerResource(const std::string& queue);

    static constexpr int timeoutSeconds = 15;

    // Request ids run from 1 to 2147483647 and then start again at 1.
    static constexpr std::int32_t maximumRequestID = 2147483647;

private:
    // Stamps the next request id, POSTs the message and gives the decoded
    // reply; an IPP error status is thrown as TarnelError::ipp.
    IPPMessage send(IPPMessage message, const std::string& resource);
    std::int32_t takeRequestID();

    std::string socketPath_;
    // Why this client may not talk to cupsd (the server named another host).
    std::optional<std::string> refusal_;
    std::atomic<std::int32_t> nextRequestID_ { 1 };
};

} // namespace DudiVed
