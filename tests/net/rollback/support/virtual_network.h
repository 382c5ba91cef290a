#pragma once
// An in-memory network on a virtual clock for rollback sessions: every node gets a transport,
// and each directed link delays, jitters, loses, duplicates and reorders datagrams from a seeded
// generator, so that a run of minutes takes a moment and repeats exactly.

#include "net/rollback/rollback.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <utility>
#include <vector>

namespace rollback_test {

struct LinkConditions {
    int latencyMs = 0;    // one way
    int jitterMs = 0;     // added delay drawn from 0..jitterMs
    double loss = 0;      // share of datagrams lost
    double duplicate = 0; // share delivered twice
    double reorder = 0;   // share held back by one to three frames, behind later ones
};

class VirtualNetwork {
public:
    using Address = std::pair<uint32_t, uint16_t>;

    explicit VirtualNetwork(uint32_t seed) : random_(seed) {}

    // A transport for the node at `address`; stays valid while the network lives.
    GGPOTransport attach(Address address);
    // Conditions of every link, or of the link from -> to.
    void setConditions(const LinkConditions& conditions) { defaults_ = conditions; }
    void setConditions(Address from, Address to, const LinkConditions& conditions) {
        links_[{from, to}] = conditions;
    }
    // A node cut off: nothing it sends arrives, nothing sent to it arrives.
    void setSilent(Address node, bool silent);
    // A router in front of `node` maps it anew to `outside`: what it sends arrives from there,
    // what is sent there reaches it, and what is sent to its old address is lost.
    void rebind(Address node, Address outside);
    // Sees every datagram a node sends, as an eavesdropper on the path would.
    std::function<void(Address from, Address to, const std::vector<uint8_t>& data)> tap;
    // A datagram from somewhere else, straight into `to`'s queue.
    void inject(Address from, Address to, std::vector<uint8_t> data);

    uint32_t now() const { return now_; }
    void advanceTo(uint32_t ms) { now_ = ms; }
    // Bytes a node sent, UDP and IP headers included.
    uint64_t bytesSent(Address node) const;
    // The last datagram a node sent, delivered or not: a forgery can copy its magic.
    const std::vector<uint8_t>& lastSent(Address node) const { return nodes_.at(node)->lastSent; }
    int closedTransports() const { return closed_; }

private:
    struct Datagram {
        uint32_t due;
        uint64_t order;
        Address from;
        std::vector<uint8_t> data;
        bool operator>(const Datagram& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };
    struct Node {
        VirtualNetwork* network;
        Address address;
        Address seenAs; // where the others see it; its own address until a rebind
        bool silent = false;
        uint64_t bytesSent = 0;
        std::vector<uint8_t> lastSent;
        std::priority_queue<Datagram, std::vector<Datagram>, std::greater<Datagram>> inbox;
    };

    std::mt19937 random_;
    uint32_t now_ = 0;
    uint64_t order_ = 0;
    int closed_ = 0;
    LinkConditions defaults_;
    std::map<std::pair<Address, Address>, LinkConditions> links_;
    std::map<Address, std::unique_ptr<Node>> nodes_;

    void send(Node& from, const void* data, int length, Address to);
    static int sendTo(void* context, const void* data, int length, unsigned int ip, unsigned short port);
    static int receiveFrom(void* context, void* buffer, int capacity, unsigned int* ip, unsigned short* port);
    static unsigned int nowMs(void* context);
    static void close(void* context);
};

} // namespace rollback_test
