#pragma once
// STUN messages (RFC 5389) and the TURN pieces of them (RFC 5766/8656) that address discovery and
// the relay client speak: building a message attribute by attribute, reading one back, its
// MESSAGE-INTEGRITY and FINGERPRINT, and TURN's ChannelData framing. Pure bytes in and out: the
// sockets live with whoever sends. Malformed input is answered with an empty result, never a throw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stun {

constexpr uint32_t MagicCookie = 0x2112A442;
constexpr size_t HeaderBytes = 20;

// An IPv4 address and port, both in host byte order.
struct Address {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const Address&) const = default;
};

// The 12-byte transaction id that pairs a response with its request.
struct Transaction {
    std::array<uint8_t, 12> id{};
    // A fresh id from the system's cryptographic random source: an off-path sender must not be
    // able to guess it and forge an answer.
    static Transaction random();
    static Transaction fromBytes(const uint8_t bytes[12]);
    bool operator==(const Transaction&) const = default;
};

enum class Class : uint8_t { Request, Indication, Success, Error };

namespace method {
constexpr uint16_t Binding = 0x001;
constexpr uint16_t Allocate = 0x003;
constexpr uint16_t Refresh = 0x004;
constexpr uint16_t Send = 0x006;
constexpr uint16_t Data = 0x007;
constexpr uint16_t CreatePermission = 0x008;
constexpr uint16_t ChannelBind = 0x009;
} // namespace method

namespace attr {
constexpr uint16_t MappedAddress = 0x0001;
constexpr uint16_t Username = 0x0006;
constexpr uint16_t MessageIntegrity = 0x0008;
constexpr uint16_t ErrorCode = 0x0009;
constexpr uint16_t UnknownAttributes = 0x000A;
constexpr uint16_t ChannelNumber = 0x000C;
constexpr uint16_t Lifetime = 0x000D;
constexpr uint16_t XorPeerAddress = 0x0012;
constexpr uint16_t Data = 0x0013;
constexpr uint16_t Realm = 0x0014;
constexpr uint16_t Nonce = 0x0015;
constexpr uint16_t XorRelayedAddress = 0x0016;
constexpr uint16_t RequestedTransport = 0x0019;
constexpr uint16_t DontFragment = 0x001A;
constexpr uint16_t XorMappedAddress = 0x0020;
constexpr uint16_t Software = 0x8022;
constexpr uint16_t Fingerprint = 0x8028;
} // namespace attr

// The 16-bit message type of a method and class (the class bits sit between the method's).
uint16_t messageType(uint16_t method, Class messageClass);

// Builds one message. Attributes are written in the order added; MESSAGE-INTEGRITY and then
// FINGERPRINT, when wanted, come last.
class Writer {
public:
    Writer(uint16_t method, Class messageClass, const Transaction& transaction);

    Writer& add(uint16_t type, const uint8_t* value, size_t length);
    Writer& add(uint16_t type, std::string_view text);
    Writer& addU32(uint16_t type, uint32_t value);
    // XOR-MAPPED-ADDRESS, XOR-PEER-ADDRESS, XOR-RELAYED-ADDRESS (IPv4).
    Writer& addXorAddress(uint16_t type, const Address& address);
    Writer& addErrorCode(int code, std::string_view reason);
    // MESSAGE-INTEGRITY over everything written so far. `key` is the password for short-term
    // credentials or longTermKey(...) for long-term ones.
    Writer& addIntegrity(const std::vector<uint8_t>& key);
    Writer& addFingerprint();

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    void setLength(size_t bodyBytes);
};

struct ErrorCode {
    int code = 0;
    std::string reason;
};

// A received message, checked for shape: header, cookie, lengths, attributes that fit, and a right
// FINGERPRINT when one is present. Attributes after MESSAGE-INTEGRITY other than FINGERPRINT are
// dropped, as the protocol requires.
class Message {
public:
    static std::optional<Message> parse(const uint8_t* data, size_t length);

    uint16_t method() const { return method_; }
    Class messageClass() const { return class_; }
    const Transaction& transaction() const { return transaction_; }

    bool has(uint16_t type) const { return find(type) != nullptr; }
    // The value of the first attribute of that type, or null.
    const std::vector<uint8_t>* find(uint16_t type) const;
    std::optional<std::string> text(uint16_t type) const;
    std::optional<uint32_t> u32(uint16_t type) const;
    std::optional<Address> xorAddress(uint16_t type) const;
    std::optional<Address> plainAddress(uint16_t type) const;
    std::optional<ErrorCode> errorCode() const;
    // Types of comprehension-required attributes (below 0x8000) this code does not know.
    std::vector<uint16_t> unknownRequired() const;

    // True when the message carries MESSAGE-INTEGRITY and it matches `key`.
    bool checkIntegrity(const std::vector<uint8_t>& key) const;
    bool hasFingerprint() const { return has(attr::Fingerprint); }

private:
    struct Attribute {
        uint16_t type;
        size_t offset; // of the attribute header within bytes_
        std::vector<uint8_t> value;
    };
    std::vector<uint8_t> bytes_;
    uint16_t method_ = 0;
    Class class_ = Class::Request;
    Transaction transaction_;
    std::vector<Attribute> attributes_;
};

// MD5(username ":" realm ":" password): the long-term credential key. The password is taken as
// given (SASLprep is not applied; the relay's generated passwords are plain ASCII).
std::vector<uint8_t> longTermKey(std::string_view username, std::string_view realm,
                                 std::string_view password);

// First two bits zero and the magic cookie in place: tells STUN/TURN traffic from game
// datagrams and ChannelData on a shared socket.
bool looksLikeStun(const uint8_t* data, size_t length);

// A Binding request with FINGERPRINT, for address discovery.
std::vector<uint8_t> bindingRequest(const Transaction& transaction);
// The XOR-MAPPED-ADDRESS of a Binding success response to `transaction`; empty for anything else.
std::optional<Address> mappedAddress(const uint8_t* data, size_t length, const Transaction& transaction);

// TURN ChannelData: a 4-byte header (channel number, length) and the payload padded to 4 bytes.
constexpr uint16_t FirstChannel = 0x4000;
constexpr uint16_t LastChannel = 0x4FFF;
constexpr size_t ChannelHeaderBytes = 4;
bool looksLikeChannelData(const uint8_t* data, size_t length);
// Writes the framed payload into out (resized); false when the payload is too long for the frame.
bool channelData(uint16_t channel, const uint8_t* payload, size_t length, std::vector<uint8_t>* out);
struct ChannelPayload {
    uint16_t channel = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};
// The channel and payload of a ChannelData frame (padding may be absent over UDP), or empty.
std::optional<ChannelPayload> readChannelData(const uint8_t* data, size_t length);

} // namespace stun
