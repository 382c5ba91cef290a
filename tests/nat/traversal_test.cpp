// Two games behind every pair of home routers, on the simulated internet: each learns its outside
// address from a STUN server, joins one room of the real lobby with its addresses, runs the
// reachability check over every address the lobby passed on, then plays a rollback session on
// the address that answered. The table says who connects, how, how fast and at what round trip.

#include "nat/sim_internet.h"
#include "nat/stun_responder.h"
#include "net/lobby.h"
#include "net/net_tools.h"
#include "net/rollback/rollback.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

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
bool running = false;
Clock::time_point runningAt;
int frames = 0;

bool advance(int) {
    uint32_t inputs[2] = {};
    int disconnected = 0;
    if (ggpo_synchronize_input(session, inputs, sizeof inputs, &disconnected) != GGPO_OK) return true;
    state = state * 31 + inputs[0] * 7 + inputs[1];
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
                int* frames) {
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
    GGPOPlayerHandle handles[4] = {};
    int local = -1, remote = -1;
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
            remote = static_cast<int>(i);
        }
        ggpo_add_player(tiny::session, &player, &handles[i]);
    }
    // Played on for a while past our count: the other peer may have started later and needs
    // our inputs to reach its own.
    const auto until = Clock::now() + 12s;
    std::optional<Clock::time_point> playedUntil;
    GGPONetworkStats stats{};
    while (Clock::now() < until && (!playedUntil || Clock::now() < *playedUntil)) {
        uint32_t word = static_cast<uint32_t>(tiny::frames % 7);
        if (ggpo_add_local_input(tiny::session, handles[local], &word, sizeof word) == GGPO_OK)
            tiny::advance(0);
        ggpo_idle(tiny::session, 0);
        std::this_thread::sleep_for(16ms);
        if (tiny::frames >= SessionFrames && !playedUntil) {
            *frames = tiny::frames;
            ggpo_get_network_stats(tiny::session, handles[remote], &stats);
            playedUntil = Clock::now() + 3s;
        }
    }
    ggpo_close_session(tiny::session);
    return tiny::running ? stats.network.ping : -1;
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
    if (!reachRoom(port, remotes, candidates, room.matchKey, &problem, &roundTrips, &reached))
        return "fail " + problem;
    // How the other peer was reached: one of the addresses it told the lobby, or one its router
    // made for us alone.
    std::string how = "learned";
    int checkRoundTrip = -1;
    for (size_t i = 0; i < reached.size(); i++) {
        if (remotes[i] == "localhost") continue;
        checkRoundTrip = std::max(checkRoundTrip, roundTrips[i]);
        if (reached[i] == remotes[i]) how = "published";
        for (const Lobby::Candidate& candidate : room.player_data[i].candidates)
            if (candidate.remote == reached[i]) how = candidate.kind;
    }
    int frames = 0;
    const int sessionRoundTrip = playSession(port, reached, room.matchKey, &frames);
    if (sessionRoundTrip < 0) return "fail the session never ran";
    // From the check's start until the session runs: what the player waits.
    const int connectMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(tiny::runningAt - start).count());
    if (frames < SessionFrames) return "fail the session played only " + std::to_string(frames) + " frames";
    std::ostringstream out;
    out << "ok " << connectMs << " " << checkRoundTrip << " " << sessionRoundTrip << " " << how;
    return out.str();
}

struct Pair {
    Router first, second;
    bool oneRouter; // both homes behind the first's router
    bool connects;
};

std::string pairName(const Pair& pair) {
    if (pair.oneRouter) return std::string("both behind one ") + nat::routerName(pair.first);
    return std::string(nat::routerName(pair.first)) + " / " + nat::routerName(pair.second);
}

