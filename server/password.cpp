/*
 * Builds room secrets from OpenSSL: RAND_bytes feeds hex strings and room codes, and
 * PBKDF2-HMAC-SHA256 turns a password and its salt into a 32-byte key kept as 64 hex characters.
 * hashPassword and checkPassword must be given the same iteration count, or every check against a
 * stored room fails.
 */
#include "server/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace lobby {
namespace {
constexpr size_t KeyBytes = 32;
constexpr int MinCode = 10000000;
constexpr int CodeSpan = 90000000;

// Two lowercase digits per byte, high nibble first: 0xa5 gives "a5".
std::string toHex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; i++) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::vector<unsigned char> randomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    // Without entropy the codes and salts would be guessable: better to stop than to go on.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no random source");
    return bytes;
}

// The salt goes in as its hex text, not as decoded bytes.
std::string derive(const std::string& password, const std::string& salt, int iterations) {
    unsigned char key[KeyBytes];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), KeyBytes, key);
    return toHex(key, KeyBytes);
}
} // namespace

std::string randomHex(size_t bytes) {
    const std::vector<unsigned char> random = randomBytes(bytes);
    return toHex(random.data(), random.size());
}

int randomRoomCode() {
    const std::vector<unsigned char> random = randomBytes(4);
    const uint32_t value = (uint32_t(random[0]) << 24) | (uint32_t(random[1]) << 16) |
                           (uint32_t(random[2]) << 8) | uint32_t(random[3]);
    // value % 90000000 lies in 0..89999999, so codes run from 10000000 to 99999999 and always have
    // eight digits.
    return MinCode + static_cast<int>(value % CodeSpan);
}

PasswordRecord hashPassword(const std::string& password, int iterations) {
    PasswordRecord record;
    // 16 random bytes, 32 hex characters. A salt is made even for an open room, since join and
    // watch tell rooms apart by salt.
    record.salt = randomHex(16);
    if (!password.empty()) record.hash = derive(password, record.salt, iterations);
    return record;
}

bool checkPassword(const PasswordRecord& record, const std::string& password, int iterations) {
    if (record.open()) return true;
    const std::string candidate = derive(password, record.salt, iterations);
    // The length test comes first because CRYPTO_memcmp compares a fixed count of bytes, in time
    // that does not depend on where they differ.
    return candidate.size() == record.hash.size() &&
           CRYPTO_memcmp(candidate.data(), record.hash.data(), candidate.size()) == 0;
}

} // namespace lobby
