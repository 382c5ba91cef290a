// Two games behind every pair of home routers, on the simulated internet: each learns its outside
// address from a STUN server, joins one room of the real lobby with its addresses, runs the
// reachability check over every address the lobby passed on, then plays a rollback session on
// the address that answered. The table says who connects, how, how fast and at what round trip.

#include "nat/sim_internet.h"
#include "nat/stun_responder.h"
#include "net/lobby.h"
#include "net/net_tools.h"
#include "net/relay_fallback.h"
#include "net/relay_transport.h"
#include "net/rollback/rollback.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using nat::Router;
using nlohmann::json;

namespace {
using Clock = std::chrono::steady_clock;
constexpr int SessionFrames = 180;

json ask(const std::string& url, const json& request) {
    Lobby::Request call;
    call.start(url, request);
    call.finish();
    return call.answer();
}

// The least game a session needs: one word that every input is mixed into.
namespace tiny {
GGPOSession* session = nullptr;
uint32_t state = 0;
size_t players = 2;
bool running = false;
Clock::time_point runningAt;
int frames = 0;

bool advance(int) {
    uint32_t inputs[4] = {};
    int disconnected = 0;
    if (ggpo_synchronize_input(session, inputs, static_cast<int>(players * sizeof inputs[0]),
                               &disconnected) != GGPO_OK)
        return true;
    for (size_t i = 0; i < players; i++)
        state = state * 31 + inputs[i] * 7;
    frames++;
    ggpo_advance_frame(session);
    return true;
}
bool save(unsigned char** buffer, int* length, int* checksum, int) {
    *buffer = static_cast<unsigned char*>(std::malloc(sizeof state));
    std::memcpy(*buffer, &state, sizeof state);
    *length = sizeof state;
    *checksum = static_cast<int>(state);
    return true;
}
bool load(unsigned char* buffer, int) {
    std::memcpy(&state, buffer, sizeof state);
    return true;
}
void release(void* buffer) {
    std::free(buffer);
}
bool begin(const char*) {
    return true;
}
bool event(GGPOEvent* e) {
    if (e->code == GGPO_EVENTCODE_RUNNING && !running) {
        running = true;
        runningAt = Clock::now();
    }
    return true;
}
} // namespace tiny

// Plays a short session with the room's peers at `remotes` ("localhost" for us); answers the
// round trip the session measured, or -1 when it never ran.
int playSession(int port, const std::vector<std::string>& remotes, const std::vector<uint8_t>& key,
                int* frames, std::unique_ptr<turn::Client> relayClient = nullptr) {
    GGPOSessionCallbacks callbacks{};
    callbacks.begin_game = tiny::begin;
    callbacks.save_game_state = tiny::save;
    callbacks.load_game_state = tiny::load;
    callbacks.free_buffer = tiny::release;
    callbacks.advance_frame = tiny::advance;
    callbacks.on_event = tiny::event;
    if (ggpo_start_session(&tiny::session, &callbacks, "Skirmora", static_cast<int>(remotes.size()), 4,
                           static_cast<unsigned short>(port)) != GGPO_OK)
        return -1;
    ggpo_set_match_key(tiny::session, key.data(), static_cast<int>(key.size()));
    if (relayClient) {
        GGPOTransport inner;
        ggpo_get_transport(tiny::session, &inner);
        const GGPOTransport relayed = relay::wrapTransport(inner, std::move(relayClient));
        ggpo_set_transport(tiny::session, &relayed);
    }
    GGPOPlayerHandle handles[4] = {};
    int local = -1;
    std::vector<int> others;
    tiny::players = remotes.size();
    for (size_t i = 0; i < remotes.size(); i++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.player_num = static_cast<int>(i) + 1;
        if (remotes[i] == "localhost") {
            player.type = GGPO_PLAYERTYPE_LOCAL;
            local = static_cast<int>(i);
        } else {
            const std::optional<udp::Address> address = parseRemote(remotes[i]);
            if (!address) return -1;
            player.type = GGPO_PLAYERTYPE_REMOTE;
            std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "%s",
                          address->hostText().c_str());
            player.u.remote.port = address->port();
            others.push_back(static_cast<int>(i));
        }
        ggpo_add_player(tiny::session, &player, &handles[i]);
    }
    // Played on for a while past our count: the other peer may have started later and needs
    // our inputs to reach its own.
    const auto until = Clock::now() + 12s;
    std::optional<Clock::time_point> playedUntil;
    int slowest = -1;
    while (Clock::now() < until && (!playedUntil || Clock::now() < *playedUntil)) {
        uint32_t word = static_cast<uint32_t>(tiny::frames % 7);
        if (ggpo_add_local_input(tiny::session, handles[local], &word, sizeof word) == GGPO_OK)
            tiny::advance(0);
        ggpo_idle(tiny::session, 0);
        std::this_thread::sleep_for(16ms);
        if (tiny::frames >= SessionFrames && !playedUntil) {
            *frames = tiny::frames;
            for (const int other : others) {
                GGPONetworkStats stats{};
                ggpo_get_network_stats(tiny::session, handles[other], &stats);
                slowest = std::max(slowest, stats.network.ping);
            }
            playedUntil = Clock::now() + 3s;
        }
    }
    ggpo_close_session(tiny::session);
    return tiny::running ? slowest : -1;
}

