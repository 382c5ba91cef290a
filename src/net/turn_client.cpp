/*
 * Runs a TURN client as a state machine the caller drives. allocate sends the first Allocate;
 * service retransmits unanswered requests and schedules refreshes, permissions and channel binds;
 * handle takes every datagram from the server. Each request waits in pending_ until an answer with
 * its transaction id arrives or its sends run out, and then answered or failed updates the state.
 * Once Ready, sendTo relays data to known peers by ChannelData after a bind, or by Send indication
 * after a permission. Bytes leave only through the Sender given at construction.
 */
#include "net/turn_client.h"

#include <algorithm>
#include <chrono>

namespace turn {
namespace {
// REQUESTED-TRANSPORT: UDP (17) in the first byte.
constexpr uint32_t TransportUdp = 17u << 24;
// A nonce the server keeps calling stale after this many fresh ones is a server problem.
constexpr int MaxStaleRetries = 3;
// Error codes this client reacts to; any other error ends the request as a refusal.
constexpr int Unauthorized = 401;
constexpr int AllocationMismatch = 437;
constexpr int StaleNonce = 438;
} // namespace

Millis steadyNow() {
    using namespace std::chrono;
    // Milliseconds of the steady clock from its own epoch; only differences between values mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string toString(const stun::Address& a) {
    return std::to_string(a.ip >> 24) + "." + std::to_string((a.ip >> 16) & 0xFF) + "." +
           std::to_string((a.ip >> 8) & 0xFF) + "." + std::to_string(a.ip & 0xFF) + ":" +
           std::to_string(a.port);
}

Client::Client(Credentials credentials, Sender send)
    : credentials_(std::move(credentials)), send_(std::move(send)) {}

std::optional<stun::Address> Client::relayedAddress() const {
    // Empty before an allocation is ready, and again after failure or close.
    return state_ == State::Ready ? relayed_ : std::nullopt;
}

std::optional<stun::Address> Client::reflexiveAddress() const {
    return reflexive_;
}

void Client::allocate(Millis now) {
    // Only from Idle, so a second call, or one after close or failure, does nothing.
    if (state_ != State::Idle) return;
    state_ = State::Allocating;
    // A peer of -1 means none: build then adds no XOR-PEER-ADDRESS.
    request(stun::method::Allocate, -1, 0, now);
}

void Client::request(uint16_t method, int peer, uint32_t lifetime, Millis now, int staleRetries) {
    Pending p;
    p.method = method;
    p.peer = peer;
    p.lifetime = lifetime;
    p.staleRetries = staleRetries;
    build(p);
    pending_.push_back(std::move(p));
    transmit(pending_.back(), now);
}

// A fresh transaction each time: a repeated request with other credentials is a new request.
void Client::build(Pending& p) {
    // Every build, including a retry after a challenge, draws a new transaction id.
    p.transaction = stun::Transaction::random();
    stun::Writer w(p.method, stun::Class::Request, p.transaction);
    if (p.method == stun::method::Allocate) w.addU32(stun::attr::RequestedTransport, TransportUdp);
    if (p.method == stun::method::Allocate || p.method == stun::method::Refresh)
        w.addU32(stun::attr::Lifetime, p.method == stun::method::Allocate ? LifetimeSeconds : p.lifetime);
    if (p.method == stun::method::ChannelBind)
        w.addU32(stun::attr::ChannelNumber, static_cast<uint32_t>(peers_[p.peer].channel) << 16);
    if (p.peer >= 0) w.addXorAddress(stun::attr::XorPeerAddress, peers_[p.peer].address);
    // Credentials are attached only once a nonce has been learned, so the first Allocate goes out
    // bare and expects the 401 challenge.
    p.authenticated = !nonce_.empty();
    if (p.authenticated) {
        // MESSAGE-INTEGRITY comes after USERNAME, REALM and NONCE so its MAC covers them, and
        // before FINGERPRINT.
        w.add(stun::attr::Username, credentials_.username)
            .add(stun::attr::Realm, realm_)
            .add(stun::attr::Nonce, nonce_)
            .addIntegrity(key_);
    }
    w.addFingerprint();
    p.bytes = w.bytes();
    p.sends = 0;
    p.retryMs = FirstRetryMs;
}

void Client::transmit(Pending& p, Millis now) {
    if (p.sends > 0) counters_.retransmissions++;
    p.sends++;
    // Exponential backoff: with FirstRetryMs of r, later sends come r, 2r, 4r and so on after the
    // one before.
    p.nextSend = now + p.retryMs;
    p.retryMs *= 2;
    if (send_) send_(p.bytes.data(), p.bytes.size());
}

void Client::service(Millis now) {
    // Nothing runs before allocate or after the client has ended.
    if (state_ == State::Closed || state_ == State::Failed || state_ == State::Idle) return;
    // Requests that met no answer: send again, or give up.
    for (size_t i = 0; i < pending_.size();) {
        Pending& p = pending_[i];
        if (now < p.nextSend) {
            i++;
            continue;
        }
        if (p.sends < MaxSends) {
            transmit(p, now);
            i++;
            continue;
        }
        // Moved out before erasing so failed still sees the request; i is not advanced because the
        // next entry slid into its place.
        const Pending lost = std::move(p);
        pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(i));
        failed(lost, "the relay did not answer", now);
        // A failed Allocate or Refresh clears pending_, so the loop must stop here.
        if (state_ == State::Failed) return;
    }
    if (state_ != State::Ready) return;
    // refreshAsked_ keeps at most one Refresh outstanding; a success clears it.
    if (!refreshAsked_ && now >= refreshDue_) {
        refreshAsked_ = true;
        request(stun::method::Refresh, -1, LifetimeSeconds, now);
    }
    for (int i = 0; i < static_cast<int>(peers_.size()); i++)
        askForPeer(i, now);
}

