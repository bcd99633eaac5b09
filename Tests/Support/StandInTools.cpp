/*
 * Points the CUPS tool runner at a temporary folder of /bin/sh scripts while the object lives; the
 * destructor points it back to no folder and clears whatever deadline is set.
 */
#include "Support/StandInTools.h"

#include "DudiVed/CupsAccess/CupsTools.h"

namespace TestSupport {

StandInTools::StandInTools() { DudiVed::CupsTools::setToolDirectory(directory_.path()); }

StandInTools::StandInTools(const std::string& name, const std::string& body, bool executable)
    : StandInTools()
{
    tool(name, body, executable);
}

StandInTools::~StandInTools()
{
    DudiVed::CupsTools::setToolDirectory("");
    DudiVed::CupsTools::setDeadline(std::nullopt);
}

void StandInTools::tool(const std::string& name, const std::string& body, bool executable) const
{
    std::string script = "#!/bin/sh\n" + body;
    // Guarantees a final line break, so the last command of the body is complete.
    if (!script.ends_with('\n')) script += '\n';
    directory_.write(name, script, executable);
}

void StandInTools::unstartable(const std::string& name) const { directory_.write(name, "not a program\n", false); }

void StandInTools::setDeadline(std::chrono::seconds limit) const { DudiVed::CupsTools::setDeadline(limit); }

} // namespace TestSupport
