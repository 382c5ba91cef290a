#pragma once
// A small IPv4 UDP socket: what the reachability check and the rollback session need of the
// network, and nothing more. Failures are answered as results and kept as a last error text;
// nothing throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace udp {

// Socket start-up for platforms that need it; true when sockets can be used.
bool initialize();

// An IPv4 address and port, both in host byte order.
class Address {
public:
    Address() = default;
    Address(uint32_t host, uint16_t port) : host_(host), port_(port) {}

    // From dotted-decimal text ("10.0.0.7") and a port; false, leaving *out alone, when the
    // text is not four decimal octets.
    static bool fromText(std::string_view dotted, uint16_t port, Address* out);
    // Any local address (0.0.0.0) on `port`.
    static Address any(uint16_t port) { return Address(0, port); }

    uint32_t host() const { return host_; }
    uint16_t port() const { return port_; }
    // "a.b.c.d:port".
    std::string toString() const;
    // "a.b.c.d".
    std::string hostText() const;

    bool operator==(const Address& other) const = default;

private:
    uint32_t host_ = 0;
    uint16_t port_ = 0;
};

// One datagram socket. Constructed open (an IPv4 datagram socket); a failed bind closes it,
// so isValid() tells whether the socket is usable.
class Socket {
public:
    Socket();
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool bind(const Address& local);
    bool setNonBlocking(bool on);
    bool isValid() const { return fd_ >= 0; }
    // The operating system's text for the last failure of this socket ("" when none yet).
    const std::string& lastErrorText() const { return lastError_; }

    // Sends one datagram; the bytes sent, or -1.
    int sendTo(const void* data, size_t length, const Address& to);
    int sendTo(std::string_view data, const Address& to) { return sendTo(data.data(), data.size(), to); }
    // Receives one datagram into at most `capacity` bytes (a longer one is cut): its length, or
    // -1 when none is waiting on a non-blocking socket or on an error. `from` gets the sender.
    int receiveFrom(void* buffer, size_t capacity, Address* from);
    // Waits up to `timeoutMs` for a datagram to read; true when one is waiting. A closed socket
    // answers false at once.
    bool waitReadable(int timeoutMs);
    // The address the socket is bound to (port 0 asks the system for a free one).
    Address localAddress() const;

    void close();

private:
    int fd_ = -1;
    std::string lastError_;

    void fail(const char* what);
};

} // namespace udp