void Client::askForPeer(int index, Millis now) {
    Peer& peer = peers_[index];
    // Each peer has at most one permission and one channel request in flight; answered or failed
    // clears the Asked flag and sets the next due time.
    if (!peer.permissionAsked && now >= peer.permissionDue) {
        peer.permissionAsked = true;
        request(stun::method::CreatePermission, index, 0, now);
    }
    if (!peers_[index].channelAsked && now >= peers_[index].channelDue) {
        peers_[index].channelAsked = true;
        request(stun::method::ChannelBind, index, 0, now);
    }
}

void Client::addPeer(const stun::Address& address, Millis now) {
    // A peer already known, or any peer after the client has ended, is ignored.
    if (findPeer(address) >= 0 || state_ == State::Closed || state_ == State::Failed) return;
    const int count = static_cast<int>(peers_.size());
    // Peers take channel numbers in order, so at most 4096 fit; any later peer is not added.
    if (stun::FirstChannel + count > stun::LastChannel) return;
    Peer peer;
    peer.address = address;
    peer.channel = static_cast<uint16_t>(stun::FirstChannel + count);
    peer.permissionDue = now;
    peer.channelDue = now;
    peers_.push_back(peer);
    // Before Ready the peer only waits; the Allocate success then asks for every peer.
    if (state_ == State::Ready) askForPeer(count, now);
}

int Client::findPeer(const stun::Address& address) const {
    for (size_t i = 0; i < peers_.size(); i++)
        if (peers_[i].address == address) return static_cast<int>(i);
    return -1;
}

int Client::findChannel(uint16_t channel) const {
    for (size_t i = 0; i < peers_.size(); i++)
        if (peers_[i].channel == channel) return static_cast<int>(i);
    return -1;
}

bool Client::hasPeer(const stun::Address& address) const {
    return findPeer(address) >= 0;
}

bool Client::channelBound(const stun::Address& address) const {
    const int i = findPeer(address);
    return i >= 0 && peers_[i].bound;
}

