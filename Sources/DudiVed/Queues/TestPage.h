// The generated test page: a one-page US Letter PDF of line art, printed when
// CUPS has no test page of its own installed.
#pragma once

#include <string>

namespace DudiVed::QueueActions {

// Writes the generated test page ("tarnel-testpage.pdf" in the user's private
// temporary directory, replaced atomically) and returns its path. Throws
// TarnelError::failed.
std::string generatedTestPage(const std::string& queue);

} // namespace DudiVed::QueueActions
