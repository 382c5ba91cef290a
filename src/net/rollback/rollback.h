#pragma once
/*
 * Peer-to-peer rollback sessions over UDP: every peer runs the whole game, sends only its
 * players' inputs, predicts the inputs that have not arrived yet, and when a late input differs
 * from the prediction, rolls the game back to the last agreed frame and re-simulates it.
 *
 * The game lends the session callbacks that save, load and advance its state; the session
 * calls them from inside the calls the game makes (ggpo_add_local_input, ggpo_idle and
 * ggpo_advance_frame), always on the caller's thread. Nothing here blocks or sleeps.
 *
 * A frame of the game, as the session expects to drive it:
 *
 *     if (ggpo_add_local_input(s, me, &word, sizeof word) == GGPO_OK &&
 *         ggpo_synchronize_input(s, inputs, sizeof inputs, &disconnected) == GGPO_OK) {
 *         step the game with inputs;
 *         ggpo_advance_frame(s);
 *     }
 *     draw; ggpo_idle(s, 16);
 *
 * The advance-frame callback does the same middle part (synchronize, step, ggpo_advance_frame)
 * for each frame that a rollback re-simulates.
 *
 * Installing your own transport: a session sends and receives through a GGPOTransport. The
 * one made by ggpo_start_session is a non-blocking UDP socket bound to the local port. To put
 * something between the session and the network (a developer setting that delays or drops
 * datagrams, say), fetch the current transport with ggpo_get_transport, build one of your own
 * whose send_to/receive_from/now_ms/close call into the fetched one as they see fit, and hand it
 * back with ggpo_set_transport. receive_from is called at least once on every ggpo_idle and
 * ggpo_add_local_input, so a wrapper that holds back datagrams can release the ones that are
 * due from there. The session owns the installed transport and calls its close exactly once,
 * when the session closes; a wrapper's close must close the transport it wraps.
 * ggpo_start_session_with_transport starts a session on a transport from the first frame on
 * (the tests' in-memory network does that).
 */

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define GGPO_MAX_PLAYERS 4
#define GGPO_MAX_INPUT_BYTES 8
/* Frames the session runs ahead of the last frame with every input confirmed. */
#define GGPO_MAX_PREDICTION_FRAMES 8
#define GGPO_MAX_FRAME_DELAY 8
#define GGPO_ADDRESS_LENGTH 32

typedef struct GGPOSession GGPOSession;
typedef int GGPOPlayerHandle;
#define GGPO_INVALID_HANDLE (-1)

typedef enum {
    GGPO_OK = 0,
    GGPO_ERRORCODE_SUCCESS = 0,
    GGPO_ERRORCODE_GENERAL_FAILURE = -1,
    GGPO_ERRORCODE_INVALID_SESSION = 1,
    GGPO_ERRORCODE_INVALID_PLAYER_HANDLE = 2,
    GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE = 3,
    /* Too far ahead of the peers: the game should wait (draw, idle) and try again. */
    GGPO_ERRORCODE_PREDICTION_THRESHOLD = 4,
    GGPO_ERRORCODE_UNSUPPORTED = 5,
    /* Still shaking hands with a peer. */
    GGPO_ERRORCODE_NOT_SYNCHRONIZED = 6,
    GGPO_ERRORCODE_IN_ROLLBACK = 7,
    GGPO_ERRORCODE_INPUT_DROPPED = 8,
    GGPO_ERRORCODE_PLAYER_DISCONNECTED = 9,
    GGPO_ERRORCODE_INVALID_REQUEST = 10,
    /* The socket could not be opened or bound. */
    GGPO_ERRORCODE_NETWORK_ERROR = 11
} GGPOErrorCode;

#define GGPO_SUCCEEDED(result) ((result) == GGPO_ERRORCODE_SUCCESS)

/* A spectator is added to the peer that serves it, by its address (u.remote), at any time, also
 * while the match runs; player_num is not read. Its handle is GGPO_SPECTATOR_HANDLE_BASE plus a
 * slot: ggpo_disconnect_player stops serving it, ggpo_get_network_stats tells its traffic. */
