// The files QSettings keeps the program's settings in. QSettings opens and
// reads such a file whole when it is first made, on the GUI thread: a FIFO
// there would keep it, and the window, waiting for ever, and a device would
// feed it without end.
#pragma once

#include <QString>

#include <optional>

namespace SettingsFiles {

// Call before the first QSettings is made, once the application's and the
// organization's names are set. When a file QSettings would read is there
// but is no regular file, every QSettings of this run reads and writes a
// folder of its own instead (the settings then last for this run only), the
// file is left as it is, and a warning on the log names it; gives that file.
// Nothing otherwise. Later calls change nothing and give the same.
std::optional<QString> avoidUnreadable();

} // namespace SettingsFiles
