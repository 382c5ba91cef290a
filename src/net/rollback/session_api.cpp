// The C entry points: argument checks, then the session object behind the handle.

#include "ipv4.h"
#include "p2p_session.h"
#include "spectator_session.h"
#include "rollback.h"
#include "synctest_session.h"
#include "udp_socket.h"
#include "udp_transport.h"

#include <new>

namespace {
// Checks what every session kind needs: a callback table with save_game_state, load_game_state,
// free_buffer and advance_frame set (on_event and begin_game may be null), 1 to GGPO_MAX_PLAYERS
// players, and 1 to GGPO_MAX_INPUT_BYTES bytes of input per player.
bool validShape(const GGPOSessionCallbacks* cb, int players, int inputSize) {
    return cb && cb->save_game_state && cb->load_game_state && cb->free_buffer && cb->advance_frame &&
           players >= 1 && players <= GGPO_MAX_PLAYERS && inputSize >= 1 && inputSize <= GGPO_MAX_INPUT_BYTES;
}
} // namespace

extern "C" {

// Maps udp::initialize's answer to 0 on success and 1 on failure; the POSIX udp::initialize always
// answers true, so here this returns 0.
int ggpo_initialize_winsock(void) {
    return udp::initialize() ? 0 : 1;
}

// No start-up work is kept, so there is nothing to release.
void ggpo_deinitialize_winsock(void) {}

GGPOErrorCode ggpo_start_session_with_transport(GGPOSession** session, GGPOSessionCallbacks* cb,
                                                const char* game, int num_players, int input_size,
                                                const GGPOTransport* transport) {
    // A transport must at least send, receive and tell the time; close is optional and is only
    // called when present.
    const bool usable = transport && transport->send_to && transport->receive_from && transport->now_ms;
    if (!session || !usable || !validShape(cb, num_players, input_size)) {
        // The caller hands the transport over with this call, so a rejected request closes it
        // here. Otherwise an open socket would be left behind with no session to own it.
        if (transport && transport->close) transport->close(transport->context);
        return GGPO_ERRORCODE_INVALID_REQUEST;
    }
    *session = new (std::nothrow) rollback::P2PSession(*cb, game, num_players, input_size, *transport);
    if (!*session) {
        // No session took the transport, so it is closed here for the same reason as on a rejected
        // request.
        if (transport->close) transport->close(transport->context);
        return GGPO_ERRORCODE_GENERAL_FAILURE;
    }
    return GGPO_OK;
}

GGPOErrorCode ggpo_start_session(GGPOSession** session, GGPOSessionCallbacks* cb, const char* game,
                                 int num_players, int input_size, unsigned short localport) {
    // The shape is checked before the socket is opened, so a bad request never binds localport.
    if (!session || !validShape(cb, num_players, input_size)) return GGPO_ERRORCODE_INVALID_REQUEST;
    GGPOTransport transport{};
    // A port that cannot be opened is a network error, not an invalid request, and there is no
    // transport to close yet.
    if (!rollback::openUdpTransport(localport, &transport)) return GGPO_ERRORCODE_NETWORK_ERROR;
    // From here the callee owns the new transport and closes it on every failure, including its
    // own argument checks.
    return ggpo_start_session_with_transport(session, cb, game, num_players, input_size, &transport);
}

GGPOErrorCode ggpo_start_synctest(GGPOSession** session, GGPOSessionCallbacks* cb, const char* game,
                                  int num_players, int input_size, int check_distance) {
    // check_distance is how many frames the sync test loads back and replays after each frame. It
    // must be at least 1 and at most GGPO_MAX_PREDICTION_FRAMES. No transport is involved because
    // the test runs on one machine.
    if (!session || !validShape(cb, num_players, input_size) || check_distance < 1 ||
        check_distance > GGPO_MAX_PREDICTION_FRAMES)
        return GGPO_ERRORCODE_INVALID_REQUEST;
    *session =
        new (std::nothrow) rollback::SyncTestSession(*cb, game, num_players, input_size, check_distance);
    // Allocation failure is the only reason to report a general failure here.
    return *session ? GGPO_OK : GGPO_ERRORCODE_GENERAL_FAILURE;
}

GGPOErrorCode ggpo_start_spectating_with_transport(GGPOSession** session, GGPOSessionCallbacks* cb,
                                                   const char* game, int num_players, int input_size,
                                                   const GGPOTransport* transport, const char* host_ip,
                                                   unsigned short host_port) {
    const bool usable = transport && transport->send_to && transport->receive_from && transport->now_ms;
    uint32_t ip = 0;
    // The host must be dotted IPv4 text no longer than GGPO_ADDRESS_LENGTH, and port 0 is refused.
    // As with players, every rejection closes the handed-over transport.
    if (!session || !usable || !validShape(cb, num_players, input_size) ||
        !rollback::parseIpv4(host_ip, GGPO_ADDRESS_LENGTH, &ip) || host_port == 0) {
        if (transport && transport->close) transport->close(transport->context);
        return GGPO_ERRORCODE_INVALID_REQUEST;
    }
    *session = new (std::nothrow)
        rollback::SpectatorSession(*cb, game, num_players, input_size, *transport, ip, host_port);
    if (!*session) {
        // No spectator session took the transport, so it is closed here.
        if (transport->close) transport->close(transport->context);
        return GGPO_ERRORCODE_GENERAL_FAILURE;
    }
    return GGPO_OK;
}

GGPOErrorCode ggpo_start_spectating(GGPOSession** session, GGPOSessionCallbacks* cb, const char* game,
                                    int num_players, int input_size, unsigned short local_port,
                                    const char* host_ip, unsigned short host_port) {
    uint32_t ip = 0;
    // The host address is checked before the local socket is opened, so a bad host never binds
    // local_port. The callee parses host_ip again, and the two parses agree.
    if (!session || !validShape(cb, num_players, input_size) ||
        !rollback::parseIpv4(host_ip, GGPO_ADDRESS_LENGTH, &ip) || host_port == 0)
        return GGPO_ERRORCODE_INVALID_REQUEST;
    GGPOTransport transport{};
    // No transport exists yet, so a failed open has nothing to close.
    if (!rollback::openUdpTransport(local_port, &transport)) return GGPO_ERRORCODE_NETWORK_ERROR;
    return ggpo_start_spectating_with_transport(session, cb, game, num_players, input_size, &transport,
                                                host_ip, host_port);
}

GGPOErrorCode ggpo_set_spectator_timeout(GGPOSession* session, int timeout) {
    // Each session kind decides whether it supports a spectator timeout and what range it accepts.
    return session ? session->setSpectatorTimeout(timeout) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_add_player(GGPOSession* session, GGPOPlayer* player, GGPOPlayerHandle* handle) {
    if (!session) return GGPO_ERRORCODE_INVALID_SESSION;
    // The size field must equal sizeof(GGPOPlayer) as built here, so a caller compiled against
    // another layout of the struct is refused before its fields are read.
    if (!player || !handle || player->size != static_cast<int>(sizeof(GGPOPlayer)))
        return GGPO_ERRORCODE_INVALID_REQUEST;
    return session->addPlayer(*player, handle);
}

GGPOErrorCode ggpo_close_session(GGPOSession* session) {
    if (!session) return GGPO_ERRORCODE_INVALID_SESSION;
    // Deleting runs the session's destructor; for a spectator that closes the transport. The
    // handle must not be used after this call.
    delete session;
    return GGPO_OK;
}

GGPOErrorCode ggpo_set_frame_delay(GGPOSession* session, GGPOPlayerHandle player, int frame_delay) {
    return session ? session->setFrameDelay(player, frame_delay) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_set_prediction_mask(GGPOSession* session, const void* mask, int size) {
    return session ? session->setPredictionMask(mask, size) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_set_desync_interval(GGPOSession* session, int frames) {
    return session ? session->setDesyncInterval(frames) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_set_disconnect_timeout(GGPOSession* session, int timeout) {
    return session ? session->setDisconnectTimeout(timeout) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_set_disconnect_notify_start(GGPOSession* session, int timeout) {
    return session ? session->setDisconnectNotifyStart(timeout) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_idle(GGPOSession* session, int /*timeout*/) {
    // The time the game offers is never slept away: the work is done and the call returns.
    return session ? session->idle() : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_add_local_input(GGPOSession* session, GGPOPlayerHandle player, void* values, int size) {
    return session ? session->addLocalInput(player, values, size) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_synchronize_input(GGPOSession* session, void* values, int size, int* disconnect_flags) {
    return session ? session->synchronizeInput(values, size, disconnect_flags)
                   : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_advance_frame(GGPOSession* session) {
    return session ? session->advanceFrame() : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_disconnect_player(GGPOSession* session, GGPOPlayerHandle player) {
    return session ? session->disconnectPlayer(player) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_get_network_stats(GGPOSession* session, GGPOPlayerHandle player, GGPONetworkStats* stats) {
    return session ? session->getNetworkStats(player, stats) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_set_match_key(GGPOSession* session, const void* key, int length) {
    if (!session) return GGPO_ERRORCODE_INVALID_SESSION;
    // Only the length bounds are checked here. The session may still refuse the key; a spectator
    // does so once it has sent its first request.
    if (!key || length < GGPO_MATCH_KEY_MIN_BYTES || length > GGPO_MATCH_KEY_MAX_BYTES)
        return GGPO_ERRORCODE_INVALID_REQUEST;
    return session->setMatchKey(key, length);
}

GGPOErrorCode ggpo_get_transport(GGPOSession* session, GGPOTransport* transport) {
    return session ? session->getTransport(transport) : GGPO_ERRORCODE_INVALID_SESSION;
}

GGPOErrorCode ggpo_set_transport(GGPOSession* session, const GGPOTransport* transport) {
    if (!session) return GGPO_ERRORCODE_INVALID_SESSION;
    // A null transport is an invalid request, not an invalid session. Each session kind checks the
    // fields itself.
    return transport ? session->setTransport(*transport) : GGPO_ERRORCODE_INVALID_REQUEST;
}

} // extern "C"
