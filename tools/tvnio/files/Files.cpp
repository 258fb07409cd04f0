// SPDX-License-Identifier: MIT
#include "files/Files.h"

#include "files/SignalCleanup.h"
#include "json/JsonText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvnio {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "read error"; }

// At most `limit` bytes; more is a failure that says so, found by reading one byte more.
bool ReadStream(std::istream& in, std::size_t limit, std::string* bytes, std::string* why) {
    char chunk[1 << 16];
    bytes->clear();
    while (in && bytes->size() <= limit) {
        errno = 0;
        in.read(chunk,
                static_cast<std::streamsize>(std::min(sizeof chunk, limit + 1 - bytes->size())));
        bytes->append(chunk, static_cast<std::size_t>(in.gcount()));
        // A failed read sets the bad flag (the stream buffer's own exception is caught there).
        if (in.bad()) {
            *why = Reason(errno);
            return false;
        }
    }
    if (bytes->size() <= limit) return true;
    *why = "it holds more than " + std::to_string(limit) + " bytes, the most that is read";
    bytes->clear();
    return false;
}

// The file that `path` names, following symbolic links (at most 40, as the system does).
fs::path FollowLinks(fs::path path) {
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path next = fs::read_symlink(path, error);
        if (error) return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The owner and group of the file replaced, where this process may give them: root may give
// any, an owner its own file's group if it belongs to it. Else the new file stays this
// process's, as any file it creates.
void KeepOwner(int fd, const struct stat& status) {
    if (fchown(fd, status.st_uid, status.st_gid) == 0) return;
    [[maybe_unused]] const int groupOnly = fchown(fd, static_cast<uid_t>(-1), status.st_gid);
}

bool Failed(int error, std::string* why) {
    *why = error != 0 ? std::strerror(error) : "write error";
    return false;
}

}  // namespace

bool ReadAll(const std::string& path, std::size_t limit, std::string* bytes, std::string* why) {
    if (path == "-") return ReadStream(std::cin, limit, bytes, why);
    std::error_code error;
    if (fs::is_directory(path, error)) {
        *why = std::strerror(EISDIR);
        return false;
    }
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        *why = Reason(errno);
        return false;
    }
    return ReadStream(file, limit, bytes, why);
}

Output::Output(const std::string& path) {
    if (path.empty()) throw std::runtime_error("cannot write \"\": " + Reason(ENOENT));
    if (path == "-") {
        std::cout.flush();
        Use(STDOUT_FILENO, false);
        m_saved = std::cout.rdbuf(m_buffer.get());
        m_stream = &std::cout;
        return;
    }
    struct stat status {};
    // What is no regular file is opened by its own name, the system following its links: the
    // links of /dev/stdout (through /proc) name no path that could be followed by hand.
    const bool inPlace = stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    const fs::path target = inPlace ? fs::path(path) : FollowLinks(path);
    const bool exists = inPlace || stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        throw std::runtime_error("cannot write " + Printable(path) + ": " + std::strerror(errno));
    }
    if (exists && !S_ISREG(status.st_mode)) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0)
            throw std::runtime_error("cannot write " + Printable(path) + ": " +
                                     std::strerror(errno));
        Use(fd, true);
        return;
    }
    // A file that may not be written to is not replaced either, although its folder would let
    // a rename do it.
    if (exists && access(target.c_str(), W_OK) != 0) {
        throw std::runtime_error("cannot write " + Printable(path) + ": " + std::strerror(errno));
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (folder / ("." + target.filename().string() + ".tvnio-XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd;
    {
        // No signal between the file's creation and its registration can leave it behind.
        const SignalsHeld held;
        fd = mkstemp(buffer.data());
        if (fd >= 0) RemoveOnSignal(buffer.data());
    }
    if (fd < 0) {
        throw std::runtime_error("cannot write a temporary file beside " + Printable(path) + ": " +
                                 std::strerror(errno));
    }
    if (exists) KeepOwner(fd, status);  // first: a change of owner may clear set-id bits
    const mode_t mode = exists ? status.st_mode & 07777 : NewFileMode();
    if (fchmod(fd, mode) != 0) {
        const int error = errno;
        close(fd);
        unlink(buffer.data());
        KeepOnSignal();
        throw std::runtime_error("cannot write " + Printable(path) + ": " + std::strerror(error));
    }
    try {
        m_temp = buffer.data();
        m_target = target.string();
        Use(fd, true);
    } catch (...) {  // out of memory: no destructor will run to remove the file
        close(fd);
        unlink(buffer.data());
        KeepOnSignal();
        throw;
    }
}

void Output::Use(int fd, bool closes) {
    m_fd = fd;
    m_closes = closes;
    m_buffer = std::make_unique<WriteBuffer>(fd);
    m_file.rdbuf(m_buffer.get());
}

Output::~Output() {
    if (m_saved != nullptr) std::cout.rdbuf(m_saved);
    if (m_closes) close(m_fd);
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        KeepOnSignal();
    }
}

bool Output::Patch(std::uint64_t offset, const std::string& bytes) {
    if (m_temp.empty() || m_stream->fail()) return false;
    if (m_buffer->Patch(offset, bytes.data(), bytes.size())) return true;
    m_stream->setstate(std::ios::badbit);
    return false;
}

bool Output::Commit(std::string* why) {
    m_stream->flush();
    if (m_stream->fail()) return Failed(m_buffer->Error(), why);
    if (!m_closes) return true;
    // The data reach the disk before the name moves, so that a crash leaves the old file or
    // the new one, never a part of the new one.
    if (!m_temp.empty() && fsync(m_fd) != 0) return Failed(errno, why);
    m_closes = false;
    if (close(m_fd) != 0) return Failed(errno, why);
    if (m_temp.empty()) return true;
    if (rename(m_temp.c_str(), m_target.c_str()) != 0) return Failed(errno, why);
    KeepOnSignal();
    m_temp.clear();
    return true;
}

}  // namespace tvnio
