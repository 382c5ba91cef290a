/*
 * Implements the socket wrapper on POSIX. Address keeps host-order values, and toSockaddr turns
 * them into network order at each system call. Socket owns one descriptor, which close, the
 * destructor and move-assignment over it release. Each failing call records the system's error
 * text through fail, right after the call while errno still holds it, and returns false or -1. A
 * failed bind closes the descriptor, so later calls report a closed socket.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace udp {
namespace {
sockaddr_in toSockaddr(const Address& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address.host());
    out.sin_port = htons(address.port());
    return out;
}
} // namespace

// POSIX sockets need no start-up step.
bool initialize() {
    return true;
}

bool Address::fromText(std::string_view dotted, uint16_t port, Address* out) {
    // Strictly four decimal octets: inet_pton also refuses leading zeros and extra text.
    char text[INET_ADDRSTRLEN] = {};
    if (dotted.size() >= sizeof text) return false;
    std::memcpy(text, dotted.data(), dotted.size());
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) != 1) return false;
    *out = Address(ntohl(parsed.s_addr), port);
    return true;
}

std::string Address::hostText() const {
    // 16 bytes hold the longest form, 15 characters, plus its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (host_ >> 24) & 255u, (host_ >> 16) & 255u,
                  (host_ >> 8) & 255u, host_ & 255u);
    return text;
}

std::string Address::toString() const {
    return hostText() + ":" + std::to_string(port_);
}

Socket::Socket() {
    // SOCK_CLOEXEC keeps the descriptor from passing to programs started with exec.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
}

Socket::~Socket() {
    close();
}

Socket::Socket(Socket&& other) noexcept : fd_(other.fd_), lastError_(std::move(other.lastError_)) {
    // The moved-from socket is set to -1, so its destructor does not close the descriptor now
    // owned here.
    other.fd_ = -1;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        lastError_ = std::move(other.lastError_);
        other.fd_ = -1;
    }
    return *this;
}

void Socket::fail(const char* what) {
    lastError_ = std::string(what) + ": " + std::strerror(errno);
}

bool Socket::bind(const Address& local) {
    if (fd_ < 0) {
        lastError_ = "bind: socket is closed";
        return false;
    }
    const sockaddr_in address = toSockaddr(local);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail("bind");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool Socket::setNonBlocking(bool on) {
    if (fd_ < 0) {
        lastError_ = "fcntl: socket is closed";
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
        fail("fcntl");
        return false;
    }
    return true;
}

int Socket::sendTo(const void* data, size_t length, const Address& to) {
    if (fd_ < 0) {
        lastError_ = "sendto: socket is closed";
        return -1;
    }
    const sockaddr_in address = toSockaddr(to);
    // MSG_NOSIGNAL makes a failed send come back as -1 rather than raise SIGPIPE.
    const ssize_t sent = ::sendto(fd_, data, length, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) {
        fail("sendto");
        return -1;
    }
    return static_cast<int>(sent);
}

int Socket::receiveFrom(void* buffer, size_t capacity, Address* from) {
    if (fd_ < 0) {
        lastError_ = "recvfrom: socket is closed";
        return -1;
    }
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const ssize_t received =
        ::recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&address), &size);
    if (received < 0) {
        fail("recvfrom");
        return -1;
    }
    if (from) *from = Address(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port));
    return static_cast<int>(received);
}

bool Socket::waitReadable(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    // A negative timeout becomes 0, a plain check instead of an endless wait. An interrupted poll
    // is not recorded as an error and answers false.
    const int ready = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0 && errno != EINTR) fail("poll");
    return ready > 0;
}

Address Socket::localAddress() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    return Address(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port));
}

void Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace udp
