#pragma once
// The online match: the glue between our rollback session library and the match. Every peer of
// a full lobby room runs the same match; the session exchanges one input word per player and
// frame, and rewinds the match through the snapshot callbacks when a late input differs from its
// guess. The callbacks are plain C function pointers, so the session state is the class's own
// static state, shared by every online match of the run.

#include "fight/game_state.h"
#include "net/connection_meter.h"
#include "net/lobby.h"
#include "net/peer_watch.h"
#include "net/rollback/rollback.h"
#include "platform/math.h"

#include <cstdint>
#include <filesystem>

class NetGame {
public:
    // What the session saves per frame: the match snapshot, plus what the driver keeps beside
    // the match that a rollback must rewind too (the camera, the frame count, when it ended).
    struct Snapshot {
        Game::SaveState match;
        Camera camera;
        int64_t frame = 0;
        int64_t doneFrame = -1;
    };

    static GGPOSession* ggpo;
    static GGPOPlayerHandle handle[4];
    static Game game;

    // Checks that every peer of a full room is reachable and has the same move data, then starts
    // the session; false when a check or the start failed (the session is closed again then, and
    // failure() says why).
    static bool prepare(Lobby::Room room);
    static bool start(Lobby::Room room);
    // One frame of the match: this machine's fighters' buttons go to the session, and the match
    // steps when the session has every input.
    // Without `withInput` (a menu is open over the match) the fighter stands.
    static void step(bool withInput = true);
    // This peer leaves: its input tells the others so for a moment, then the loop ends.
    static void leave();
    // Who left, dropped or differs; the screen shows its notice.
    static PeerWatch watch;
    // Lets the session send and receive between frames.
    static void idle();
    static bool close();

    // The session's callbacks.
    static bool beginGame(const char* name);
    static bool advanceFrame(int flags);
    static bool saveGameState(unsigned char** buffer, int* length, int* checksum, int frame);
    static bool loadGameState(unsigned char* buffer, int length);
    static void freeBuffer(void* buffer);
    static bool onEvent(GGPOEvent* event);
    // Writes the state the session kept of the first differing frame, with the inputs before it,
    // into desyncFolder.
    static bool logGameState(char* name, unsigned char* buffer, int length);

    // The connection as the match screen shows it; zeros before the match runs.
    static ConnectionFigures figures();
    // Where desync records go, and the last one written in this match (empty: none).
    static std::filesystem::path desyncFolder;
    static const std::filesystem::path& desyncRecord();

    // The session record of room slot `slot`; false for a remote text that is not an address.
    static bool makePlayer(const Lobby::Room& room, int slot, GGPOPlayer& player);
    // Frames the loop still gives up to the time sync: each is drawn without a step, every other
    // frame, so that this peer falls back to the others by exactly that much whatever paces the
    // loop (a sleep inside a frame-limited loop is mostly taken out of the limiter's own wait).
    static int framesToGiveUp();
    // The same for every peer exactly when all of them resolve the room's fighters to the same
    // move data.
    static uint64_t moveFingerprint(const Lobby::Room& room);
    // True once the loop should end: the match ended on a frame every peer agrees on, the peers'
    // matches differ or a peer is gone (after the notice was shown a while), this peer left, or
    // the peers never synchronised (a failure then).
    static bool finished();
    // Every peer answered the session's handshake: the match runs.
    static bool synchronised();
    // Why the match could not start, for the player to read; "" while nothing failed.
    static const std::string& failure();
    // Frames this peer's input is held back in the match started last (the setting, or chosen
    // from the round trip), and the longest round trip to another peer that the reachability
    // check measured, in ms (-1 when none was).
    static int inputDelay();
    static int roundTripMs();
    // Prints a line of the match's figures (its pace, rollbacks, stalls, traffic): every ten
    // seconds of a running match and when it closes, for reports of a bad match.
    static void report();
};
