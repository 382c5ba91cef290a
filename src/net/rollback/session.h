/*
 * Declares the interface each session kind implements. Only adding players, local input,
 * synchronizing input and advancing a frame must be overridden. idle defaults to success, and
 * every other setting or query answers GGPO_ERRORCODE_UNSUPPORTED unless a kind overrides it.
 */
#pragma once
// What every kind of session answers to; the C entry points forward to these.

#include "rollback.h"

struct GGPOSession {
    // Virtual, so deleting a session through a GGPOSession pointer runs the concrete kind's
    // destructor.
    virtual ~GGPOSession() = default;

    virtual GGPOErrorCode addPlayer(const GGPOPlayer& player, GGPOPlayerHandle* handle) = 0;
    virtual GGPOErrorCode addLocalInput(GGPOPlayerHandle player, const void* values, int size) = 0;
    virtual GGPOErrorCode synchronizeInput(void* values, int size, int* disconnectFlags) = 0;
    virtual GGPOErrorCode advanceFrame() = 0;
    // Defaults to GGPO_OK, so for a kind with no network work ggpo_idle does nothing and succeeds.
    virtual GGPOErrorCode idle() { return GGPO_OK; }
    virtual GGPOErrorCode setFrameDelay(GGPOPlayerHandle, int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode setPredictionMask(const void*, int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode setDesyncInterval(int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode setDisconnectTimeout(int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode setDisconnectNotifyStart(int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode disconnectPlayer(GGPOPlayerHandle) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode getNetworkStats(GGPOPlayerHandle, GGPONetworkStats*) {
        return GGPO_ERRORCODE_UNSUPPORTED;
    }
    virtual GGPOErrorCode setSpectatorTimeout(int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode setMatchKey(const void*, int) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode getTransport(GGPOTransport*) { return GGPO_ERRORCODE_UNSUPPORTED; }
    virtual GGPOErrorCode setTransport(const GGPOTransport&) { return GGPO_ERRORCODE_UNSUPPORTED; }
};
