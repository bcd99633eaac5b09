// Every library call that blocks on cupsd's socket, a child process or a
// driver's files announces itself here before it starts. The application's
// tests install an observer to prove that none of them runs on the GUI
// thread; the product installs none.
#pragma once

namespace DudiVed::BlockingCalls {

using Observer = void (*)(const char* what);

// Installs the observer (nullptr removes it); it may be called on any thread.
void setObserver(Observer observer);
void announce(const char* what);

} // namespace DudiVed::BlockingCalls
