/*
 * Builds TURN credentials: the username is the expiry time and member joined by a colon, and the
 * password is that username signed with HMAC-SHA1 under `secret`, in base64.
 */
#include "server/relay_credentials.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace lobby {

RelayCredentials relayCredentials(const std::string& secret, const std::string& member, int64_t expiresUnix) {
    RelayCredentials out;
    out.username = std::to_string(expiresUnix) + ":" + member;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed HMAC gives empty credentials.
    if (!HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(out.username.data()), out.username.size(), mac, &length))
        return {};
    // Base64 takes four characters per started group of three bytes, plus one for the terminating
    // NUL that EVP_EncodeBlock writes; the 20 bytes of SHA-1 give 28 characters and 29 bytes of
    // room, and the resize drops the NUL.
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), mac, static_cast<int>(length));
    encoded.resize(static_cast<size_t>(written));
    out.password = std::move(encoded);
    return out;
}

} // namespace lobby
