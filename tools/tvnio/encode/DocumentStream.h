// SPDX-License-Identifier: MIT
// DocumentStream: a JSON document read as it arrives, its events handed out in order.
//
// A thread of its own reads the input in pieces and parses it; its events wait in a queue of a
// few blocks (some thousands of events or a MiB of text each), so that memory stays bounded
// whatever the document's size, a string being held whole while it is in the queue. The
// document's errors are those of DocumentError; a failed read is DocumentReadError; either is
// thrown where the consumer reaches it, and a NUL byte anywhere in the input is reported in
// place of a later error of the text, as a read error is in place of both.
//
// The input is borrowed: it must outlive the object, and nobody else may read it meanwhile.
// One consumer thread. The destructor stops the reading thread and waits for it.
#pragma once

#include "encode/DocumentEvents.h"

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>

namespace tvnio {

class DocumentStream : public EventSource {
public:
    // `held` are the input's bytes already read from `input`, before the rest; the first of
    // them is on line `firstLine`.
    DocumentStream(std::streambuf* input, std::string held, std::size_t firstLine);
    ~DocumentStream() override;
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    const Event& Peek() override;
    void Next() override;

    // Reads the rest of the input and throws what is wrong in it, if anything: for the
    // document's first error to count before any trouble that was found in its values.
    void Finish();

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

}  // namespace tvnio
