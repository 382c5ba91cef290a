/*
 * Encodes and decodes STUN and TURN wire messages in big-endian byte order. Writer appends a
 * 20-byte header and then attributes, rewriting the header's length after each one so the buffer
 * is always a complete message. addIntegrity and addFingerprint set that length to include their
 * own attribute before hashing. Message::parse copies the datagram, splits the type into method
 * and class, and records each attribute with its offset so checkIntegrity can rehash the exact
 * prefix. Free functions wrap the Binding exchange, the long-term key and ChannelData framing.
 */
#include "net/stun_message.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstring>
#include <random>

namespace stun {
namespace {

// XORed into the CRC-32 to form the FINGERPRINT value, both when writing and when checking.
constexpr uint32_t FingerprintXor = 0x5354554E;
// Length of an HMAC-SHA1 digest, the size of a MESSAGE-INTEGRITY value.
constexpr size_t IntegrityBytes = 20;

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

size_t padded(size_t n) {
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8, 0 stays 0.
    return (n + 3) & ~size_t{3};
}

bool hmacSha1(const std::vector<uint8_t>& key, const uint8_t* data, size_t length,
              uint8_t out[IntegrityBytes]) {
    unsigned int outLength = 0;
    // HMAC needs a non-null key pointer even for an empty key.
    static const uint8_t none = 0;
    const uint8_t* k = key.empty() ? &none : key.data();
    // False when HMAC fails or yields a digest of any other length, in which case the caller
    // cannot rely on `out`.
    return HMAC(EVP_sha1(), k, static_cast<int>(key.size()), data, length, out, &outLength) != nullptr &&
           outLength == IntegrityBytes;
}

uint32_t crc(const uint8_t* data, size_t length) {
    // zlib's CRC-32, started from 0 over exactly the bytes given.
    return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(length)));
}

// The header's length field as it reads when the message ends after `endOfAttribute`.
void patchLength(uint8_t* header, size_t endOfAttribute) {
    // Expects endOfAttribute of at least HeaderBytes; 48 gives a body of 28, written as bytes 0x00
    // 0x1C.
    const size_t body = endOfAttribute - HeaderBytes;
    header[2] = static_cast<uint8_t>(body >> 8);
    header[3] = static_cast<uint8_t>(body);
}

} // namespace

Transaction Transaction::random() {
    Transaction t;
    // RAND_bytes returns 1 only on success; any other result falls back.
    if (RAND_bytes(t.id.data(), static_cast<int>(t.id.size())) != 1) {
        // The crypto library's generator failed to seed: fall back to the system device.
        std::random_device device;
        for (auto& b : t.id)
            b = static_cast<uint8_t>(device());
    }
    return t;
}

Transaction Transaction::fromBytes(const uint8_t bytes[12]) {
    Transaction t;
    std::memcpy(t.id.data(), bytes, t.id.size());
    return t;
}

uint16_t messageType(uint16_t m, Class c) {
    const uint16_t cls = static_cast<uint16_t>(c);
    // Method bits 0-3 stay, bits 4-6 move up one and bits 7-11 up two, leaving bits 4 and 8 for
    // the class. Binding (0x001) as Success (2) gives 0x0101; as Request it gives 0x0001.
    return static_cast<uint16_t>((m & 0x000F) | ((m & 0x0070) << 1) | ((m & 0x0F80) << 2) | ((cls & 1) << 4) |
                                 ((cls & 2) << 7));
}

Writer::Writer(uint16_t m, Class c, const Transaction& transaction) {
    bytes_.reserve(128);
    put16(bytes_, messageType(m, c));
    // Length placeholder; every add rewrites it.
    put16(bytes_, 0);
    put32(bytes_, MagicCookie);
    bytes_.insert(bytes_.end(), transaction.id.begin(), transaction.id.end());
}

void Writer::setLength(size_t body) {
    patchLength(bytes_.data(), HeaderBytes + body);
}

