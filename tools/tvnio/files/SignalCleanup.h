// SPDX-License-Identifier: MIT
// SignalCleanup: the one temporary file that a fatal signal must not leave behind.
//
// Contract
// - While a file is registered, SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ remove it and then
//   end the process by the same signal, with the system's default action, so that the caller
//   sees what it would have seen without the tool's handler (a shell's 130, 143...). A signal
//   that was ignored when the tool started stays ignored: `nohup` and `trap '' HUP` keep
//   working.
// - The handler only calls unlink(2), signal(2) and raise(2), which are async-signal-safe, on
//   a name copied into storage of its own before it was registered.
// - One file at a time, registered from one thread.
#pragma once

#include <csignal>

namespace tvnio {

// The signals held back while a temporary file is created and registered, so that none comes
// between: use as `SignalsHeld held;` around mkstemp and RemoveOnSignal.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_saved;
};

// Registers `path` (at most 4095 bytes; a longer one is not registered) to be removed by a
// fatal signal, installing the handlers the first time.
void RemoveOnSignal(const char* path);
// Forgets the registered file: it was renamed or removed.
void KeepOnSignal();

}  // namespace tvnio