typedef enum {
    GGPO_PLAYERTYPE_LOCAL = 0,
    GGPO_PLAYERTYPE_REMOTE = 1,
    GGPO_PLAYERTYPE_SPECTATOR = 2
} GGPOPlayerType;
#define GGPO_MAX_SPECTATORS 8
#define GGPO_SPECTATOR_HANDLE_BASE 1000

/* One player of the session. size must be sizeof(GGPOPlayer); player_num runs from 1 to the
 * session's player count and says where the player's input sits in the synchronized block. */
typedef struct GGPOPlayer {
    int size;
    GGPOPlayerType type;
    int player_num;
    union {
        struct {
            int unused;
        } local;
        struct {
            char ip_address[GGPO_ADDRESS_LENGTH]; /* dotted decimal IPv4, NUL-terminated */
            unsigned short port;
        } remote;
    } u;
} GGPOPlayer;

typedef enum {
    GGPO_EVENTCODE_CONNECTED_TO_PEER = 1000,
    GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER = 1001,
    GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER = 1002,
    GGPO_EVENTCODE_RUNNING = 1003,
    GGPO_EVENTCODE_DISCONNECTED_FROM_PEER = 1004,
    GGPO_EVENTCODE_TIMESYNC = 1005,
    GGPO_EVENTCODE_CONNECTION_INTERRUPTED = 1006,
    GGPO_EVENTCODE_CONNECTION_RESUMED = 1007,
    /* A confirmed frame's checksum differs between two peers (or, in a sync test session,
     * between the first run of a frame and its re-simulation). */
    GGPO_EVENTCODE_DESYNC = 1008,
    /* A spectator stopped acknowledging for the spectator timeout and is no longer served
     * (u.disconnected.player is its handle). The match goes on. */
    GGPO_EVENTCODE_SPECTATOR_DROPPED = 1009
} GGPOEventCode;

typedef struct GGPOEvent {
    GGPOEventCode code;
    union {
        struct {
            GGPOPlayerHandle player;
        } connected;
        struct {
            GGPOPlayerHandle player;
            int count; /* handshake round trips done */
            int total; /* handshake round trips needed */
        } synchronizing;
        struct {
            GGPOPlayerHandle player;
        } synchronized;
        struct {
            GGPOPlayerHandle player;
        } disconnected;
        struct {
            int frames_ahead; /* frames this peer should give up to let the others catch up */
        } timesync;
        struct {
            GGPOPlayerHandle player;
            int disconnect_timeout; /* ms left before the player is dropped */
        } connection_interrupted;
        struct {
            GGPOPlayerHandle player;
        } connection_resumed;
        struct {
            int frame;
            GGPOPlayerHandle player; /* the peer whose checksum differs; the local one in a sync test */
            int local_checksum;
            int remote_checksum;
        } desync;
    } u;
} GGPOEvent;

/* The game's side of a session. All but log_game_state are required. The boolean results are
 * C++ bool, which is C's _Bool. */
typedef struct GGPOSessionCallbacks {
    bool (*begin_game)(const char* game);
    /* Makes a block holding the whole game state, returned through buffer and len; checksum is
     * a digest of it that peers compare for confirmed frames (0 turns the comparison into a
     * no-op). The block is released through free_buffer. */
    bool (*save_game_state)(unsigned char** buffer, int* len, int* checksum, int frame);
    bool (*load_game_state)(unsigned char* buffer, int len);
    /* Called when peers' checksums differ, after the desync event, with a copy of the block this
     * peer saved for the differing frame and a name for it ("desync-<frame>"), so that the game
     * can keep what it needs to find the cause. The block is the session's: read it, keep none. */
    bool (*log_game_state)(char* filename, unsigned char* buffer, int len);
    void (*free_buffer)(void* buffer);
    /* Re-simulates one frame during a rollback: synchronize input, step, ggpo_advance_frame. */
    bool (*advance_frame)(int flags);
    bool (*on_event)(GGPOEvent* info);
} GGPOSessionCallbacks;

