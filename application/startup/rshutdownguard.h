#pragma once
// The shutdown guard. Once the main window is gone the program only frees
// what is left and writes its settings back. A fatal signal in that stretch
// ends the process at once: one line on the standard error names the signal
// and the exit status is 128 + the signal's number, so a crash while closing
// is never a hang and never reported as a clean end.
//
// The program arms the guard before it makes its main window, and the main
// window installs it when it is destroyed; a main window made by a test
// leaves the process's signal handling alone.
namespace rShutdownGuard {

void Arm();
bool Armed();
// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, run
// on an alternate signal stack of the calling thread (the one that ends the
// program), so that a stack overflow there is reported too.
void Install();

}  // namespace rShutdownGuard
