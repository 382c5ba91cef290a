/*
 * Decides whether each fighter in a lobby room may play, and turns the first refusal into a
 * message for the players. checkRoomFighters walks the joined slots and calls fighterProblem for
 * each one. fighterProblem checks in order: the reader's own problem, then the kind of move in
 * each filled slot, then whether any stance move exists, and last the point cost against the
 * save's animations. The first non-empty answer wins.
 */
#include "net/room_fighters.h"

#include "services/save.h"
#include "model/move.h"

#include <algorithm>

namespace {
// The lobby's text for a peer, fit for one line of a message.
std::string shown(const std::string& remote) {
    // Keeps at most 64 characters and replaces every byte outside printable ASCII with '?', so a
    // peer's text cannot break the message line.
    std::string text;
    for (const char c : remote.substr(0, 64))
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    return text;
}
} // namespace

std::string fighterProblem(const Player::Config& config, const std::string& readProblem) {
    if (!readProblem.empty()) return readProblem;
    bool anyStance = false;
    for (int slot = 0; slot < Move::Total; slot++) {
        if (config.moves[slot].empty()) continue;
        const Animation* animation = g::save.getAnimation(config.moves[slot]);
        if (!animation) continue; // unknown moves cannot be performed and cost nothing
        const std::vector<int> valid = Move::getValidCategories(slot);
        if (std::find(valid.begin(), valid.end(), animation->category) == valid.end()) {
            const bool known = animation->category >= 0 && animation->category < MoveCategory::Total;
            return std::string("its ") + Move::String[slot] + " slot holds a " +
                   (known ? MoveCategory::String[animation->category] : "foreign") + " move";
        }
        // Slots below Move::Custom00 count as stance slots; only a slot whose move is known and of
        // a valid kind sets the flag.
        anyStance = anyStance || slot < Move::Custom00;
    }
    if (!anyStance) return "it has no stance moves";
    // Cost is reached only after every slot passed the kind check and at least one stance move
    // exists.
    const int points = config.calculatePoints(g::save.animationSource);
    if (points > Player::Config::PointBudget)
        return "it costs " + std::to_string(points) + " points, over the budget of " +
               std::to_string(Player::Config::PointBudget);
    return "";
}

std::string checkRoomFighters(const Lobby::Room& room) {
    // Clamped so a negative or oversized player_count never indexes past player_data; a count of 5
    // with 2 entries checks 2 slots.
    const int joined = std::clamp(room.player_count, 0, static_cast<int>(room.player_data.size()));
    for (int i = 0; i < joined; i++) {
        const Lobby::PlayerData& slot = room.player_data[static_cast<size_t>(i)];
        const std::string problem = fighterProblem(slot.config, slot.configProblem);
        if (problem.empty()) continue;
        // A slot whose remote is "localhost" is ours and is named without an address.
        const std::string who =
            slot.remote == "localhost"
                ? "Your fighter (player " + std::to_string(i + 1) + ")"
                : "The fighter of player " + std::to_string(i + 1) + " (" + shown(slot.remote) + ")";
        return who + " cannot play: " + problem + ".";
    }
    return "";
}
