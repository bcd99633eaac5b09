// The four queue commands that the window carries out itself, with a
// confirmation dialog or a sheet: cancel all jobs, delete, modify and a quick
// action. The window makes them (ContentView::sidebarActions) and hands them
// to its queue commands, which the sidebar's row menu and the toolbar show;
// the commands call them on the GUI thread with the queue they act on and
// await nothing from them.
#pragma once

#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/PrinterSummary.h"

#include <functional>

struct SidebarActions {
    std::function<void(const PrinterSummary&)> cancelAll;
    std::function<void(const PrinterSummary&)> deleteQueue;
    std::function<void(const PrinterSummary&)> modify;
    std::function<void(const DudiVed::QuickAction&, const PrinterSummary&)> quick;
};
