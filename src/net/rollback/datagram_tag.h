#pragma once
// Authentication of match datagrams with a key every peer of the room received from the lobby:
// each datagram ends with a truncated HMAC-SHA256 of its bytes, bound to the sender's and the
// receiver's player numbers, so that a datagram sniffed on one link and replayed on another, or
// reflected back to its sender, does not authenticate either. Without a key nothing is added and
// everything passes, as before keys existed.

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

    DatagramTag() = default;
    ~DatagramTag();
    DatagramTag(const DatagramTag&) = delete;
    DatagramTag& operator=(const DatagramTag&) = delete;

    // False (and no key) for a length outside MinKeyBytes..MaxKeyBytes or when the crypto library
    // refuses.
    bool setKey(const uint8_t* key, size_t length);
    bool active() const { return context_ != nullptr; }

    // Appends the tag of data[0..length) to data, which must hold `capacity` bytes; answers the
    // new length, or 0 when it does not fit or the tag could not be made. Without a key, `length`.
    int sign(uint8_t* data, int length, int capacity, uint8_t from, uint8_t to) const;
    // The length of the datagram without its tag when the tag is right, otherwise -1. Nothing but
    // the tag is looked at. Without a key, `length`.
    int verify(const uint8_t* data, int length, uint8_t from, uint8_t to) const;

private:
    void* context_ = nullptr; // EVP_MAC_CTX keyed once; each datagram re-starts it
    bool compute(const uint8_t* data, int length, uint8_t from, uint8_t to, uint8_t out[Bytes]) const;
};

} // namespace rollback
