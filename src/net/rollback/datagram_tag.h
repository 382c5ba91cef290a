#pragma once
// Authentication of match datagrams with a key every peer of the room received from the lobby:
// each datagram ends with a truncated HMAC-SHA256 of its bytes, bound to what it is for (the
// session, or the checks before it) and to the sender's and the receiver's player numbers, so that
// a datagram sniffed on one link and replayed on another, reflected back to its sender, or sent by
// a check still running while the other peer's session has started, does not authenticate. Without
// a key nothing is added and everything passes, as before keys existed.

#include <cstddef>
#include <cstdint>

namespace rollback {

class DatagramTag {
public:
    // Bytes of HMAC-SHA256 kept at the end of every datagram (RFC 4868's truncation).
    static constexpr int Bytes = 16;
    static constexpr size_t MinKeyBytes = 16;
    static constexpr size_t MaxKeyBytes = 64;
    // Players of the reachability check and the data comparison, which run before the session
    // and know no player numbers: both ends use this one.
    static constexpr uint8_t AnyPlayer = 0xFF;
    // The two ends of a spectator's link: the peer that serves it and the spectator itself, which
    // knows no player number and is recognised by its address.
    static constexpr uint8_t Spectator = 0xFE;
    static constexpr uint8_t WatchedPeer = 0xFD;
    // What the datagrams of one key are for. The checks and the session use the same port and the
    // same player numbers: a check's datagram that reaches a started session must not pass there.
    enum class Use : uint8_t { Session = 'S', Check = 'C' };

    DatagramTag() = default;
    ~DatagramTag();
    DatagramTag(const DatagramTag&) = delete;
    DatagramTag& operator=(const DatagramTag&) = delete;

    // False (and no key) for a length outside MinKeyBytes..MaxKeyBytes or when the crypto library
    // refuses.
    bool setKey(const uint8_t* key, size_t length, Use use = Use::Session);
    bool active() const { return context_ != nullptr; }

    // Appends the tag of data[0..length) to data, which must hold `capacity` bytes; answers the
    // new length, or 0 when it does not fit or the tag could not be made. Without a key, `length`.
    int sign(uint8_t* data, int length, int capacity, uint8_t from, uint8_t to) const;
    // The length of the datagram without its tag when the tag is right, otherwise -1. Nothing but
    // the tag is looked at. Without a key, `length`.
    int verify(const uint8_t* data, int length, uint8_t from, uint8_t to) const;

private:
    void* context_ = nullptr; // EVP_MAC_CTX keyed once; each datagram re-starts it
    Use use_ = Use::Session;
    bool compute(const uint8_t* data, int length, uint8_t from, uint8_t to, uint8_t out[Bytes]) const;
};

} // namespace rollback
