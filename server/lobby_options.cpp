#include "server/lobby_options.h"

#include "server/credentials.h"

#include <arpa/inet.h>

#include <charconv>
#include <functional>
#include <map>

namespace lobby {
namespace {
template <class T> bool number(const std::string& text, T& value, T lowest) {
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < lowest) return false;
    value = parsed;
    return true;
}

bool milliseconds(const std::string& text, std::chrono::milliseconds& value) {
    long long count = 0;
    if (!number(text, count, 1LL)) return false;
    value = std::chrono::milliseconds(count);
    return true;
}

bool seconds(const std::string& text, std::chrono::seconds& value) {
    long long count = 0;
    if (!number(text, count, 1LL)) return false;
    value = std::chrono::seconds(count);
    return true;
}

// "a.b.c.d:port", as the game reads a relay address.
bool relayAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    in_addr parsed{};
    int port = 0;
    return inet_pton(AF_INET, text.substr(0, colon).c_str(), &parsed) == 1 &&
           number(text.substr(colon + 1), port, 1) && port <= 65535;
}

using Setter = std::function<bool(LobbyOptions&, const std::string&)>;

const std::map<std::string, std::pair<Setter, const char*>>& flags() {
    static const std::map<std::string, std::pair<Setter, const char*>> table = {
        {"--host",
         {[](LobbyOptions& o, const std::string& v) {
              o.server.host = v;
              return !v.empty();
          },
          "address to bind (default 127.0.0.1; 0.0.0.0 for every interface)"}},
        {"--port",
         {[](LobbyOptions& o, const std::string& v) {
              return number(v, o.server.port, 0) && o.server.port <= 65535;
          },
          "TCP port (default 8080; 0 picks a free one)"}},
        {"--port-file",
         {[](LobbyOptions& o, const std::string& v) {
              o.portFile = v;
              return true;
          },
          "file to write the bound port to"}},
        {"--trust-proxy",
         {[](LobbyOptions& o, const std::string& v) {
              o.server.trustedProxy = v;
              return true;
          },
          "address of the one reverse proxy whose X-Forwarded-For is believed"}},
        {"--redis",
         {[](LobbyOptions& o, const std::string& v) {
              o.redisUrl = v;
              return true;
          },
          "redis://[[user]:password@]host[:port][/db]: keep rooms in Redis, shared with other instances"}},
        {"--turn-address",
         {[](LobbyOptions& o, const std::string& v) {
              o.relay.address = v;
              return relayAddress(v);
          },
          "a.b.c.d:port of the TURN relay offered to full rooms (its secret: credential turn-secret or "
          "--turn-secret-file)"}},
        {"--turn-secret-file",
         {[](LobbyOptions& o, const std::string& v) {
              o.relaySecretFile = v;
              return !v.empty();
          },
          "file holding the relay's shared secret (static-auth-secret), when no credential turn-secret is "
          "given"}},
        {"--turn-credential-s",
         {[](LobbyOptions& o, const std::string& v) { return seconds(v, o.relay.lifetime); },
          "seconds the relay credentials handed to a room stay valid (default 3600)"}},
        {"--threads",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.server.threads, 1); },
          "requests handled at once (default 64)"}},
        {"--io-threads",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.server.ioThreads, 1); },
          "threads reading and writing connections (default 2)"}},
        {"--backlog",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.server.backlog, 1); },
          "connections the kernel queues before they are accepted (default 4096)"}},
        {"--max-connections",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.server.maxConnections, 1); },
          "open connections in total (default 10000, lowered to the descriptor limit)"}},
        {"--max-connections-per-address",
         {[](LobbyOptions& o, const std::string& v) {
              return number(v, o.server.maxConnectionsPerAddress, 1);
          },
          "open connections from one source address (default 32)"}},
        {"--max-body",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.server.maxBodyBytes, size_t(64)); },
          "largest request body in bytes, chunked or not (default 40960)"}},
        {"--max-password",
         {[](LobbyOptions& o, const std::string& v) {
              return number(v, o.service.maxPasswordBytes, size_t(0));
          },
          "longest room password in bytes (default 64)"}},
        {"--max-fighter",
         {[](LobbyOptions& o, const std::string& v) {
              return number(v, o.service.maxFighterBytes, size_t(2));
          },
          "longest fighter text in bytes (default 16384)"}},
        {"--slots-per-address",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.store.slotsPerAddress, 1); },
          "slots of one room that players from one address may hold (default 1; 4 for LAN parties)"}},
        {"--password-tries",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.store.passwordTries, 1); },
          "password tries a room takes per lock period before it refuses joins (default 10)"}},
        {"--password-lock-s",
         {[](LobbyOptions& o, const std::string& v) {
              std::chrono::seconds lock{};
              if (!seconds(v, lock)) return false;
              o.store.passwordLock = lock;
              return true;
          },
          "the lock period of the password tries (default 60)"}},
        {"--password-iterations",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.service.passwordIterations, 1); },
          "PBKDF2 rounds of a room password hash (default 4096)"}},
        {"--rate",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.ratePerSecond, 0.0); },
          "requests per second per source address, counted by each instance (default 10; 0 for no limit)"}},
        {"--burst",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.rateBurst, 1.0); },
          "requests a source address may send at once (default 20)"}},
        {"--max-rooms",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.store.maxRooms, int64_t(1)); },
          "rooms on the lobby, all instances together with --redis (default 10000)"}},
        {"--max-rooms-per-address",
         {[](LobbyOptions& o, const std::string& v) {
              return number(v, o.store.maxRoomsPerAddress, int64_t(1));
          },
          "rooms one source address may have open, on all instances with --redis (default 8)"}},
        {"--list-max",
         {[](LobbyOptions& o, const std::string& v) { return number(v, o.store.maxListed, size_t(1)); },
          "rooms in one list answer (default 100, oldest first)"}},
        {"--member-timeout-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.store.memberTimeout); },
          "a member that stops polling is dropped after this (default 15000)"}},
        {"--empty-room-timeout-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.store.emptyRoomTimeout); },
          "a room nobody joins goes after this (default 15000)"}},
        {"--full-room-keep-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.store.fullRoomKeep); },
          "a full room stays this long for late polls (default 60000)"}},
        {"--read-timeout-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.server.writeTimeout); },
          "longest wait for a reader to take an answer (default 5000)"}},
        {"--request-deadline-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.server.requestDeadline); },
          "a connection must complete a request within this (default 10000)"}},
        {"--keep-alive-s",
         {[](LobbyOptions& o, const std::string& v) { return seconds(v, o.server.keepAliveTimeout); },
          "idle connections, fresh or between requests, close after this (default 5)"}},
        {"--housekeeping-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.server.housekeeping); },
          "period of expiry and connection checks (default 1000)"}},
        {"--refusal-log-ms",
         {[](LobbyOptions& o, const std::string& v) { return milliseconds(v, o.server.refusalLogEvery); },
          "period of the refusal lines, one per refused address (default 10000)"}},
        {"--summary-s",
         {[](LobbyOptions& o, const std::string& v) { return seconds(v, o.server.summaryEvery); },
          "period of the summary line (default 60)"}},
    };
    return table;
}
} // namespace

