/*
 * Finds the process's accepted sockets on one listening port through /proc/self/fd and shuts down
 * those that went too long without a completed response. completed() records responses by peer
 * text, and check() joins them with the sockets it finds by that same "address:port" text, keeping
 * state only for connections still open. Both take one mutex.
 */
#include "server/slow_connection_guard.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lobby {
namespace {
// Produces the same "address:port" form that completed() keys its responses by; an IPv6 address is
// written without brackets.
std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
}

// Other families give -1, which never equals a real listening port.
int localPort(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The peer of an accepted connection on `port`, or empty for any other descriptor.
std::string acceptedPeer(int fd, int port) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // The listening socket passes this port check too; its getpeername fails because it has no
    // peer, so it is skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || localPort(local) != port)
        return {};
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    return addressText(peer);
}

std::vector<int> openSockets() {
    std::vector<int> sockets;
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) return sockets;
    while (dirent* entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." parse to no digits, and the directory's own descriptor is not one of the
        // program's sockets.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(directory)) continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.push_back(static_cast<int>(fd));
    }
    closedir(directory);
    return sockets;
}
} // namespace

SlowConnectionGuard::SlowConnectionGuard(int listeningPort, std::chrono::milliseconds deadline)
    : listeningPort(listeningPort), deadline(deadline) {}

void SlowConnectionGuard::completed(const std::string& address, int port, Clock::time_point now) {
    std::lock_guard lock(mutex);
    // Only the latest response per peer is kept.
    responses[address + ":" + std::to_string(port)] = now;
}

std::vector<std::string> SlowConnectionGuard::check(Clock::time_point now) {
    std::lock_guard lock(mutex);
    std::map<std::pair<int, std::string>, Connection> live;
    std::map<std::string, Clock::time_point> liveResponses;
    std::vector<std::string> cut;
    for (int fd : openSockets()) {
        const std::string peer = acceptedPeer(fd, listeningPort);
        if (peer.empty()) continue;
        auto known = connections.find({fd, peer});
        // A connection not seen before starts its clock now, so it gets a full deadline from its
        // first sighting.
        Connection connection = known != connections.end() ? known->second : Connection{now, false};
        if (auto response = responses.find(peer); response != responses.end()) {
            connection.active = std::max(connection.active, response->second);
            // Responses are carried over only for peers still connected.
            liveResponses.insert(*response);
        }
        // The descriptor may have been reused since it was listed: cut it only if it is the same peer.
        if (!connection.closed && now - connection.active >= deadline &&
            acceptedPeer(fd, listeningPort) == peer) {
            // Shutdown rather than close, so the descriptor stays with the thread that owns it
            // while its blocked reads end.
            shutdown(fd, SHUT_RDWR);
            connection.closed = true;
            cut.push_back(peer);
        }
        // Keying by descriptor and peer means a reused descriptor with a new peer starts fresh.
        live.emplace(std::make_pair(fd, peer), connection);
    }
    // Connections that ended since the last look are forgotten with their responses.
    connections = std::move(live);
    responses = std::move(liveResponses);
    return cut;
}

} // namespace lobby