class NatTraversal : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = nat::SimInternet::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }

    // Plays one pair; answers each game's result line.
    std::pair<std::string, std::string> play(const Pair& pair) {
        nat::SimInternet net;
        const nat::Host first = net.addHome(pair.first);
        const nat::Host second = pair.oneRouter ? net.addNeighbour(first) : net.addHome(pair.second);
        EXPECT_TRUE(net.ok()) << net.problem();
        if (!net.ok()) return {};
        const std::string folder = ::testing::TempDir() + "nat-lobby-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        const pid_t lobby =
            net.exec(net.servers(),
                     {SKIRMORA_LOBBY_BINARY, "--host", "203.0.113.1", "--port", "0", "--port-file",
                      folder + "/port", "--rate", "0", "--slots-per-address", "4"},
                     folder + "/log");
        int port = 0;
        for (int waited = 0; waited < 100 && !port; waited++) {
            std::ifstream file(folder + "/port");
            if (!(file >> port)) std::this_thread::sleep_for(50ms);
        }
        EXPECT_GT(port, 0) << "the lobby did not start";
        const std::string url = "http://203.0.113.1:" + std::to_string(port) + "/";
        nat::Child stun = net.spawn(net.servers(), [] { return nat::serveStun("203.0.113.1", {3478}, 40s); });
        nat::Child create = net.spawn(net.servers(), [url] {
            const json answer = ask(url, Lobby::createRequest(2, ""));
            return std::to_string(answer.value("code", -1));
        });
        const int code = std::atoi(create.collect(10s).c_str());
        EXPECT_GE(code, 0);
        nat::Child a = net.spawn(first, [url, code] { return playGame(url, code, 5000); });
        nat::Child b = net.spawn(second, [url, code] { return playGame(url, code, 5001); });
        std::pair<std::string, std::string> results{a.collect(40s), b.collect(40s)};
        net.stop(lobby);
        std::filesystem::remove_all(folder);
        return results;
    }

    void playAll(const std::vector<Pair>& pairs) {
        std::ostringstream table;
        table << "\n" << std::left;
        char line[160];
        std::snprintf(line, sizeof line, "%-28s %-10s %-10s %-12s %-14s %-14s\n", "routers", "connects",
                      "how", "connect ms", "check rtt ms", "session rtt ms");
        table << line;
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(pairName(pair));
            const auto [first, second] = play(pair);
            const bool connected = first.rfind("ok", 0) == 0 && second.rfind("ok", 0) == 0;
            EXPECT_EQ(connected, pair.connects) << first << " | " << second;
            std::istringstream read(first);
            std::string word, how = "-", connectMs = "-", checkRtt = "-", sessionRtt = "-";
            read >> word;
            if (connected) read >> connectMs >> checkRtt >> sessionRtt >> how;
            std::snprintf(line, sizeof line, "%-28s %-10s %-10s %-12s %-14s %-14s\n", pairName(pair).c_str(),
                          connected ? "yes" : "no", connected ? ("direct/" + how).c_str() : "-",
                          connectMs.c_str(), checkRtt.c_str(), sessionRtt.c_str());
            table << line;
            if (!connected) table << "    " << first << " | " << second << "\n";
        }
        std::cout << table.str();
    }
};
} // namespace

// Two pairs that need what the lobby passes on: a port-changing router on both sides, and two
// homes behind one router that must meet on their own addresses.
TEST_F(NatTraversal, PeersBehindPortChangingRoutersPlayDirectly) {
    playAll({{Router::NewPort, Router::NewPort, false, true},
             {Router::Symmetric, Router::Symmetric, true, true}});
}

// Every pair of router kinds; symmetric against a filtering router needs a relay.
TEST_F(NatTraversal, EveryPairOfRoutersSoak) {
    const Router kinds[] = {Router::None, Router::Keep, Router::NewPort, Router::Symmetric};
    std::vector<Pair> pairs;
    for (size_t i = 0; i < 4; i++)
        for (size_t j = i; j < 4; j++) {
            const bool symmetricBlocked = (kinds[i] == Router::Symmetric && kinds[j] != Router::None) ||
                                          (kinds[j] == Router::Symmetric && kinds[i] != Router::None);
            pairs.push_back({kinds[i], kinds[j], false, !symmetricBlocked});
        }
    for (const Router kind : {Router::Keep, Router::NewPort, Router::Symmetric})
        pairs.push_back({kind, kind, true, true});
    playAll(pairs);
}
