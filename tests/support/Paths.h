// The two ways the streams move bytes: straight on the stream buffer (the default wherever it
// cannot be told apart), and byte by byte through put and get. A stream with a tied stream
// always takes the byte-by-byte way, so every test can run over both and show they agree.
#pragma once

#include <ios>
#include <ostream>
#include <sstream>
#include <string>

namespace tvntest {

enum class Path { Direct, ByteByByte };

constexpr Path kBothPaths[] = {Path::Direct, Path::ByteByByte};

inline std::string Name(Path path) { return path == Path::Direct ? "direct" : "byte by byte"; }

// Sets `stream` up to take `path`. Flushing the tied stream does nothing visible.
inline void Use(std::ios& stream, Path path) {
    static std::ostringstream tie;
    stream.tie(path == Path::ByteByByte ? &tie : nullptr);
}

}  // namespace tvntest