Writer& Writer::add(uint16_t type, const uint8_t* value, size_t length) {
    // A value longer than 65531 bytes is cut so the attribute's 16-bit length still fits.
    if (length > 0xFFFF - 4) length = 0xFFFF - 4;
    put16(bytes_, type);
    put16(bytes_, static_cast<uint16_t>(length));
    if (length) bytes_.insert(bytes_.end(), value, value + length);
    // Pads with zeros to the next 4-byte boundary while the length field keeps the unpadded size;
    // a 5-byte value takes 4 + 8 bytes.
    bytes_.resize(bytes_.size() + (padded(length) - length), 0);
    // Keeps the header length equal to everything after the header, padding included.
    setLength(bytes_.size() - HeaderBytes);
    return *this;
}

Writer& Writer::add(uint16_t type, std::string_view text) {
    return add(type, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Writer& Writer::addU32(uint16_t type, uint32_t value) {
    const uint8_t v[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return add(type, v, sizeof v);
}

Writer& Writer::addXorAddress(uint16_t type, const Address& a) {
    // The port is XORed with the cookie's top 16 bits and the address with the whole cookie; the
    // value is a zero byte, family 0x01 for IPv4, the port, then the address.
    const uint16_t port = static_cast<uint16_t>(a.port ^ (MagicCookie >> 16));
    const uint32_t ip = a.ip ^ MagicCookie;
    const uint8_t v[8] = {0,
                          0x01,
                          static_cast<uint8_t>(port >> 8),
                          static_cast<uint8_t>(port),
                          static_cast<uint8_t>(ip >> 24),
                          static_cast<uint8_t>(ip >> 16),
                          static_cast<uint8_t>(ip >> 8),
                          static_cast<uint8_t>(ip)};
    return add(type, v, sizeof v);
}

Writer& Writer::addErrorCode(int code, std::string_view reason) {
    // Class in the low 3 bits of byte 2 and number below 100 in byte 3: 438 becomes 4 and 38.
    std::vector<uint8_t> v = {0, 0, static_cast<uint8_t>((code / 100) & 0x07),
                              static_cast<uint8_t>(code % 100)};
    v.insert(v.end(), reason.begin(), reason.end());
    return add(attr::ErrorCode, v.data(), v.size());
}

Writer& Writer::addIntegrity(const std::vector<uint8_t>& key) {
    // The MAC covers the message with its length already counting the MESSAGE-INTEGRITY attribute.
    setLength(bytes_.size() - HeaderBytes + 4 + IntegrityBytes);
    uint8_t mac[IntegrityBytes] = {};
    hmacSha1(key, bytes_.data(), bytes_.size(), mac);
    return add(attr::MessageIntegrity, mac, sizeof mac);
}

Writer& Writer::addFingerprint() {
    // 8 bytes are counted (4 of header, 4 of CRC) so the CRC covers the header as it will finally
    // read.
    setLength(bytes_.size() - HeaderBytes + 8);
    return addU32(attr::Fingerprint, crc(bytes_.data(), bytes_.size()) ^ FingerprintXor);
}

std::optional<Message> Message::parse(const uint8_t* data, size_t length) {
    if (!looksLikeStun(data, length)) return std::nullopt;
    // The length must be a multiple of 4 and match the datagram exactly, so trailing bytes and
    // truncated messages are both refused.
    const size_t body = get16(data + 2);
    if (body % 4 != 0 || HeaderBytes + body != length) return std::nullopt;

    Message m;
    m.bytes_.assign(data, data + length);
    const uint16_t type = get16(data);
    // Inverse of messageType: gathers the method bits back from around class bits 4 and 8.
    m.method_ = static_cast<uint16_t>((type & 0x000F) | ((type >> 1) & 0x0070) | ((type >> 2) & 0x0F80));
    m.class_ = static_cast<Class>(((type >> 4) & 1) | ((type >> 7) & 2));
    m.transaction_ = Transaction::fromBytes(data + 8);

    bool afterIntegrity = false;
    size_t at = HeaderBytes;
    while (at < length) {
        // Each attribute needs its 4-byte header and its padded value inside the message.
        if (length - at < 4) return std::nullopt;
        const uint16_t attrType = get16(data + at);
        const size_t attrLength = get16(data + at + 2);
        if (padded(attrLength) > length - at - 4) return std::nullopt;
        const uint8_t* value = data + at + 4;
        if (attrType == attr::Fingerprint) {
            // Must be the last attribute, and right.
            if (attrLength != 4 || at + 8 != length) return std::nullopt;
            // The CRC covers everything before this attribute, with the header length already
            // counting it, as addFingerprint wrote it.
            if ((crc(data, at) ^ FingerprintXor) != get32(value)) return std::nullopt;
        }
        // After MESSAGE-INTEGRITY only FINGERPRINT is kept; the others are still walked so their
        // lengths are checked.
        if (!afterIntegrity || attrType == attr::Fingerprint)
            m.attributes_.push_back({attrType, at, std::vector<uint8_t>(value, value + attrLength)});
        if (attrType == attr::MessageIntegrity) afterIntegrity = true;
        at += 4 + padded(attrLength);
    }
    return m;
}

const std::vector<uint8_t>* Message::find(uint16_t type) const {
    for (const auto& a : attributes_)
        if (a.type == type) return &a.value;
    return nullptr;
}

std::optional<std::string> Message::text(uint16_t type) const {
    const auto* v = find(type);
    if (!v) return std::nullopt;
    return std::string(v->begin(), v->end());
}

std::optional<uint32_t> Message::u32(uint16_t type) const {
    const auto* v = find(type);
    if (!v || v->size() != 4) return std::nullopt;
    return get32(v->data());
}

std::optional<Address> Message::plainAddress(uint16_t type) const {
    const auto* v = find(type);
    // Requires 8 bytes with family 0x01; value bytes 2-3 hold the port and 4-7 the address.
    if (!v || v->size() != 8 || (*v)[1] != 0x01) return std::nullopt;
    return Address{get32(v->data() + 4), get16(v->data() + 2)};
}

std::optional<Address> Message::xorAddress(uint16_t type) const {
    auto a = plainAddress(type);
    if (!a) return std::nullopt;
    // Undoes the XOR applied in addXorAddress.
    a->port = static_cast<uint16_t>(a->port ^ (MagicCookie >> 16));
    a->ip ^= MagicCookie;
    return a;
}

std::optional<ErrorCode> Message::errorCode() const {
    const auto* v = find(attr::ErrorCode);
    if (!v || v->size() < 4) return std::nullopt;
    const int hundreds = (*v)[2] & 0x07;
    const int rest = (*v)[3];
    // Accepts classes 3 to 6 and numbers 0 to 99, so codes 300 through 699.
    if (hundreds < 3 || hundreds > 6 || rest > 99) return std::nullopt;
    std::string reason(v->begin() + 4, v->end());
    // Some servers count a C string's terminator in the reason.
    while (!reason.empty() && reason.back() == '\0')
        reason.pop_back();
    return ErrorCode{hundreds * 100 + rest, reason};
}

std::vector<uint16_t> Message::unknownRequired() const {
    static constexpr uint16_t known[] = {attr::MappedAddress,
                                         attr::Username,
                                         attr::MessageIntegrity,
                                         attr::ErrorCode,
                                         attr::UnknownAttributes,
                                         attr::ChannelNumber,
                                         attr::Lifetime,
                                         attr::XorPeerAddress,
                                         attr::Data,
                                         attr::Realm,
                                         attr::Nonce,
                                         attr::XorRelayedAddress,
                                         attr::RequestedTransport,
                                         attr::DontFragment,
                                         attr::XorMappedAddress};
    std::vector<uint16_t> unknown;
    for (const auto& a : attributes_) {
        // Types from 0x8000 up are comprehension-optional and never reported.
        if (a.type >= 0x8000) continue;
        bool isKnown = false;
        for (uint16_t k : known)
            isKnown = isKnown || k == a.type;
        if (!isKnown) unknown.push_back(a.type);
    }
    return unknown;
}

bool Message::checkIntegrity(const std::vector<uint8_t>& key) const {
    for (const auto& a : attributes_) {
        if (a.type != attr::MessageIntegrity) continue;
        // Only the first MESSAGE-INTEGRITY is checked; a value of the wrong size fails outright.
        if (a.value.size() != IntegrityBytes) return false;
        // Rehashes the bytes before the attribute, with the length rewritten to end right after it
        // as addIntegrity had it, so a following FINGERPRINT does not change the result.
        std::vector<uint8_t> covered(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(a.offset));
        patchLength(covered.data(), a.offset + 4 + IntegrityBytes);
        uint8_t mac[IntegrityBytes];
        if (!hmacSha1(key, covered.data(), covered.size(), mac)) return false;
        // Constant-time comparison, so timing does not reveal how many leading bytes matched.
        return CRYPTO_memcmp(mac, a.value.data(), IntegrityBytes) == 0;
    }
    // A message without MESSAGE-INTEGRITY never passes.
    return false;
}

std::vector<uint8_t> longTermKey(std::string_view username, std::string_view realm,
                                 std::string_view password) {
    std::string joined;
    joined.reserve(username.size() + realm.size() + password.size() + 2);
    joined.append(username).append(":").append(realm).append(":").append(password);
    std::vector<uint8_t> key(16);
    unsigned int size = 0;
    // An empty key is returned when hashing fails or the digest is not 16 bytes.
    if (EVP_Digest(joined.data(), joined.size(), key.data(), &size, EVP_md5(), nullptr) != 1 || size != 16)
        return {};
    return key;
}

bool looksLikeStun(const uint8_t* data, size_t length) {
    // Top two bits zero set STUN apart from ChannelData, whose first byte is at least 0x40 given
    // channels 0x4000 to 0x4FFF.
    return data && length >= HeaderBytes && (data[0] & 0xC0) == 0 && get32(data + 4) == MagicCookie;
}

std::vector<uint8_t> bindingRequest(const Transaction& transaction) {
    return Writer(method::Binding, Class::Request, transaction).addFingerprint().bytes();
}

std::optional<Address> mappedAddress(const uint8_t* data, size_t length, const Transaction& transaction) {
    auto m = Message::parse(data, length);
    // Answers with another method, class or transaction id give nothing.
    if (!m || m->method() != method::Binding || m->messageClass() != Class::Success ||
        !(m->transaction() == transaction))
        return std::nullopt;
    return m->xorAddress(attr::XorMappedAddress);
}

bool looksLikeChannelData(const uint8_t* data, size_t length) {
    if (!data || length < ChannelHeaderBytes) return false;
    const uint16_t channel = get16(data);
    return channel >= FirstChannel && channel <= LastChannel;
}

bool channelData(uint16_t channel, const uint8_t* payload, size_t length, std::vector<uint8_t>* out) {
    // A payload over 65535 bytes cannot be described by the 16-bit length, and channels outside
    // the range are refused.
    if (length > 0xFFFF || channel < FirstChannel || channel > LastChannel) return false;
    out->resize(ChannelHeaderBytes + padded(length));
    uint8_t* p = out->data();
    p[0] = static_cast<uint8_t>(channel >> 8);
    p[1] = static_cast<uint8_t>(channel);
    p[2] = static_cast<uint8_t>(length >> 8);
    p[3] = static_cast<uint8_t>(length);
    if (length) std::memcpy(p + ChannelHeaderBytes, payload, length);
    // Zero padding up to the 4-byte boundary.
    std::memset(p + ChannelHeaderBytes + length, 0, padded(length) - length);
    return true;
}

std::optional<ChannelPayload> readChannelData(const uint8_t* data, size_t length) {
    if (!looksLikeChannelData(data, length)) return std::nullopt;
    const size_t payload = get16(data + 2);
    // The stated length must fit in what arrived; any padding is neither required nor checked. The
    // returned pointer points into `data`, so it is only valid while the caller's buffer is.
    if (payload > length - ChannelHeaderBytes) return std::nullopt;
    return ChannelPayload{get16(data), data + ChannelHeaderBytes, payload};
}

} // namespace stun