bool Client::sendTo(const stun::Address& address, const uint8_t* data, size_t length) {
    const int i = findPeer(address);
    if (i < 0 || state_ != State::Ready || !send_) return false;
    const Peer& peer = peers_[i];
    // A bound channel is used first; its 4-byte header is smaller than a Send indication.
    if (peer.bound) {
        if (!stun::channelData(peer.channel, data, length, &scratch_)) return false;
    } else if (peer.permitted) {
        // Send indications carry no credentials and take a random transaction id each time.
        scratch_ = stun::Writer(stun::method::Send, stun::Class::Indication, stun::Transaction::random())
                       .addXorAddress(stun::attr::XorPeerAddress, peer.address)
                       .add(stun::attr::Data, data, length)
                       .bytes();
    } else {
        return false;
    }
    // scratch_ is reused across calls; the result is whatever the sender reports.
    return send_(scratch_.data(), scratch_.size());
}

bool Client::handle(const stun::Address& from, const uint8_t* data, size_t length, Millis now,
                    std::optional<Delivery>* delivery) {
    delivery->reset();
    // False tells the caller the datagram was not the server's; every later path returns true,
    // meaning it was consumed even when nothing is delivered.
    if (!(from == credentials_.server)) return false;
    if (auto frame = stun::readChannelData(data, length)) {
        const int i = findChannel(frame->channel);
        // Only once the server has confirmed the channel: before that no frame can be ours.
        if (i >= 0 && peers_[i].bound) *delivery = Delivery{peers_[i].address, frame->data, frame->length};
        return true;
    }
    auto m = stun::Message::parse(data, length);
    if (!m) return true; // the server's, but nothing we can read
    if (m->method() == stun::method::Data && m->messageClass() == stun::Class::Indication) {
        const auto peer = m->xorAddress(stun::attr::XorPeerAddress);
        const auto* payload = m->find(stun::attr::Data);
        if (peer && payload && findPeer(*peer) >= 0) {
            // The payload is copied into received_ so the delivery's pointer outlives the parsed
            // message; it stays valid only until the next Data indication.
            received_ = *payload;
            *delivery = Delivery{*peer, received_.data(), received_.size()};
        }
        return true;
    }
    // Requests and other indications from the server get no reply.
    if (m->messageClass() != stun::Class::Success && m->messageClass() != stun::Class::Error) return true;
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.transaction == m->transaction(); });
    // Answers matching no outstanding request, or matching its id but not its method, change
    // nothing.
    if (it == pending_.end() || m->method() != it->method) return true;
    // An answer to an authenticated request must carry our key's MAC when it succeeds, and must
    // not carry a wrong one when it fails (the first 401 carries none).
    const bool hasMac = m->has(stun::attr::MessageIntegrity);
    // Unauthenticated requests skip the check, so a bare 401 challenge is accepted without a MAC.
    if (it->authenticated && (m->messageClass() == stun::Class::Success || hasMac) &&
        !m->checkIntegrity(key_)) {
        // The request stays pending, so a genuine answer can still arrive or retransmission goes
        // on.
        counters_.forgedAnswers++;
        return true;
    }
    const Pending p = std::move(*it);
    pending_.erase(it);
    answered(p, *m, now);
    return true;
}

