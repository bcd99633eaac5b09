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

    // Qt's raster painting hands any fill of more than a few dozen spans (a
    // cosmetic line across the toolbar, a gradient) to the global thread
    // pool and waits for it, and that pool starts a thread per core on the
    // first such fill: the window's first paint waited for eight threads to
    // be created and scheduled. Nothing else of ours uses that pool (our work
    // has pools of its own), and fills of a window this size gain nothing
    // from being split. One thread, kept for the life of the program, so that
    // a paint after a quiet spell does not start it again. Called once, first
    // thing in the process.
    //
    // Measured with Qt 6.4.2 (Debian 12's qt6-base). After a Qt upgrade,
    // check that its raster painting still hands fills to the global pool (a
    // later Qt may give painting a pool of its own, which this does not
    // reach), and compare the first paint that bench_window_start reports
    // with and without this call: drop it when it no longer gains.
    static void paintWithOneHelperThread();
};
