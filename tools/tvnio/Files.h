// SPDX-License-Identifier: MIT
// The tool's files: inputs read whole with their errors reported, and an output that replaces
// the user's file only once it has been written in full.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

namespace tvnio {

// Reads all of `path` ("-" for standard input) into *bytes. Returns false, with the system's
// reason in *why, if it cannot be opened or a read fails (a folder, an I/O error).
bool ReadAll(const std::string& path, std::string* bytes, std::string* why);

// Where a stream of bytes goes.
// - "-": standard output.
// - A regular file, a name that does not exist yet, or a symbolic link to either (followed to
//   the file it names): a temporary file in the same folder, renamed over the file by Commit()
//   with the file's permissions (a new file gets those the umask allows). Until then the file
//   is untouched; without Commit(), or if Commit() fails, the temporary file is removed.
// - Anything else (a device, a pipe): written in place, never replaced.
class Output {
public:
    // Throws std::runtime_error, saying why, if the output cannot be opened.
    explicit Output(const std::string& path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::ostream& Stream() { return *m_stream; }
    // Whether Commit() would put a temporary file in place of the user's file.
    bool Replaces() const { return !m_temp.empty(); }
    // Flushes everything (the data reach the disk before a rename) and puts the file in place.
    // Returns false, with the reason in *why, if any write, the flush or the rename failed.
    bool Commit(std::string* why);

private:
    std::ofstream m_file;
    std::ostream* m_stream;
    std::string m_temp;    // the temporary file while it is not committed; else empty
    std::string m_target;  // the file it replaces
};

}  // namespace tvnio
