// Animation files: one compact JSON document per move. Number kinds are strict: an integer is
// written without fraction or exponent, a float with one, and a value of the wrong kind is
// ignored. A document that parses but has the wrong shape (a list where an object belongs, a
// keyframe that is not an object, ...) or holds an integer outside 32 bits is rejected like one
// that does not parse: every integer of the format is 32-bit, so such a number means damage.
// Moves may come from other players, and every keyframe's boxes are tested on every step, so a
// file with more keyframes or boxes than any real move has is refused whole.

#include "model/animation.h"

#include "platform/file_io.h"
#include "platform/json_fields.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <string_view>

using nlohmann::json;

namespace {
// True when every number of `text` (a document that parsed) written without fraction or
// exponent fits in 32 bits. The parser turns integers beyond 64 bits into floats, so the
// check has to look at the text itself.
bool integersFit(std::string_view text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) continue;
        const auto fractionOrExponent = [](char d) { return d == '.' || d == 'e' || d == 'E'; };
        const auto numberPart = [&](char d) {
            return std::isdigit(static_cast<unsigned char>(d)) || d == '+' || d == '-' ||
                   fractionOrExponent(d);
        };
        size_t end = i;
        bool integer = true;
        for (; end < text.size() && numberPart(text[end]); ++end)
            if (fractionOrExponent(text[end])) integer = false;
        if (integer) {
            int32_t value = 0;
            const auto [last, error] = std::from_chars(text.data() + i, text.data() + end, value);
            if (error != std::errc() || last != text.data() + end) return false;
        }
        i = end - 1;
    }
    return true;
}

using JsonField::readBool;
using JsonField::readFloat;
using JsonField::readInt;
using JsonField::readString;

const json* member(const json& object, const char* key) {
    return JsonField::find(object, key);
}

// An {"x", "y"} object. Absent is fine; present with another kind is a damaged file.
bool readVector(const json& object, const char* key, Vector2& out) {
    const json* value = member(object, key);
    if (!value) return true;
    if (!value->is_object()) return false;
    readFloat(*value, "x", out.x);
    readFloat(*value, "y", out.y);
    return true;
}

// Calls read(element) for each element of the list `key`, stopping after `limit`. Every
// element read must be an object when `objects` is set. Absent is fine.
template <typename Read>
bool readList(const json& object, const char* key, size_t limit, bool objects, Read&& read) {
    const json* list = member(object, key);
    if (!list) return true;
    if (!list->is_array()) return false;
    for (size_t k = 0; k < list->size() && k < limit; ++k) {
        const json& element = (*list)[k];
        if (objects && !element.is_object()) return false;
        if (!read(element, k)) return false;
    }
    return true;
}

void readRectangle(const json& box, float& x, float& y, float& w, float& h) {
    readFloat(box, "x", x);
    readFloat(box, "y", y);
    readFloat(box, "w", w);
    readFloat(box, "h", h);
}

bool readHitBox(const json& object, HitBox& box) {
    readRectangle(object, box.x, box.y, box.w, box.h);
    readInt(object, "damage", box.damage);
    readInt(object, "hitStun", box.hitStun);
    readInt(object, "blockStun", box.blockStun);
    readBool(object, "knockdown", box.knockdown);
    return readVector(object, "force", box.force);
}

bool readSkeleton(const json& object, Skeleton& skeleton) {
    const auto joint = [&](const json& element, size_t k) {
        readFloat(element, "x", skeleton.joints[k].x);
        readFloat(element, "y", skeleton.joints[k].y);
        return true;
    };
    const auto entry = [&](const json& element, size_t k) {
        if (element.is_number_integer()) skeleton.order[k] = static_cast<int32_t>(element.get<int64_t>());
        return true;
    };
    return readList(object, "joints", Skeleton::JointCount, true, joint) &&
           readList(object, "order", skeleton.order.size(), false, entry);
}

// The list `key`, when present, holds at most `limit` elements.
bool withinLimit(const json& object, const char* key, size_t limit) {
    const json* list = member(object, key);
    return !list || !list->is_array() || list->size() <= limit;
}

bool readBoxes(const json& object, Frame& frame, std::string& why) {
    constexpr size_t all = static_cast<size_t>(-1);
    if (!withinLimit(object, "hitBoxes", Animation::MaxBoxes) ||
        !withinLimit(object, "hurtBoxes", Animation::MaxBoxes)) {
        why = "a keyframe has more than " + std::to_string(Animation::MaxBoxes) + " hit or hurt boxes";
        return false;
    }
    const auto hit = [&](const json& element, size_t) {
        HitBox box;
        if (!readHitBox(element, box)) return false;
        frame.hitBoxes.push_back(box);
        return true;
    };
    const auto hurt = [&](const json& element, size_t) {
        HurtBox box;
        readRectangle(element, box.x, box.y, box.w, box.h);
        readInt(element, "armour", box.armour);
        frame.hurtBoxes.push_back(box);
        return true;
    };
    if (readList(object, "hitBoxes", all, true, hit) && readList(object, "hurtBoxes", all, true, hurt))
        return true;
    why = "a box is not an object";
    return false;
}

