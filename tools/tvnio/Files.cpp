// SPDX-License-Identifier: MIT
#include "Files.h"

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

bool ReadStream(std::istream& in, std::string* bytes, std::string* why) {
    char chunk[1 << 16];
    bytes->clear();
    while (in) {
        errno = 0;
        in.read(chunk, sizeof chunk);
        bytes->append(chunk, static_cast<std::size_t>(in.gcount()));
        // A failed read sets the bad flag (the stream buffer's own exception is caught there).
        if (in.bad()) {
            *why = Reason(errno);
            return false;
        }
    }
    return true;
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

}  // namespace

bool ReadAll(const std::string& path, std::string* bytes, std::string* why) {
    if (path == "-") return ReadStream(std::cin, bytes, why);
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
    return ReadStream(file, bytes, why);
}

Output::Output(const std::string& path) : m_stream(&std::cout) {
    if (path == "-") return;
    const fs::path target = FollowLinks(path);
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    if (exists && !S_ISREG(status.st_mode)) {
        errno = 0;
        m_file.open(target, std::ios::binary | std::ios::trunc);
        if (!m_file.is_open()) {
            throw std::runtime_error("cannot write " + path + ": " + Reason(errno));
        }
        m_stream = &m_file;
        return;
    }
    // A file that may not be written to is not replaced either, although its folder would let
    // a rename do it.
    if (exists && access(target.c_str(), W_OK) != 0) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (folder / ("." + target.filename().string() + ".tvnio-XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        throw std::runtime_error("cannot write a temporary file beside " + path + ": " +
                                 std::strerror(errno));
    }
    m_temp = buffer.data();
    m_target = target.string();
    const mode_t mode = exists ? status.st_mode & 07777 : NewFileMode();
    const bool moded = fchmod(fd, mode) == 0;
    const int modeError = errno;
    close(fd);
    if (!moded) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(modeError));
    }
    m_file.open(m_temp, std::ios::binary | std::ios::trunc);
    if (!m_file.is_open()) {
        throw std::runtime_error("cannot write " + path + ": " + Reason(errno));
    }
    m_stream = &m_file;
}

Output::~Output() {
    if (!m_temp.empty()) {
        m_file.close();
        unlink(m_temp.c_str());
    }
}

bool Output::Commit(std::string* why) {
    errno = 0;
    m_stream->flush();
    if (m_stream == &m_file) m_file.close();  // closing flushes once more, and can fail too
    if (m_stream->fail()) {
        *why = Reason(errno);
        return false;
    }
    if (m_temp.empty()) return true;
    // The data reach the disk before the name moves, so that a crash leaves the old file or
    // the new one, never a part of the new one.
    const int fd = open(m_temp.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) {
        *why = std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    close(fd);
    if (rename(m_temp.c_str(), m_target.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    m_temp.clear();
    return true;
}

}  // namespace tvnio
