// SPDX-License-Identifier: MIT
// The inline fast paths, compiled once more here with the library's optimisation, for callers
// that are built without any (<tarvon/io/detail/FastPath.h> says why). Exported in every build;
// each is exactly its inline form.
#include <tarvon/io/DataInputStream.h>
#include <tarvon/io/DataOutputStream.h>

namespace tarvon::io {

void CDataOutputStream::WriteRawOutOfLine(const char* bytes, std::size_t count) {
    WriteRaw(bytes, count);
}
void CDataOutputStream::WriteBig16OutOfLine(std::uint16_t v) { WriteBig16(v); }
void CDataOutputStream::WriteBig32OutOfLine(std::uint32_t v) { WriteBig32(v); }
void CDataOutputStream::WriteBig64OutOfLine(std::uint64_t v) { WriteBig64(v); }

void CDataOutputStream::Batch::PutOutOfLine(const void* bytes, std::size_t count) {
    Put(bytes, count);
}
void CDataOutputStream::Batch::PutBig16OutOfLine(std::uint16_t v) { PutBig16(v); }
void CDataOutputStream::Batch::PutBig32OutOfLine(std::uint32_t v) { PutBig32(v); }
void CDataOutputStream::Batch::PutBig64OutOfLine(std::uint64_t v) { PutBig64(v); }

std::uint8_t CDataInputStream::ReadBig8OutOfLine() { return ReadBig8(); }
std::uint16_t CDataInputStream::ReadBig16OutOfLine() { return ReadBig16(); }
std::uint32_t CDataInputStream::ReadBig32OutOfLine() { return ReadBig32(); }
std::uint64_t CDataInputStream::ReadBig64OutOfLine() { return ReadBig64(); }

std::uint8_t CDataInputStream::Batch::Take8OutOfLine() { return Take8(); }
std::uint16_t CDataInputStream::Batch::Take16OutOfLine() { return Take16(); }
std::uint32_t CDataInputStream::Batch::Take32OutOfLine() { return Take32(); }
std::uint64_t CDataInputStream::Batch::Take64OutOfLine() { return Take64(); }

}  // namespace tarvon::io