// One game: learn our addresses, join, wait for the room to fill, reach the others, play.
// Answers "ok <connect ms> <check round trip> <session round trip> <how>" or "fail <why>".
// Each game has a match port of its own: two homes behind one router share the lobby's view of
// their address, and the port tells them apart.
std::string playGame(const std::string& lobbyUrl, int code, int port) {
    const std::vector<Lobby::Candidate> own = Lobby::gatherCandidates(port, "203.0.113.1");
    Lobby::setOwnCandidates(own);
    json join = Lobby::joinRequest(code, "", Player::Config(), -1);
    join["remote"] = ":" + std::to_string(port);
    json answer = ask(lobbyUrl, join);
    if (Lobby::refusal(answer) != "") return "fail join: " + Lobby::refusal(answer);
    Lobby::Room room;
    room.code = code;
    for (const auto until = Clock::now() + 15s; !room.good() && Clock::now() < until;) {
        json status = {{"reason", "status-room"}, {"code", code}, {"remote", join["remote"]}};
        answer = ask(lobbyUrl, status);
        std::string problem;
        if (Lobby::refusal(answer) != "" || !Lobby::readRoomStatus(answer, room, problem))
            return "fail status";
        if (!room.good()) std::this_thread::sleep_for(200ms);
    }
    if (!room.good()) return "fail the room never filled";

    std::vector<std::string> remotes;
    std::vector<std::vector<std::string>> candidates;
    for (int i = 0; i < room.player_count; i++) {
        remotes.push_back(room.player_data[static_cast<size_t>(i)].remote);
        candidates.emplace_back();
        for (const Lobby::Candidate& candidate : room.player_data[static_cast<size_t>(i)].candidates)
            candidates.back().push_back(candidate.remote);
    }
    const Clock::time_point start = Clock::now();
    std::string problem;
    std::vector<int> roundTrips;
    std::vector<std::string> reached;
    std::unique_ptr<turn::Client> relayClient;
    if (!reachRoom(port, remotes, candidates, room.matchKey, &problem, &roundTrips, &reached)) {
        // No way straight through: the room's relay, when the lobby offers one. Our relayed
        // address goes to the room with another join; theirs comes back with the polls.
        if (!room.relay) return "fail " + problem;
        relayClient = relay::allocateFrom(port, *room.relay);
        if (!relayClient) return "fail no relay allocation";
        std::vector<Lobby::Candidate> withRelay = own;
        withRelay.push_back({"relay", turn::toString(*relayClient->relayedAddress())});
        Lobby::setOwnCandidates(withRelay);
        json again = Lobby::joinRequest(code, "", Player::Config(), -1);
        again["remote"] = join["remote"];
        if (Lobby::refusal(ask(lobbyUrl, again)) != "") return "fail the lobby refused our relayed address";
        for (size_t i = 0; i < remotes.size(); i++) {
            if (remotes[i] == "localhost" || !reached[i].empty()) continue;
            std::optional<std::string> theirs;
            for (const auto until = Clock::now() + 10s; !theirs && Clock::now() < until;) {
                json status = {{"reason", "status-room"}, {"code", code}, {"remote", join["remote"]}};
                Lobby::Room now;
                std::string why;
                if (Lobby::readRoomStatus(ask(lobbyUrl, status), now, why))
                    for (const Lobby::Candidate& candidate : now.player_data[i].candidates)
                        if (candidate.kind == "relay") theirs = candidate.remote;
                if (!theirs) std::this_thread::sleep_for(200ms);
            }
            if (!theirs) return "fail player " + std::to_string(i + 1) + " never told a relayed address";
            const std::optional<udp::Address> address = parseRemote(*theirs);
            if (!address) return "fail a relayed address that is no address";
            relayClient->addPeer({address->host(), address->port()}, turn::steadyNow());
            reached[i] = *theirs;
            room.player_data[i].candidates.push_back({"relay", *theirs});
        }
    }
    // How the other peer was reached: one of the addresses it told the lobby, or one its router
    // made for us alone.
    std::string how;
    int checkRoundTrip = -1;
    for (size_t i = 0; i < reached.size(); i++) {
        if (remotes[i] == "localhost") continue;
        checkRoundTrip = std::max(checkRoundTrip, roundTrips[i]);
        std::string way = "learned";
        if (reached[i] == remotes[i]) way = "published";
        for (const Lobby::Candidate& candidate : room.player_data[i].candidates)
            if (candidate.remote == reached[i]) way = candidate.kind;
        how += (how.empty() ? "" : ",") + way;
    }
    int frames = 0;
    const int sessionRoundTrip = playSession(port, reached, room.matchKey, &frames, std::move(relayClient));
    if (sessionRoundTrip < 0) return "fail the session never ran";
    // From the check's start until the session runs: what the player waits.
    const int connectMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(tiny::runningAt - start).count());
    if (frames < SessionFrames) return "fail the session played only " + std::to_string(frames) + " frames";
    std::ostringstream out;
    out << "ok " << connectMs << " " << checkRoundTrip << " " << sessionRoundTrip << " " << how;
    return out.str();
}