void Client::answered(const Pending& p, const stun::Message& m, Millis now) {
    if (m.messageClass() == stun::Class::Error) {
        const auto error = m.errorCode();
        const int code = error ? error->code : 0;
        const auto realm = m.text(stun::attr::Realm);
        const auto nonce = m.text(stun::attr::Nonce);
        // 401 to a request without credentials: the server's realm and nonce; again with them.
        // 438: the nonce has expired; again with the fresh one.
        const bool challenge = code == Unauthorized && !p.authenticated && realm && nonce;
        // A 438 is retried at most MaxStaleRetries times, because the count travels into each new
        // request.
        const bool stale = code == StaleNonce && nonce && p.staleRetries < MaxStaleRetries;
        if (challenge || stale) {
            if (realm) realm_ = *realm;
            nonce_ = *nonce;
            // When a stale answer carries no realm, the realm from the first challenge is kept for
            // the key.
            key_ = stun::longTermKey(credentials_.username, realm_, credentials_.password);
            if (stale) counters_.staleNonces++;
            // The retry is a fresh request with a new id; the answered one has already left
            // pending_.
            request(p.method, p.peer, p.lifetime, now, p.staleRetries + (stale ? 1 : 0));
            return;
        }
        std::string why = "the relay refused: " + std::to_string(code);
        if (error && !error->reason.empty()) why += " " + error->reason;
        if (code == AllocationMismatch && p.method == stun::method::Allocate)
            why += " (an allocation from this address is still open)";
        failed(p, why, now);
        return;
    }
    switch (p.method) {
    case stun::method::Allocate: {
        relayed_ = m.xorAddress(stun::attr::XorRelayedAddress);
        reflexive_ = m.xorAddress(stun::attr::XorMappedAddress);
        if (!relayed_) {
            failed(p, "the relay gave no relayed address", now);
            return;
        }
        const Millis lifetime =
            1000 * static_cast<Millis>(m.u32(stun::attr::Lifetime).value_or(LifetimeSeconds));
        // Refresh is due a minute before expiry for lifetimes over two minutes, else at half: 600
        // s gives 540 s, 100 s gives 50 s.
        refreshDue_ = now + (lifetime > 120'000 ? lifetime - 60'000 : lifetime / 2);
        state_ = State::Ready;
        // Peers added while allocating get their permission and channel requests now.
        for (int i = 0; i < static_cast<int>(peers_.size()); i++)
            askForPeer(i, now);
        break;
    }
    case stun::method::Refresh: {
        counters_.refreshes++;
        const Millis lifetime =
            1000 * static_cast<Millis>(m.u32(stun::attr::Lifetime).value_or(LifetimeSeconds));
        refreshDue_ = now + (lifetime > 120'000 ? lifetime - 60'000 : lifetime / 2);
        refreshAsked_ = false;
        break;
    }
    case stun::method::CreatePermission:
        counters_.permissions++;
        peers_[p.peer].permitted = true;
        peers_[p.peer].permissionAsked = false;
        peers_[p.peer].permissionDue = now + PermissionRefreshMs;
        break;
    case stun::method::ChannelBind:
        counters_.channelBinds++;
        // A channel also holds a permission for its peer.
        peers_[p.peer].bound = true;
        peers_[p.peer].permitted = true;
        peers_[p.peer].channelAsked = false;
        peers_[p.peer].channelDue = now + ChannelRefreshMs;
        break;
    default:
        break;
    }
}

void Client::failed(const Pending& p, const std::string& why, Millis now) {
    error_ = why;
    // Losing an Allocate or Refresh ends the client; peers_ stay, but service does nothing once
    // Failed.
    if (p.method == stun::method::Allocate || p.method == stun::method::Refresh) {
        // Without an allocation nothing else can work.
        state_ = State::Failed;
        relayed_.reset();
        pending_.clear();
        return;
    }
    // A peer's permission or channel: try again at the next renewal time rather than never.
    Peer& peer = peers_[p.peer];
    if (p.method == stun::method::CreatePermission) {
        peer.permissionAsked = false;
        // A lost request is tried again eight first-retry intervals later.
        peer.permissionDue = now + FirstRetryMs * 8;
    } else {
        peer.channelAsked = false;
        peer.channelDue = now + FirstRetryMs * 8;
    }
}

void Client::close() {
    // Only an authenticated allocation is released; the Refresh with lifetime 0 is sent once,
    // neither tracked nor retransmitted.
    if (state_ == State::Ready && !nonce_.empty()) {
        Pending p;
        p.method = stun::method::Refresh;
        p.lifetime = 0;
        build(p);
        if (send_) send_(p.bytes.data(), p.bytes.size());
    }
    pending_.clear();
    peers_.clear();
    relayed_.reset();
    // Closed is final: allocate leaves only Idle, so a closed client never allocates again.
    state_ = State::Closed;
}

} // namespace turn
