#pragma once
// Watching an online match: the spectator's side. The session plays the confirmed inputs the
// room's first player serves, from frame 0; a spectator that joins late simulates the backlog
// silently and undrawn (within a time budget per frame, so the window stays responsive), then
// watches a few frames behind the players. It never sends anything the players play.

#include "fight/game_state.h"
#include "net/lobby.h"
#include "net/peer_watch.h"
#include "net/rollback/rollback.h"

#include <string>

class NetWatch {
public:
    // Frames behind the serving peer's confirmed frame the spectator watches: enough to ride out
    // a late datagram without a stall, few enough to stay with the players.
    static constexpr int Lag = 6;
    // Frames behind beyond which the spectator is catching up: played muted and not shown.
    static constexpr int CatchUpFrames = 60;
    // Simulation time spent per frame at most while catching up.
    static constexpr float CatchUpBudgetMs = 12;

    static GGPOSession* ggpo;
    static Game game;
    // The serving peer gone or silent.
    static PeerWatch watch;

    // Starts watching the running match of `room`, whose first player serves it; false (and
    // failure() says why) when it cannot.
    static bool start(const Lobby::Room& room);
    // One display frame: what arrived is played, down to Lag frames behind.
    static void step();
    static void close();
    // The backlog is played: the match shows as the players see it.
    static bool caughtUp();
    // True once the loop should end: the match ended (and was shown a moment), the serving peer
    // is gone, or nothing came at all.
    static bool finished();
    static const std::string& failure();
    // Frames played, and how far behind the serving peer (confirmed frames).
    static int64_t frames();
    static int behind();
};