std::optional<LobbyOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    LobbyOptions options;
    for (size_t i = 0; i < arguments.size(); i++) {
        auto flag = flags().find(arguments[i]);
        if (flag == flags().end()) {
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            error = arguments[i] + " needs a value";
            return std::nullopt;
        }
        if (!flag->second.first(options, arguments[++i])) {
            error = "bad value for " + flag->first + ": " + arguments[i];
            return std::nullopt;
        }
    }
    return options;
}

bool loadRelaySecret(LobbyOptions& options, const char* credentialsFolder, std::string& error) {
    std::optional<std::string> secret = readCredential(credentialsFolder, "turn-secret");
    if (!secret && !options.relaySecretFile.empty()) {
        const std::filesystem::path file(options.relaySecretFile);
        const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
        secret = readCredential(folder.c_str(), file.filename().string());
        if (!secret) {
            error = "--turn-secret-file: cannot read " + options.relaySecretFile + " (a small regular file)";
            return false;
        }
    }
    if (secret && secret->empty()) {
        error = "the relay's shared secret is empty";
        return false;
    }
    if (!options.relay.address.empty() && !secret) {
        error = "--turn-address needs the relay's shared secret: the credential turn-secret or "
                "--turn-secret-file";
        return false;
    }
    if (secret && options.relay.address.empty()) {
        error = "a relay secret is given but no --turn-address to offer";
        return false;
    }
    if (secret) options.relay.secret = std::move(*secret);
    return true;
}

std::string usage() {
    std::string text = "usage: skirmora-lobby [option value]...\n";
    for (const auto& [name, flag] : flags())
        text += "  " + name + "  " + flag.second + "\n";
    return text;
}

} // namespace lobby