/* Per remote player; round trip and frame figures are estimates from the last few seconds. */
typedef struct GGPONetworkStats {
    struct {
        int send_queue_len; /* local inputs sent but not yet acknowledged */
        int recv_queue_len; /* remote inputs received ahead of the frame being played */
        int ping;           /* round trip in ms */
        int kbps_sent;      /* kilobits per second sent to the peer, headers included */
        int bytes_per_second_sent;
        int bytes_per_second_received;
        long long bytes_sent;     /* since the session started, headers included */
        long long bytes_received; /* the same, of the datagrams the session read */
    } network;
    struct {
        int local_frames_behind;  /* how far the local side is behind the peer (negative: ahead) */
        int remote_frames_behind; /* the same, as the peer last reported it */
    } timesync;
    struct {
        int rollbacks;         /* rollbacks done since the session started */
        int rollback_frames;   /* frames re-simulated since the session started */
        int longest_rollback;  /* most frames re-simulated in one rollback */
        int datagrams_dropped; /* datagrams from this peer refused by the reader */
        /* Datagrams from a peer's address whose tag did not match the match key, dropped
         * unread (always 0 without a key). */
        int datagrams_forged;
        int datagrams_unsent; /* datagrams the transport would not take */
    } session;
} GGPONetworkStats;

/* A session's way to the network. Addresses are IPv4 in host byte order (127.0.0.1 is
 * 0x7F000001). */
typedef struct GGPOTransport {
    void* context;
    /* Sends one datagram; answers the bytes sent, or -1. Must not block. */
    int (*send_to)(void* context, const void* data, int length, unsigned int ip, unsigned short port);
    /* Takes one waiting datagram: answers its length (at most capacity; a longer one may be
     * cut), 0 when nothing is waiting, -1 on an error. Must not block. */
    int (*receive_from)(void* context, void* buffer, int capacity, unsigned int* ip, unsigned short* port);
    /* A monotonic clock in milliseconds. */
    unsigned int (*now_ms)(void* context);
    /* Releases the transport; called once, when the session closes. May be null. */
    void (*close)(void* context);
} GGPOTransport;

/* Socket start-up and shutdown for platforms that need them; 0 on success. */
int ggpo_initialize_winsock(void);
void ggpo_deinitialize_winsock(void);

/* A peer-to-peer session for num_players players exchanging input_size bytes per player and
 * frame, on a UDP socket bound to 0.0.0.0:localport. */
GGPOErrorCode ggpo_start_session(GGPOSession** session, GGPOSessionCallbacks* cb, const char* game,
                                 int num_players, int input_size, unsigned short localport);
/* The same on a transport of the caller's; the session owns it from here on (it is closed
 * even when the start fails). */
GGPOErrorCode ggpo_start_session_with_transport(GGPOSession** session, GGPOSessionCallbacks* cb,
                                                const char* game, int num_players, int input_size,
                                                const GGPOTransport* transport);
/* A single-machine session that, every frame, rolls back check_distance frames (1 to
 * GGPO_MAX_PREDICTION_FRAMES) and re-simulates them, comparing the checksums of the first run
 * and the re-run; a difference raises GGPO_EVENTCODE_DESYNC. Every player is local. */
GGPOErrorCode ggpo_start_synctest(GGPOSession** session, GGPOSessionCallbacks* cb, const char* game,
                                  int num_players, int input_size, int check_distance);

GGPOErrorCode ggpo_add_player(GGPOSession* session, GGPOPlayer* player, GGPOPlayerHandle* handle);
GGPOErrorCode ggpo_close_session(GGPOSession* session);

/* Frames by which the local player's inputs are held back before use (0 by default); trades
 * input lag for fewer rollbacks. Set before the first input. */
GGPOErrorCode ggpo_set_frame_delay(GGPOSession* session, GGPOPlayerHandle player, int frame_delay);
/* Bits of a remote player's last input that are repeated into predicted frames; the others are
 * predicted released. size is the input size; by default every bit repeats. */
GGPOErrorCode ggpo_set_prediction_mask(GGPOSession* session, const void* mask, int size);
/* Frames between exchanges of confirmed checksums with the peers; 0 turns it off. Default 30. */
GGPOErrorCode ggpo_set_desync_interval(GGPOSession* session, int frames);
/* A player silent this long (ms) is dropped; 0 never. */
GGPOErrorCode ggpo_set_disconnect_timeout(GGPOSession* session, int timeout);
/* A player silent this long (ms) is reported interrupted. */
GGPOErrorCode ggpo_set_disconnect_notify_start(GGPOSession* session, int timeout);

