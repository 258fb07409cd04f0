// SPDX-License-Identifier: MIT
// Replay: an input whose first bytes were read ahead (to tell JSON lines from a document) and
// are given again before the rest.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

namespace tvnio {

// A stream buffer that gives `held` and then what `source` (borrowed: it must outlive this)
// gives, as it gives it: what `source` throws on a failed read is thrown on, and
// in_avail() counts only what is held or what `source` holds already.
class Replay : public std::streambuf {
public:
    Replay(std::streambuf* source, std::string held);

protected:
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char* into, std::streamsize count) override;
    std::streamsize showmanyc() override;

private:
    bool Holds() const { return gptr() != nullptr && gptr() < egptr(); }

    std::streambuf* m_source;
    std::string m_held;
};

// Reads the first bytes of `source` (`waitFd`, its descriptor or -1, is waited for while a
// non-blocking one has nothing yet): the blank lines, which are counted in *blankLines and
// dropped as they are read, then into *held the first line that is not blank, up to its '\n'
// or kPeekLimit bytes of it. *line is that line (without its '\n'); *whole whether it ended
// within the limit. Memory: kPeekLimit bytes at most, however many blank lines come first.
// Returns false, with the system's reason in *why, if a read failed.
constexpr std::size_t kPeekLimit = std::size_t{1} << 20;
bool PeekFirstLine(std::streambuf* source, int waitFd, std::string* held, std::string* line,
                   bool* whole, long* blankLines, std::string* why);

// Appends all the rest of `source` to *text; false with the reason in *why if a read failed.
bool ReadRest(std::streambuf* source, int waitFd, std::string* text, std::string* why);

}  // namespace tvnio
