// SPDX-License-Identifier: MIT
#include "cli/ProgressView.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace tvnio {

namespace {

// The wait before the line first appears: a second, so that short runs never show it.
std::chrono::milliseconds Delay() {
    const char* text = std::getenv("TVNIO_PROGRESS_DELAY_MS");
    unsigned long ms = 1000;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        unsigned long given = 0;
        const auto read = std::from_chars(text, end, given);
        // Only a whole decimal number counts: "250" waits 250 ms, while "", "-1", "250ms" or a
        // number too large leave the 1000.
        if (read.ec == std::errc() && read.ptr == end && end != text) ms = given;
    }
    return std::chrono::milliseconds(ms);
}

}  // namespace

ProgressView::ProgressView(Input& input, bool quiet, bool toStandardOutput) : m_input(input) {
    // Returning early leaves m_progress empty, which tells the destructor that there is nothing to
    // undo.
    if (quiet || ::isatty(STDERR_FILENO) != 1) return;
    if (toStandardOutput && ::isatty(STDOUT_FILENO) == 1) return;
    const char* term = std::getenv("TERM");
    const bool escapes = term == nullptr || std::strcmp(term, "dumb") != 0;
    m_progress.emplace(STDERR_FILENO, input.Left(), escapes, Delay());
    // The callback holds `this`, so the view must stay where it is until the destructor takes the
    // callback back.
    m_input.CountReads([this](std::size_t bytes) { m_progress->Read(bytes); });
    m_errors = std::make_unique<ClearFirst>(std::cerr.rdbuf(), *m_progress);
    m_saved = std::cerr.rdbuf(m_errors.get());
}

ProgressView::~ProgressView() {
    if (!m_progress) return;
    m_input.CountReads({});
    // Before m_errors is destroyed, since std::cerr outlives this view and would keep writing
    // through it.
    std::cerr.rdbuf(m_saved);
    m_progress->Clear();
}

ProgressView::ClearFirst::int_type ProgressView::ClearFirst::overflow(int_type c) {
    // Clears the progress line first, so that a message does not land in the middle of it.
    m_progress.Clear();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return m_inner->sputc(traits_type::to_char_type(c));
}

std::streamsize ProgressView::ClearFirst::xsputn(const char* s, std::streamsize n) {
    m_progress.Clear();
    return m_inner->sputn(s, n);
}

}  // namespace tvnio