// One game's home: behind a new router of `kind`, or behind the router of home `behind`.
struct Home {
    Router kind;
    int behind = -1;
};

struct Room {
    std::vector<Home> homes;
    bool connects;
    // The lobby offers a relay (coturn beside it, also answering the games' binding requests).
    bool relay = false;
};

std::string roomName(const Room& room) {
    if (room.relay) {
        Room plain = room;
        plain.relay = false;
        return roomName(plain) + " (relay offered)";
    }
    if (room.homes.size() == 2 && room.homes[1].behind == 0)
        return std::string("both behind one ") + nat::routerName(room.homes[0].kind);
    std::string name;
    for (const Home& home : room.homes)
        name += (name.empty() ? "" : " / ") + (home.behind >= 0 ? "+" + std::to_string(home.behind + 1)
                                                                : std::string(nat::routerName(home.kind)));
    return name;
}

class NatTraversal : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = nat::SimInternet::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }

    // Plays one room; answers each game's result line.
    std::vector<std::string> play(const Room& setup) {
        nat::SimInternet net;
        std::vector<nat::Host> hosts;
        for (const Home& home : setup.homes)
            hosts.push_back(home.behind >= 0 ? net.addNeighbour(hosts[static_cast<size_t>(home.behind)])
                                             : net.addHome(home.kind));
        EXPECT_TRUE(net.ok()) << net.problem();
        if (!net.ok()) return {};
        const std::string folder = ::testing::TempDir() + "nat-lobby-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        std::vector<std::string> lobbyArguments = {SKIRMORA_LOBBY_BINARY,
                                                   "--host",
                                                   "203.0.113.1",
                                                   "--port",
                                                   "0",
                                                   "--port-file",
                                                   folder + "/port",
                                                   "--rate",
                                                   "0",
                                                   "--slots-per-address",
                                                   "4"};
        pid_t relay = -1;
        if (setup.relay) {
            const std::string secret = "relay-secret-of-this-run-" + std::to_string(getpid());
            std::ofstream(folder + "/secret") << secret << "\n";
            std::ofstream(folder + "/turnserver.conf")
                << "listening-ip=203.0.113.1\nrelay-ip=203.0.113.1\nlistening-port=3478\n"
                << "min-port=49152\nmax-port=49252\nuse-auth-secret\nstatic-auth-secret=" << secret << "\n"
                << "realm=skirmora.test\nno-tls\nno-dtls\nno-tcp\nno-tcp-relay\nno-cli\nno-rfc5780\n"
                << "no-multicast-peers\nuserdb=" << folder << "/turndb\npidfile=" << folder
                << "/turnserver.pid\nlog-file=" << folder << "/turn.log\nsimple-log\nno-stdout-log\n";
            relay = net.exec(net.servers(), {"turnserver", "-c", folder + "/turnserver.conf"},
                             folder + "/turn.out");
            lobbyArguments.insert(lobbyArguments.end(), {"--turn-address", "203.0.113.1:3478",
                                                         "--turn-secret-file", folder + "/secret"});
            std::this_thread::sleep_for(1s); // coturn binds quickly; the games ask it seconds later
        }
        const pid_t lobby = net.exec(net.servers(), lobbyArguments, folder + "/log");
        int port = 0;
        for (int waited = 0; waited < 100 && !port; waited++) {
            std::ifstream file(folder + "/port");
            if (!(file >> port)) std::this_thread::sleep_for(50ms);
        }
        EXPECT_GT(port, 0) << "the lobby did not start";
        const std::string url = "http://203.0.113.1:" + std::to_string(port) + "/";
        nat::Child stun;
        if (!setup.relay)
            stun = net.spawn(net.servers(), [] { return nat::serveStun("203.0.113.1", {3478}, 60s); });
        const int size = static_cast<int>(hosts.size());
        nat::Child create = net.spawn(net.servers(), [url, size] {
            const json answer = ask(url, Lobby::createRequest(size, ""));
            return std::to_string(answer.value("code", -1));
        });
        const int code = std::atoi(create.collect(10s).c_str());
        EXPECT_GE(code, 0);
        // Each game has a match port of its own: games behind one router share the lobby's view
        // of their address, and the port tells them apart.
        std::vector<nat::Child> games;
        for (size_t i = 0; i < hosts.size(); i++)
            games.push_back(net.spawn(
                hosts[i], [url, code, i] { return playGame(url, code, 5000 + static_cast<int>(i)); }));
        std::vector<std::string> results;
        for (nat::Child& game : games)
            results.push_back(game.collect(60s));
        net.stop(lobby);
        if (relay > 0) net.stop(relay);
        std::filesystem::remove_all(folder);
        return results;
    }

    // Plays every room and prints the table: who connects, how game 1 reached the others, the
    // wait from the check's start until the session runs, and the round trips measured.
    void playAll(const std::vector<Room>& rooms) {
        std::ostringstream table;
        table << "\n";
        char line[240];
        std::snprintf(line, sizeof line, "%-40s %-9s %-28s %-11s %-13s %-14s\n", "routers", "connects",
                      "how (game 1)", "connect ms", "check rtt ms", "session rtt ms");
        table << line;
        for (const Room& room : rooms) {
            SCOPED_TRACE(roomName(room));
            const std::vector<std::string> results = play(room);
            bool connected = !results.empty();
            std::string all;
            for (const std::string& result : results) {
                connected = connected && result.rfind("ok", 0) == 0;
                all += result + " | ";
            }
            EXPECT_EQ(connected, room.connects) << all;
            std::string how = "-", connectMs = "-", checkRtt = "-", sessionRtt = "-";
            if (connected) {
                std::istringstream read(results[0]);
                std::string word;
                read >> word >> connectMs >> checkRtt >> sessionRtt >> how;
                how = (how.find("relay") != std::string::npos ? "relayed/" : "direct/") + how;
            }
            std::snprintf(line, sizeof line, "%-40s %-9s %-28s %-11s %-13s %-14s\n", roomName(room).c_str(),
                          connected ? "yes" : "no", how.c_str(), connectMs.c_str(), checkRtt.c_str(),
                          sessionRtt.c_str());
            table << line;
            if (!connected) table << "    " << all << "\n";
        }
        std::cout << table.str();
    }
};
} // namespace

