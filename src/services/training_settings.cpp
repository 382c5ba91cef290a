/*
 * Reads and writes the training settings as one JSON object. loadFromFile gets the object through
 * JsonField::readSettingsObject, then lays each member over the current value only when it has the
 * right kind and range, so a bad or absent member keeps what was there. Recordings are taken slot
 * by slot, each whole or not at all. saveToText writes every field under the same keys that
 * loading reads, and saveToFile hands that text to writeFileAtomically.
 */
#include "services/training_settings.h"

#include "platform/file_io.h"
#include "platform/json_fields.h"

#include <nlohmann/json.hpp>

namespace {
// The button word has nine buttons; anything above is not a frame of input.
constexpr int64_t MaxWord = (1 << 9) - 1;
// reactionMove is accepted only from 17 to 41; the default 17 is the lowest of them.
constexpr int32_t CustomFirst = 17;
constexpr int32_t CustomLast = 41;
// dummySlot is accepted from RandomFighter (-1) up to SlotCount - 1, which is 29.
constexpr int32_t SlotCount = 30;

// An integer member inside [lowest, highest]; anything else leaves the field as it was.
void readRanged(const nlohmann::json& document, const char* key, int32_t& field, int32_t lowest,
                int32_t highest) {
    const nlohmann::json* member = JsonField::find(document, key);
    if (!member || !member->is_number_integer()) return;
    // Unsigned values past the signed range are out of every range here.
    if (member->is_number_unsigned() && member->get<uint64_t>() > static_cast<uint64_t>(highest)) return;
    const int64_t value = member->get<int64_t>();
    if (value >= lowest && value <= highest) field = static_cast<int32_t>(value);
}

// A recording is taken whole or not at all: one bad frame would shift every frame after it.
void readRecording(const nlohmann::json& recordings, size_t slot, std::vector<uint32_t>& out) {
    // A file with fewer saved recordings than slots leaves the missing slots as they were.
    if (slot >= recordings.size()) return;
    const nlohmann::json& frames = recordings[slot];
    // More than 600 frames rejects the whole recording, not just its tail.
    if (!frames.is_array() || frames.size() > static_cast<size_t>(TrainingSettings::RecordingFrames)) return;
    std::vector<uint32_t> taken;
    taken.reserve(frames.size());
    for (const nlohmann::json& frame : frames) {
        if (!frame.is_number_integer()) return;
        const int64_t word =
            frame.is_number_unsigned() && frame.get<uint64_t>() > MaxWord ? -1 : frame.get<int64_t>();
        if (word < 0 || word > MaxWord) return;
        taken.push_back(static_cast<uint32_t>(word));
    }
    // The slot is replaced only after every frame has passed. An empty array is accepted and
    // empties the slot.
    out = std::move(taken);
}
} // namespace

bool TrainingSettings::loadFromFile(const std::filesystem::path& path, std::string* problem) {
    nlohmann::json document;
    // On failure it returns before any field is touched, so the object keeps all its values.
    if (!JsonField::readSettingsObject(path, document, problem)) return false;
    JsonField::readBool(document, "boxes", boxes);
    JsonField::readBool(document, "inputs", inputs);
    JsonField::readBool(document, "frameMeter", frameMeter);
    JsonField::readBool(document, "combo", combo);
    JsonField::readBool(document, "moveData", moveData);
    // Each range follows the header's constants: stance 0-2, guard 0-3, reaction and control 0-2.
    readRanged(document, "dummySlot", dummySlot, RandomFighter, SlotCount - 1);
    readRanged(document, "stance", stance, 0, StanceCount - 1);
    readRanged(document, "guard", guard, 0, GuardCount - 1);
    readRanged(document, "reaction", reaction, 0, ReactionCount - 1);
    readRanged(document, "reactionMove", reactionMove, CustomFirst, CustomLast);
    readRanged(document, "control", control, 0, ControlCount - 1);
    readRanged(document, "cpuLevel", cpuLevel, 1, 8);
    // playbackSlot accepts RandomSlot (-1) through 2.
    readRanged(document, "playbackSlot", playbackSlot, RandomSlot, RecordingSlots - 1);
    JsonField::readBool(document, "playbackLoop", playbackLoop);
    // A missing or non-array "recordings" leaves all three recordings untouched.
    if (const nlohmann::json* saved = JsonField::find(document, "recordings"); saved && saved->is_array()) {
        // The loop runs over this object's three slots, so saved entries past the third are
        // ignored.
        for (size_t slot = 0; slot < recordings.size(); slot++)
            readRecording(*saved, slot, recordings[slot]);
    }
    return true;
}

std::string TrainingSettings::saveToText() const {
    nlohmann::json document = nlohmann::json::object();
    document["boxes"] = boxes;
    document["inputs"] = inputs;
    document["frameMeter"] = frameMeter;
    document["combo"] = combo;
    document["moveData"] = moveData;
    document["dummySlot"] = dummySlot;
    document["stance"] = stance;
    document["guard"] = guard;
    document["reaction"] = reaction;
    document["reactionMove"] = reactionMove;
    document["control"] = control;
    document["cpuLevel"] = cpuLevel;
    document["playbackSlot"] = playbackSlot;
    document["playbackLoop"] = playbackLoop;
    // Every slot is written, empty ones too, so the array's positions match the slots when read
    // back.
    nlohmann::json saved = nlohmann::json::array();
    for (const std::vector<uint32_t>& recording : recordings)
        saved.push_back(recording);
    document["recordings"] = saved;
    // nlohmann's object keeps its keys sorted: the text is compact and in ascending key order.
    return document.dump();
}

bool TrainingSettings::saveToFile(const std::filesystem::path& path) const {
    return writeFileAtomically(path, saveToText());
}
