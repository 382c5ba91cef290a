#pragma once
// What peers check over UDP before an online match starts: that every remote peer of the room
// can be reached on the address the lobby published, and that every peer resolves the room's
// fighters to the same move data. Both run on the match port, one socket per call, closed before
// returning so that the rollback session can bind the same port next.

#include "net/rollback/udp_socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A UDP port that no socket of this machine holds now, chosen by the system: the match port of
// this game's online session (two games on one machine never draw the same one). 0 when no socket
// could be opened.
int pickMatchPort();

// The room's match key from the lobby, as raw bytes. With one, every datagram of both checks ends
// with a tag of its bytes and of the sending and receiving entries of `remotes` (whose order every
// peer shares), and a datagram with a wrong tag counts for nothing; empty: no tags, as before.
using MatchKey = std::vector<uint8_t>;

// Every peer of the room sends "ECHO" to every other and answers every other, all at once, until
// each has heard all of them and all say they heard it (then it lingers a moment for the late
// ones), or about nine seconds have passed. True when every remote was heard: "localhost" (this
// peer) and "" (an empty slot) count as heard. On failure `problem`, when given, names the first
// remote not heard. `roundTripsMs`, when given, gets per entry of `remotes` the median round trip
// measured to it in ms (-1 for our own slot, an empty one, or one never measured).
bool verify_UDP_hole_punch(int port, std::vector<std::string> remotes, const MatchKey& key = {},
                           std::string* problem = nullptr, std::vector<int>* roundTripsMs = nullptr);

// The same check over every address each remote may be reached on: `candidates[i]` lists the
// other addresses of entry i ("a.b.c.d:port"), tried at once beside the published one. Their
// datagrams are taken from whatever address they come from when the room's tag proves the
// sender (a router may map the peer's port anew for us), never from a stranger; so without a
// key only published addresses count. `reached`, when given, gets per entry the address the
// peer was heard from ("" when never heard; the entry itself for our own or an empty slot): the
// one the session talks to.
bool reachRoom(int port, const std::vector<std::string>& remotes,
               const std::vector<std::vector<std::string>>& candidates, const MatchKey& key = {},
               std::string* problem = nullptr, std::vector<int>* roundTripsMs = nullptr,
               std::vector<std::string>* reached = nullptr);

// "a.b.c.d:port" with four octets and a port in range, or nothing: a remote text from the lobby
// is never trusted further than that.
std::optional<udp::Address> parseRemote(const std::string& remote);

// Every peer sends its fingerprint of the room's move data to every remote and waits for theirs,
// answering all of them the same way as the reachability check.
// True when each remote answered with the same fingerprint; a differing or missing one is named
// on standard error, and the first of them in `problem` when given.
bool compare_move_fingerprints(int port, const std::vector<std::string>& remotes, uint64_t fingerprint,
                               const MatchKey& key = {}, std::string* problem = nullptr);
