// The application: exactly one window, 980 x 640, whose content is the
// ContentView; its title is the selected queue's name, else "Tarnel".
#pragma once

#include <QMainWindow>

#include <memory>

class TarnelApp {
public:
    TarnelApp() = default;
    // The one window of the application.
    std::unique_ptr<QMainWindow> body() const;
    // Runs the application's main loop with its window; returns 0 when it ends.
    static int main(int argc, char** argv);
};
