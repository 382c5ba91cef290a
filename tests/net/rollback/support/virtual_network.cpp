/*
 * Simulates UDP delivery between attached nodes entirely in memory, driven by a clock that only
 * moves through advanceTo. attach gives each Node a transport whose static callbacks receive the
 * Node pointer as context and reach back into the owning network. send charges the sender's byte
 * count, records and taps the datagram, finds the receiver by its seenAs address, then applies
 * loss, duplication, jitter and reorder from the shared seeded generator before queueing each copy
 * with a due time. receiveFrom hands a datagram over only once the clock reaches its due time, and
 * it breaks ties with a global sequence counter so that every run repeats.
 */
#include "virtual_network.h"

#include <algorithm>
#include <cstring>

namespace rollback_test {

GGPOTransport VirtualNetwork::attach(Address address) {
    auto& node = nodes_[address];
    node = std::make_unique<Node>();
    node->network = this;
    node->address = address;
    // seenAs starts as the node's own address, so send's lookup finds it here until rebind changes
    // it.
    node->seenAs = address;
    GGPOTransport transport{};
    // The Node lives behind a unique_ptr, so its address stays fixed while the map grows and the
    // raw context pointer keeps reaching it.
    transport.context = node.get();
    transport.send_to = sendTo;
    transport.receive_from = receiveFrom;
    transport.now_ms = nowMs;
    transport.close = close;
    return transport;
}

void VirtualNetwork::setSilent(Address node, bool silent) {
    // at() throws std::out_of_range for an address that was never attached.
    nodes_.at(node)->silent = silent;
}

void VirtualNetwork::rebind(Address node, Address outside) {
    nodes_.at(node)->seenAs = outside;
}

void VirtualNetwork::inject(Address from, Address to, std::vector<uint8_t> data) {
    // An injected datagram is due at once, and order_ places it after anything already queued for
    // the same millisecond.
    nodes_.at(to)->inbox.push(Datagram{now_, order_++, from, std::move(data)});
}

uint64_t VirtualNetwork::bytesSent(Address node) const {
    return nodes_.at(node)->bytesSent;
}

void VirtualNetwork::send(Node& from, const void* data, int length, Address to) {
    // The 28 covers IPv4 and UDP headers: a 100-byte payload counts as 128.
    from.bytesSent += static_cast<uint64_t>(length) + 28;
    from.lastSent.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    // Recording and tapping happen before the silence and loss checks, so datagrams that are then
    // dropped are still seen.
    if (tap) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        tap(from.address, to, std::vector<uint8_t>(bytes, bytes + length));
    }
    // The linear search matches outside addresses, so after a rebind the old address finds no node
    // and the datagram is dropped.
    const auto target = std::find_if(nodes_.begin(), nodes_.end(),
                                     [&to](const auto& node) { return node.second->seenAs == to; });
    if (target == nodes_.end() || from.silent || target->second->silent) return;
    // Per-link conditions are keyed by the real addresses of both ends, not by seenAs, and fall
    // back to the defaults.
    const auto link = links_.find({from.address, target->first});
    const LinkConditions& c = link != links_.end() ? link->second : defaults_;
    std::uniform_real_distribution<double> chance(0, 1);
    if (chance(random_) < c.loss) return;
    // Loss and duplication are drawn once per send, while each copy draws its own jitter and
    // reorder delay: latency 40 and jitter 15 give 40 to 55 ms, and a reorder adds 17 to 50 more.
    const int copies = chance(random_) < c.duplicate ? 2 : 1;
    for (int k = 0; k < copies; k++) {
        uint32_t delay = static_cast<uint32_t>(c.latencyMs);
        if (c.jitterMs > 0) delay += std::uniform_int_distribution<uint32_t>(0, c.jitterMs)(random_);
        if (chance(random_) < c.reorder) delay += std::uniform_int_distribution<uint32_t>(17, 50)(random_);
        const auto* bytes = static_cast<const uint8_t*>(data);
        target->second->inbox.push(
            Datagram{now_ + delay, order_++, from.seenAs, std::vector<uint8_t>(bytes, bytes + length)});
    }
}

int VirtualNetwork::sendTo(void* context, const void* data, int length, unsigned int ip,
                           unsigned short port) {
    auto* node = static_cast<Node*>(context);
    node->network->send(*node, data, length, {ip, port});
    // The full length is reported even when the datagram was dropped, as a real UDP send would.
    return length;
}

int VirtualNetwork::receiveFrom(void* context, void* buffer, int capacity, unsigned int* ip,
                                unsigned short* port) {
    auto* node = static_cast<Node*>(context);
    // The heap keeps the earliest due time (then the lowest order) on top, so a not-yet-due top
    // means nothing is ready and 0 is returned.
    if (node->inbox.empty() || node->inbox.top().due > node->network->now_) return 0;
    const Datagram& top = node->inbox.top();
    // A datagram longer than the buffer is cut, and pop discards the rest.
    const int length = std::min(capacity, static_cast<int>(top.data.size()));
    std::memcpy(buffer, top.data.data(), static_cast<size_t>(length));
    *ip = top.from.first;
    *port = top.from.second;
    node->inbox.pop();
    return length;
}

unsigned int VirtualNetwork::nowMs(void* context) {
    return static_cast<Node*>(context)->network->now_;
}

void VirtualNetwork::close(void* context) {
    // Closing only counts; the Node stays attached.
    static_cast<Node*>(context)->network->closed_++;
}

} // namespace rollback_test
