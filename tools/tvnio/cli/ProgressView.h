// SPDX-License-Identifier: MIT
// ProgressView: the progress of a run on standard error, where it belongs, and out of the way
// of the run's messages.
#pragma once

#include "decode/Input.h"
#include "files/Progress.h"

#include <memory>
#include <optional>
#include <streambuf>

namespace tvnio {

// While it stands, counts what `input` reads and shows it as a Progress line on standard error,
// if that is a terminal, the output is not (`toStandardOutput` and standard output a terminal:
// the line would break up what is shown there), and not `quiet`; never in a pipe or a file. The
// line appears after a second (TVNIO_PROGRESS_DELAY_MS, for tests, sets the milliseconds), with
// percent and time left where the input's size is known, and without escapes on TERM=dumb. Whatever
// std::cerr writes meanwhile takes the line away first, so that a message starts on a clean line.
// `input` must outlive the view.
class ProgressView {
public:
    ProgressView(Input& input, bool quiet, bool toStandardOutput);
    ~ProgressView();
    ProgressView(const ProgressView&) = delete;
    ProgressView& operator=(const ProgressView&) = delete;

private:
    // Passes everything to the stream buffer it stands in for, after clearing the line.
    class ClearFirst : public std::streambuf {
    public:
        ClearFirst(std::streambuf* inner, Progress& progress)
            : m_inner(inner), m_progress(progress) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return m_inner->pubsync(); }

    private:
        std::streambuf* m_inner;
        Progress& m_progress;
    };

    Input& m_input;
    std::optional<Progress> m_progress;
    std::unique_ptr<ClearFirst> m_errors;
    std::streambuf* m_saved = nullptr;  // std::cerr's own buffer, while m_errors stands in
};

}  // namespace tvnio
