// A small IPP printer on the loopback interface, for cupsd to ask when it
// makes an IPP Everywhere queue's PPD: it answers Get-Printer-Attributes with
// the attributes of a plain monochrome raster printer after a delay, or never.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class StandInPrinter {
public:
    // The printer's make and model.
    static constexpr const char* makeAndModel = "Tarnel StandIn 9";

    // Answers every request after `delay`; without one, never answers (and
    // keeps each connection open until it goes).
    explicit StandInPrinter(std::optional<std::chrono::milliseconds> delay);
    ~StandInPrinter();
    StandInPrinter(const StandInPrinter&) = delete;
    StandInPrinter& operator=(const StandInPrinter&) = delete;

    // ipp://127.0.0.1:<port>/ipp/print
    std::string uri() const;
    // How many requests have arrived so far.
    std::size_t requestCount() const;

private:
    void serve();
    void serveConnection(int fd);

    std::optional<std::chrono::milliseconds> delay_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = { -1, -1 };
    mutable std::mutex mutex_;
    std::size_t requests_ = 0;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

} // namespace TestSupport
