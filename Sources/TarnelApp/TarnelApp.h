// The application: exactly one window, 980 x 640 where the screen has room
// for it, whose content is the ContentView; its title is the selected
// queue's name, else "Tarnel".
#pragma once

#include <QMainWindow>

#include <memory>

class TarnelApp {
public:
    TarnelApp() = default;
    // The one window of the application.
    std::unique_ptr<QMainWindow> body() const;
    // Shows the window and runs the main loop until it is closed, then ends
    // the work under way promptly (Workers::finish): true when nothing runs
    // any more.
    bool run() const;
    // Runs the application's main loop with its window; returns 0 when it
    // ends, or ends the process at once when a tool run would hold it up.
    static int main(int argc, char** argv);
};
