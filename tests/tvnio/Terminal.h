// SPDX-License-Identifier: MIT
// Running a command on a terminal of its own (a pseudo-terminal), for the tests of what the
// tool shows only there: colour and progress.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace tvntest {

// Runs `command` through the shell with standard input, output and error on a terminal, and
// returns what reached the terminal.
inline std::string ThroughATerminal(const std::string& command) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has gone
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

}  // namespace tvntest
