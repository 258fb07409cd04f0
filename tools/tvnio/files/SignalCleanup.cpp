// SPDX-License-Identifier: MIT
#include "files/SignalCleanup.h"

#include <cstring>

#include <unistd.h>

namespace tvnio {
namespace {

// Keeps one path in static storage with a flag beside it, which the signal handler reads. A caller
// holds the signals back with SignalsHeld, creates its file, then arms with RemoveOnSignal.
// KeepOnSignal only lowers the flag; the handlers stay installed.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// The registered name; g_armed says whether it is whole. The handler reads them only.
char g_path[4096];
volatile std::sig_atomic_t g_armed = 0;
bool g_installed = false;

extern "C" void RemoveAndDie(int signal) {
    if (g_armed != 0) ::unlink(g_path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered once this handler returns, the signal being unblocked
}

void Install() {
    for (const int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndDie;
        sigemptyset(&action.sa_mask);
        // Blocks the others while the handler runs, so a second signal cannot cut in before the
        // unlink.
        for (const int other : kSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
    g_installed = true;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &m_saved);
}

// Restores the saved mask, so signals blocked earlier stay blocked; a pending one arrives here.
SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &m_saved, nullptr); }

void RemoveOnSignal(const char* path) {
    // Disarmed before the copy, lest a signal midway unlink a half-written name.
    g_armed = 0;
    const std::size_t size = std::strlen(path);
    if (size >= sizeof g_path) return;
    std::memcpy(g_path, path, size + 1);
    if (!g_installed) Install();
    g_armed = 1;
}

void KeepOnSignal() { g_armed = 0; }

}  // namespace tvnio
