#pragma once
// The other addresses a member's match port may be reached on ("candidates"), as a member sends
// them with its join and as the service hands them to the rest of the room. A candidate is an
// object {"kind": ..., "remote": "a.b.c.d:port"}:
//   host   an address of the member's own machine, for players behind the same router; shown only
//          to members whose requests come from the same address, so a member can neither point
//          strangers' traffic at hosts far away nor tell the world its home network;
//   srflx  what the member's router made of its match port, as a STUN server saw it; taken only
//          on the address the member's own requests come from;
//   relay  an address the member holds on the lobby's own relay; taken only on that relay's
//          address, and only from a lobby that offers one.
// Anything else is dropped, one entry at a time; a join is never refused for its candidates.

#include <nlohmann/json.hpp>

#include <string>

namespace lobby {

inline constexpr size_t MaxCandidates = 4;

// The checked candidates of a join from `source` as compact JSON ("[]" for none); `relayHost` is
// the address of the relay the lobby offers ("" for none).
std::string checkedCandidates(const nlohmann::json& request, const std::string& source,
                              const std::string& relayHost = "");
// The candidates of a member whose requests come from `memberAddress` that a member at
// `viewerAddress` may see.
nlohmann::json visibleCandidates(const std::string& stored, const std::string& memberAddress,
                                 const std::string& viewerAddress);

} // namespace lobby