// Two pairs that need what the lobby passes on: a port-changing router on both sides, and two
// homes behind one router that must meet on their own addresses.
TEST_F(NatTraversal, PeersBehindPortChangingRoutersPlayDirectly) {
    playAll({{{{Router::NewPort}, {Router::NewPort}}, true},
             {{{Router::Symmetric}, {Router::Symmetric, 0}}, true}});
}

// Four games behind four different ways into the internet, two of them behind one router: every
// one reaches every other, each on the address that works for that pair.
TEST_F(NatTraversal, FourPeersBehindMixedRoutersPlayOneMatch) {
    playAll({{{{Router::Keep}, {Router::NewPort}, {Router::None}, {Router::Keep, 0}}, true},
             {{{Router::Symmetric}, {Router::None}, {Router::Symmetric, 0}, {Router::None}}, true}});
}

// Every pair of router kinds; symmetric against a filtering router needs a relay, and plays
// through the lobby's where it offers one.
TEST_F(NatTraversal, EveryPairOfRoutersSoak) {
    const Router kinds[] = {Router::None, Router::Keep, Router::NewPort, Router::Symmetric};
    std::vector<Room> rooms;
    for (size_t i = 0; i < 4; i++)
        for (size_t j = i; j < 4; j++) {
            const bool symmetricBlocked = (kinds[i] == Router::Symmetric && kinds[j] != Router::None) ||
                                          (kinds[j] == Router::Symmetric && kinds[i] != Router::None);
            rooms.push_back({{{kinds[i]}, {kinds[j]}}, !symmetricBlocked});
        }
    for (const Router kind : {Router::Keep, Router::NewPort, Router::Symmetric})
        rooms.push_back({{{kind}, {kind, 0}}, true});
    // The pairs that need it again, with the lobby's relay.
    if (access("/usr/bin/turnserver", X_OK) == 0)
        for (const Router kind : {Router::Keep, Router::NewPort, Router::Symmetric})
            rooms.push_back({{{kind}, {Router::Symmetric}}, true, true});
    playAll(rooms);
}

// Two games behind routers that give every destination a port of its own: nothing gets through
// straight, and the lobby's relay carries the match.
TEST_F(NatTraversal, SymmetricAgainstSymmetricPlaysRelayed) {
    if (access("/usr/bin/turnserver", X_OK) != 0) GTEST_SKIP() << "coturn is not installed";
    playAll({{{{Router::Symmetric}, {Router::Symmetric}}, true, true}});
}
