/*
 * Tags datagrams with HMAC-SHA256 through OpenSSL's EVP_MAC. setKey() prepares one context per
 * key, and compute() reuses it for each datagram. sign() appends the first Bytes of the MAC over
 * the use, sender and receiver indices and the payload. verify() recomputes it and returns the
 * length without it. When not active(), both return `length` unchanged.
 */
#include "datagram_tag.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>

namespace rollback {
namespace {
EVP_MAC_CTX* context(void* p) {
    return static_cast<EVP_MAC_CTX*>(p);
}
} // namespace

DatagramTag::~DatagramTag() {
    EVP_MAC_CTX_free(context(context_));
}

bool DatagramTag::setKey(const uint8_t* key, size_t length, Use use) {
    // The previous key goes first, so a failed setKey leaves no key at all.
    EVP_MAC_CTX_free(context(context_));
    context_ = nullptr;
    use_ = use;
    if (!key || length < MinKeyBytes || length > MaxKeyBytes) return false;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac) return false;
    EVP_MAC_CTX* made = EVP_MAC_CTX_new(mac);
    // The new context holds its own reference to the MAC, so this one can go.
    EVP_MAC_free(mac);
    if (!made) return false;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(made, key, length, params) != 1) {
        EVP_MAC_CTX_free(made);
        return false;
    }
    context_ = made;
    return true;
}

bool DatagramTag::compute(const uint8_t* data, int length, uint8_t from, uint8_t to,
                          uint8_t out[Bytes]) const {
    EVP_MAC_CTX* mac = context(context_);
    // A null key restarts the MAC with the key it already holds: no key schedule per datagram.
    const uint8_t ends[3] = {static_cast<uint8_t>(use_), from, to};
    unsigned char full[EVP_MAX_MD_SIZE];
    size_t fullLength = 0;
    if (EVP_MAC_init(mac, nullptr, 0, nullptr) != 1 || EVP_MAC_update(mac, ends, sizeof ends) != 1 ||
        EVP_MAC_update(mac, data, static_cast<size_t>(length)) != 1 ||
        EVP_MAC_final(mac, full, &fullLength, sizeof full) != 1 || fullLength < static_cast<size_t>(Bytes))
        return false;
    // The tag is the first Bytes of the full digest.
    std::memcpy(out, full, Bytes);
    return true;
}

int DatagramTag::sign(uint8_t* data, int length, int capacity, uint8_t from, uint8_t to) const {
    if (!active()) return length;
    // The tag needs Bytes of room after the data; 0 means nothing can be sent.
    if (length < 0 || length > capacity - Bytes) return 0;
    if (!compute(data, length, from, to, data + length)) return 0;
    return length + Bytes;
}

int DatagramTag::verify(const uint8_t* data, int length, uint8_t from, uint8_t to) const {
    if (!active()) return length;
    // Too short to hold a tag, or no data: -1, the datagram counts for nothing.
    if (!data || length < Bytes) return -1;
    uint8_t expected[Bytes];
    if (!compute(data, length - Bytes, from, to, expected)) return -1;
    // Constant time: how much of a forged tag was right must not show in the time taken.
    if (CRYPTO_memcmp(expected, data + length - Bytes, Bytes) != 0) return -1;
    return length - Bytes;
}

} // namespace rollback
