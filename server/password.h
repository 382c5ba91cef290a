#pragma once
// Room passwords are kept only as salted, stretched hashes and compared in constant time, so a
// memory dump or a shared store never shows what players typed. The salt also tells two rooms
// that happen to get the same code apart.

#include <string>

namespace lobby {

struct PasswordRecord {
    // Random bytes, hex; never empty for a stored room.
    std::string salt;
    // Hex of the derived key; empty when the room has no password.
    std::string hash;

    bool open() const { return hash.empty(); }
};

// Makes the record of `password` with a fresh salt; an empty password makes an open room.
PasswordRecord hashPassword(const std::string& password, int iterations);
// True when the room is open or `password` derives the stored hash.
bool checkPassword(const PasswordRecord& record, const std::string& password, int iterations);

// Cryptographically random bytes as hex, and a random room code that cannot be guessed from
// the codes handed out before it.
std::string randomHex(size_t bytes);
int randomRoomCode();

} // namespace lobby
