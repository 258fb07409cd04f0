// SPDX-License-Identifier: MIT
// The tool's files: a bounded input read whole with its errors reported, and an output that
// replaces the user's file only once it has been written in full.
#pragma once

#include "files/WriteBuffer.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace tvnio {

// Reads all of `path` ("-" for standard input) into *bytes, if it holds `limit` bytes at most.
// Returns false, with the reason in *why, if it cannot be opened, a read fails (a folder, an
// I/O error), or it holds more (found after limit + 1 bytes, whatever its size).
bool ReadAll(const std::string& path, std::size_t limit, std::string* bytes, std::string* why);

// Where a stream of bytes goes. Every write goes through a WriteBuffer, so that a failure names
// its real reason (a full disk, a file too large) however long before Commit() it happened.
// - "-": standard output; while the Output lives, std::cout writes through its buffer too.
// - A regular file, a name that does not exist yet, or a symbolic link to either (followed to
//   the file it names): a temporary file in the same folder, renamed over the file by Commit()
//   with the file's permissions, and its owner and group where this process may give them
//   (root may; an owner may give its own group). A new file gets the permissions that the umask
//   allows. Until then the file is untouched; without Commit(), or if Commit() fails, the
//   temporary file is removed, and a fatal signal meanwhile removes it too (SignalCleanup.h). The
//   rename replaces this name only: other hard links to the file keep the old data.
// - Anything else (a device, a pipe): written in place, never replaced.
class Output {
public:
    // Throws std::runtime_error, saying why, if the output cannot be opened (an empty name
    // cannot).
    explicit Output(const std::string& path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::ostream& Stream() { return *m_stream; }
    // Whether Commit() would put a temporary file in place of the user's file.
    bool Replaces() const { return !m_temp.empty(); }
    // Writes `bytes` over those written at `offset` (WriteBuffer::Patch), for an output that
    // Replaces() only: a file written from its start. Returns false if the output has failed;
    // then Commit() says why.
    bool Patch(std::uint64_t offset, const std::string& bytes);
    // Flushes everything (the data reach the disk before a rename) and puts the file in place.
    // Returns false, with the reason in *why, if any write, the flush, the close or the rename
    // failed.
    bool Commit(std::string* why);

private:
    void Use(int fd, bool closes);

    std::unique_ptr<WriteBuffer> m_buffer;
    std::ostream m_file{nullptr};  // over m_buffer, for a file
    std::ostream* m_stream = &m_file;
    int m_fd = -1;
    bool m_closes = false;              // whether m_fd is this object's to close
    std::streambuf* m_saved = nullptr;  // std::cout's own buffer, while m_buffer stands in
    std::string m_temp;                 // the temporary file while it is not committed; else empty
    std::string m_target;               // the file it replaces
};

}  // namespace tvnio
