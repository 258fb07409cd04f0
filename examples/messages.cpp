// SPDX-License-Identifier: MIT
// Reads messages from a non-blocking socket while a writer thread sends them in random pieces
// with random pauses: each message is read in a read transaction, which rolls back when the
// message has not all arrived, so that the same reads run again once more data is there.
// Some messages hold a large array: FillTransaction collects what the read that ran out still
// lacks, and the reads run again only once it is all there, so a large value costs a few
// attempts however finely it is cut, not one for each piece.
//
//   messages [--cut]   (--cut: the writer stops in the middle of its last message)
//
// Exits 0 once every message has been read, in order, and the peer has closed; 1, saying so,
// if the peer closed in the middle of a message.
#include <tarvon/TvnIOu.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;

constexpr int kMessages = 2000;

// A stream buffer over a non-blocking descriptor. The end of what has arrived is the end of
// input for now; Closed() tells it from the peer's end, and Failed() from an error.
class NonBlockingBuf : public std::streambuf {
public:
    explicit NonBlockingBuf(int fd) : m_fd(fd) {}
    bool Closed() const { return m_closed; }
    bool Failed() const { return m_failed; }

protected:
    int_type underflow() override {
        const ssize_t got = ::read(m_fd, m_area, sizeof m_area);
        if (got > 0) {
            setg(m_area, m_area, m_area + got);
            return traits_type::to_int_type(m_area[0]);
        }
        if (got == 0) {
            m_closed = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_failed = true;
        }
        return traits_type::eof();
    }

private:
    int m_fd;
    bool m_closed = false;
    bool m_failed = false;
    char m_area[512];
};

struct Message {
    int id = 0;
    std::string name;
    double value = 0;
    std::vector<char> blob;
};

void Write(CDataOutputStream& out, const Message& m) {
    out.WriteInt(m.id);
    out.WriteString(m.name);
    out.WriteDouble(m.value);
    out.WriteByteArray(m.blob.data(), static_cast<int>(m.blob.size()));
}

Message Read(CDataInputStream& in) {
    Message m;
    m.id = in.ReadInt();
    in.ReadString(m.name);
    m.value = in.ReadDouble();
    m.blob = in.ReadByteArray();
    return m;
}

Message Nth(int i) {
    // Every 400th message holds an array of 1 MiB; the others, arrays of up to 299 bytes.
    const std::size_t size =
        i % 400 == 7 ? std::size_t{1} << 20 : static_cast<std::size_t>(i % 300);
    return {i, "message " + std::to_string(i), i * 0.25, std::vector<char>(size, 'x')};
}

// Sends every message in random pieces with random pauses, then closes its end.
void Send(int fd, bool cut) {
    std::ostringstream bytes;
    CDataOutputStream out(bytes);
    for (int i = 0; i < kMessages; ++i) Write(out, Nth(i));
    std::string all = bytes.str();
    if (cut) all.resize(all.size() - 3);  // the last message loses its end
    std::mt19937 rng(42);
    for (std::size_t sent = 0; sent < all.size();) {
        const std::size_t piece = std::min<std::size_t>(1 + rng() % 700, all.size() - sent);
        const ssize_t put = ::write(fd, all.data() + sent, piece);
        if (put < 0) break;
        sent += static_cast<std::size_t>(put);
        if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const bool cut = argc > 1 && std::strcmp(argv[1], "--cut") == 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::perror("socketpair");
        return 2;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    std::thread writer(Send, fds[1], cut);

    NonBlockingBuf buf(fds[0]);
    std::istream stream(&buf);
    CDataInputStream in(stream);
    in.SetTransactionLimit(2 << 20);  // no message is larger: a peer cannot make us keep more
    int next = 0;
    int waits = 0;
    int attempts = 0;
    int status = 0;
    for (;;) {
        // Read again only once what the last attempt lacked has all been collected.
        if (in.GetTransactionShortfall() == 0) {
            ++attempts;
            in.StartTransaction();
            try {
                const Message m = Read(in);
                if (in.CommitTransaction()) {
                    const Message expected = Nth(next);
                    if (m.id != expected.id || m.name != expected.name || m.blob != expected.blob) {
                        std::cerr << "messages: message " << next << " came back different\n";
                        status = 1;
                        break;
                    }
                    ++next;
                    continue;
                }
            } catch (const std::exception&) {
                if (in.GetLastFailure() != tarvon::io::EFailure::EndOfInput) {
                    std::cerr << "messages: message " << next << ": "
                              << tarvon::io::Describe(in.GetLastFailure()) << "\n";
                    status = 1;
                    break;
                }
                in.RollbackTransaction();  // not all there yet: read again once it is
            }
        }
        // The message has not all arrived: no data yet, the peer's end, or an error.
        if (buf.Failed()) {
            std::cerr << "messages: reading the socket failed\n";
            status = 1;
            break;
        }
        if (buf.Closed()) {
            // Bytes kept from a message that did not end: a cut message.
            if (in.GetWaitingBytes() > 0) {
                std::cerr << "messages: the peer closed in the middle of message " << next << "\n";
                status = 1;
            }
            break;
        }
        pollfd ready{fds[0], POLLIN, 0};
        ::poll(&ready, 1, -1);
        ++waits;
        in.FillTransaction();  // what has arrived, up to what the last attempt lacked
    }
    writer.join();
    ::close(fds[0]);
    std::cout << "messages: read " << next << " messages in " << attempts
              << " attempts, waited for data " << waits << " times\n";
    return status;
}