bool readFrame(const json& object, Frame& frame, std::string& why) {
    readInt(object, "duration", frame.duration);
    readBool(object, "cancel", frame.cancel);
    readString(object, "sound", frame.sound);
    if (!readVector(object, "impulse", frame.impulse) || !readSkeleton(object, frame.skeleton)) {
        why = "a keyframe's impulse, joints or order has the wrong shape";
        return false;
    }
    return readBoxes(object, frame, why);
}

bool readAnimation(const json& document, Animation& animation, std::string& why) {
    if (!document.is_object()) {
        why = "not a JSON object";
        return false;
    }
    if (const json* category = member(document, "category"); category && category->is_string()) {
        const std::string& text = category->get_ref<const std::string&>();
        for (int c = 0; c < MoveCategory::Total; ++c)
            if (text == MoveCategory::String[c]) {
                animation.category = c;
                break;
            }
    }
    for (int c = 0; c < MoveCategory::Total; ++c)
        readBool(document, (std::string("from") + MoveCategory::String[c]).c_str(), animation.from[c]);
    readString(document, "customFrom", animation.customFrom);
    if (!withinLimit(document, "keyFrames", Animation::MaxKeyFrames)) {
        why = "more than " + std::to_string(Animation::MaxKeyFrames) + " keyframes";
        return false;
    }
    why = "\"keyFrames\" is not a list of objects";
    return readList(document, "keyFrames", static_cast<size_t>(-1), true, [&](const json& element, size_t) {
        Frame frame;
        if (!readFrame(element, frame, why)) return false;
        animation.keyFrames.push_back(std::move(frame));
        return true;
    });
}

json vectorJson(Vector2 v) {
    json object = json::object();
    object["x"] = static_cast<double>(v.x);
    object["y"] = static_cast<double>(v.y);
    return object;
}

void writeRectangle(json& object, float x, float y, float w, float h) {
    object["x"] = static_cast<double>(x);
    object["y"] = static_cast<double>(y);
    object["w"] = static_cast<double>(w);
    object["h"] = static_cast<double>(h);
}

json hitBoxJson(const HitBox& box) {
    json object = json::object();
    writeRectangle(object, box.x, box.y, box.w, box.h);
    object["damage"] = box.damage;
    object["hitStun"] = box.hitStun;
    object["blockStun"] = box.blockStun;
    object["knockdown"] = box.knockdown;
    object["force"] = vectorJson(box.force);
    return object;
}

json frameJson(const Frame& frame) {
    json object = json::object();
    object["duration"] = frame.duration;
    object["cancel"] = frame.cancel;
    object["sound"] = frame.sound;
    object["impulse"] = vectorJson(frame.impulse);
    json joints = json::array();
    for (Vector2 joint : frame.skeleton.joints)
        joints.push_back(vectorJson(joint));
    object["joints"] = std::move(joints);
    object["order"] = json::array();
    for (int32_t entry : frame.skeleton.order)
        object["order"].push_back(entry);
    object["hitBoxes"] = json::array();
    for (const HitBox& box : frame.hitBoxes)
        object["hitBoxes"].push_back(hitBoxJson(box));
    object["hurtBoxes"] = json::array();
    for (const HurtBox& box : frame.hurtBoxes) {
        json hurt = json::object();
        writeRectangle(hurt, box.x, box.y, box.w, box.h);
        hurt["armour"] = box.armour;
        object["hurtBoxes"].push_back(std::move(hurt));
    }
    return object;
}
} // namespace

bool Animation::loadFromFile(std::filesystem::path path, std::string* problem) {
    keyFrames.clear();
    std::string why;
    const auto refuse = [&](std::string reason) {
        if (problem) *problem = std::move(reason);
        return false;
    };
    const FileRead read = readFile(path, FileLimit::Move);
    if (!read) return refuse(read.reason());
    const json document = json::parse(read.text, nullptr, false);
    if (document.is_discarded()) return refuse("does not parse as JSON");
    if (!integersFit(read.text)) return refuse("holds an integer beyond 32 bits");
    Animation loaded;
    loaded.name = path.stem().string();
    if (!readAnimation(document, loaded, why)) return refuse(why);
    *this = std::move(loaded);
    return true;
}

void Animation::saveToFile(std::filesystem::path path) const {
    json document = json::object();
    // Any other value would index past the table; every reader takes an unknown name as Normal.
    const bool known = category >= 0 && category < MoveCategory::Total;
    document["category"] = MoveCategory::String[known ? category : MoveCategory::Normal];
    for (int c = 0; c < MoveCategory::Total; ++c)
        document[std::string("from") + MoveCategory::String[c]] = from[c];
    document["customFrom"] = customFrom;
    document["keyFrames"] = json::array();
    for (const Frame& frame : keyFrames)
        document["keyFrames"].push_back(frameJson(frame));
    // Text that is not UTF-8 is written with replacement characters rather than failing.
    writeFileAtomically(path, document.dump(-1, ' ', false, json::error_handler_t::replace));
}