/* Does the session's network work: reads what arrived, sends what is due, raises events.
 * Returns promptly; timeout is the time the caller can spare (ms) and is never slept away. */
GGPOErrorCode ggpo_idle(GGPOSession* session, int timeout);
/* Hands over the local player's input for the current frame. */
GGPOErrorCode ggpo_add_local_input(GGPOSession* session, GGPOPlayerHandle player, void* values, int size);
/* Fills values with every player's input for the current frame, in player_num order (size must
 * hold input_size bytes per player; bytes beyond are left alone). A dropped player's input is
 * all zero and its bit (1 << (player_num - 1)) is set in *disconnect_flags. */
GGPOErrorCode ggpo_synchronize_input(GGPOSession* session, void* values, int size, int* disconnect_flags);
/* The game has stepped the current frame. */
GGPOErrorCode ggpo_advance_frame(GGPOSession* session);
/* Drops a remote player now: from the next unconfirmed frame on its input is all zero. */
GGPOErrorCode ggpo_disconnect_player(GGPOSession* session, GGPOPlayerHandle player);
GGPOErrorCode ggpo_get_network_stats(GGPOSession* session, GGPOPlayerHandle player, GGPONetworkStats* stats);

/* Watching a running match: a session that plays the confirmed inputs the peer at host_ip:
 * host_port serves it (that peer must have added this address as a spectator), from frame 0 on,
 * so it simulates exactly what the players did and never sends anything they play. It has no
 * local player: the game calls ggpo_idle every frame, then, for every frame that
 * ggpo_synchronize_input fills (it answers GGPO_ERRORCODE_PREDICTION_THRESHOLD while the next
 * frame has not arrived), steps and calls ggpo_advance_frame. ggpo_get_network_stats (any
 * handle) tells in recv_queue_len the frames received and not yet played, and in
 * timesync.local_frames_behind how far the played frame is behind the serving peer's confirmed
 * one. The events are CONNECTED_TO_PEER and RUNNING (the first inputs came), and
 * DISCONNECTED_FROM_PEER when the peer is silent for the disconnect timeout (5 s unless set).
 * The match key, when the room has one, is set before the first ggpo_idle. */
GGPOErrorCode ggpo_start_spectating(GGPOSession** session, GGPOSessionCallbacks* cb, const char* game,
                                    int num_players, int input_size, unsigned short local_port,
                                    const char* host_ip, unsigned short host_port);
/* The same on a transport of the caller's, which the session owns from here on. */
GGPOErrorCode ggpo_start_spectating_with_transport(GGPOSession** session, GGPOSessionCallbacks* cb,
                                                   const char* game, int num_players, int input_size,
                                                   const GGPOTransport* transport, const char* host_ip,
                                                   unsigned short host_port);
/* On a peer that serves spectators: one that acknowledges nothing new for this long (ms) while it
 * has frames to receive is dropped (GGPO_EVENTCODE_SPECTATOR_DROPPED). Default 5000; 0 never. */
GGPOErrorCode ggpo_set_spectator_timeout(GGPOSession* session, int timeout);

/* Authenticates every datagram of the session with a key all peers share (16 to 64 bytes, from
 * the lobby): each one sent carries a count of the datagrams sent to that peer and a truncated
 * HMAC-SHA256 of its bytes; a received one whose tag is wrong is dropped before anything in it
 * is read and counted in datagrams_forged, and one whose count was already seen (a recording
 * sent again) is dropped and counted in datagrams_dropped. Set it before the first
 * ggpo_add_player; a session without a key sends and takes datagrams as before. */
#define GGPO_MATCH_KEY_MIN_BYTES 16
#define GGPO_MATCH_KEY_MAX_BYTES 64
GGPOErrorCode ggpo_set_match_key(GGPOSession* session, const void* key, int length);

/* The transport in use, and replacing it (see the top of this file). */
GGPOErrorCode ggpo_get_transport(GGPOSession* session, GGPOTransport* transport);
GGPOErrorCode ggpo_set_transport(GGPOSession* session, const GGPOTransport* transport);

#ifdef __cplusplus
}
#endif
