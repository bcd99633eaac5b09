// Stand-ins for the CUPS tools: shell scripts in a temporary folder that the
// tool runner uses instead of the real tools while the object lives.
#pragma once

#include "Support/PrivateCupsd.h"

#include <chrono>
#include <string>

namespace TestSupport {

class StandInTools {
public:
    StandInTools();
    // With one stand-in from the start (see tool()).
    StandInTools(const std::string& name, const std::string& body, bool executable = true);
    ~StandInTools();
    StandInTools(const StandInTools&) = delete;
    StandInTools& operator=(const StandInTools&) = delete;

    // The tool `name` as a /bin/sh script with this body (a line break is
    // added when it has none at the end); not executable on request.
    void tool(const std::string& name, const std::string& body, bool executable = true) const;
    // A file that is there but cannot be started.
    void unstartable(const std::string& name) const;
    // Every tool run's deadline while the stand-ins live.
    void setDeadline(std::chrono::seconds limit) const;
    const std::string& path() const { return directory_.path(); }

private:
    TemporaryDirectory directory_;
};

} // namespace TestSupport
