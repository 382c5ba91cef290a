/*
 * Turns a Replay into the bytes of a replay file and back. Saving builds a JSON document in which
 * each fighter's inputs are runs of equal button words (runsOf). It dumps that document, deflates
 * it with zlib and puts Magic in front. Loading reverses this: loadFromFile reads at most
 * MaxFileBytes, loadFromBytes checks the prefix and inflates at most MaxDocumentBytes, and
 * loadFromDocument checks every header field, fighter and run before expanding the runs back into
 * frame-major inputs. Each load builds a fresh Replay and moves it into *this only when every
 * check has passed.
 */
#include "fight/replay.h"

#include "platform/file_io.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
using nlohmann::json;

// Bits 9 to 31 of a button word stay zero.
constexpr uint32_t WordMask = 0x1FF;
constexpr int MaxFighters = 4;

// Writes sixteen lowercase hex digits, zero-padded, so a checksum or fingerprint keeps all 64 bits
// as a JSON string. The buffer holds the 16 digits plus the terminating NUL.
std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The inverse of hex. It accepts exactly 16 digits, lowercase only, as hex writes them. Sixteen
// digits of 4 bits each fill exactly 64 bits, so no shift pushes a digit out.
std::optional<uint64_t> fromHex(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 16) return std::nullopt;
    uint64_t result = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        result = result << 4 | static_cast<uint64_t>(digit);
    }
    return result;
}

// The runs of one fighter's column of the frame-major inputs.
json runsOf(const Replay& replay, int fighter) {
    json runs = json::array();
    const int64_t frames = replay.frames();
    // Each pass takes the word at `frame` and scans forward while the word repeats. It then
    // appends the word and the run's length, so the words 5, 5, 5, 0 become the runs [5, 3, 0, 1].
    for (int64_t frame = 0; frame < frames;) {
        const uint32_t word = replay.input(frame, fighter);
        int64_t end = frame + 1;
        while (end < frames && replay.input(end, fighter) == word)
            end++;
        runs.push_back(word);
        runs.push_back(end - frame);
        frame = end;
    }
    return runs;
}

// Returns nothing when the key is missing or its value is not an integer, so a float or string
// header field counts as missing.
std::optional<int64_t> integer(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<int64_t>();
}

std::optional<std::string> text(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// All four fields must be present and in range (seat -1 to 3, team -1 to 1, cpu level 0 to 8)
// before `fighter` is written, so a refused entry leaves it untouched.
bool readFighter(const json& entry, Replay::Fighter& fighter) {
    if (!entry.is_object()) return false;
    const std::optional<std::string> config = text(entry, "config");
    const std::optional<int64_t> seat = integer(entry, "seat");
    const std::optional<int64_t> team = integer(entry, "team");
    const std::optional<int64_t> cpu = integer(entry, "cpu");
    if (!config || !seat || !team || !cpu) return false;
    if (*seat < -1 || *seat > 3 || *team < -1 || *team > 1 || *cpu < 0 || *cpu > 8) return false;
    fighter = {*config, static_cast<int32_t>(*seat), static_cast<int32_t>(*team), static_cast<int32_t>(*cpu)};
    return true;
}

// Expands one fighter's runs into its column; false when they do not cover exactly `frames`.
bool readRuns(const json& runs, int fighter, int fighters, int64_t frames, std::vector<uint32_t>& inputs) {
    // `inputs` must already hold frames × fighters words. The pairs fill this fighter's column,
    // stepping `fighters` words per frame.
    if (!runs.is_array() || runs.size() % 2 != 0) return false;
    int64_t frame = 0;
    for (size_t i = 0; i < runs.size(); i += 2) {
        if (!runs[i].is_number_unsigned() || !runs[i + 1].is_number_unsigned()) return false;
        const uint64_t word = runs[i].get<uint64_t>();
        const uint64_t count = runs[i + 1].get<uint64_t>();
        // Refuses a word with bits above WordMask, an empty run, or a run that reaches past
        // `frames`. The last check keeps every write inside the column.
        if ((word & ~uint64_t{WordMask}) != 0 || count == 0 || count > static_cast<uint64_t>(frames - frame))
            return false;
        for (uint64_t k = 0; k < count; k++, frame++)
            inputs[static_cast<size_t>(frame * fighters + fighter)] = static_cast<uint32_t>(word);
    }
    return frame == frames;
}

// Whether runs [word, count, ...] add up to exactly `frames`.
bool covers(const json& runs, int64_t frames) {
    if (!runs.is_array()) return false;
    uint64_t total = 0;
    for (size_t i = 1; i < runs.size(); i += 2) {
        if (!runs[i].is_number_unsigned()) return false;
        // Each count is capped at MaxFrames + 1. One huge count then still makes the total exceed
        // any allowed frame count, and the sum cannot wrap around. Words are not looked at here;
        // readRuns checks them later.
        total += std::min<uint64_t>(runs[i].get<uint64_t>(), static_cast<uint64_t>(Replay::MaxFrames) + 1);
    }
    return total == static_cast<uint64_t>(frames);
}

// Inflates a zlib stream of at most `limit` bytes; nothing when it is damaged, cut short or larger.
std::optional<std::string> inflateAll(std::string_view packed, std::size_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char chunk[64 * 1024];
    int status = Z_OK;
    // Inflates 64 KiB at a time. The loop continues only while inflate answers Z_OK, so it stops
    // at the stream's end or on any error.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - stream.avail_out;
        // Output past `limit` is not kept; it becomes Z_MEM_ERROR, which ends the loop and makes
        // the result empty even if the stream had ended.
        if (out.size() + produced > limit)
            status = Z_MEM_ERROR;
        else
            out.append(chunk, produced);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break; // cut short
    }
    // Bytes after the stream's end are not part of any replay we write.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    return out;
}
} // namespace

// Zero when there are no fighters, which also keeps the division from dividing by zero.
int64_t Replay::frames() const {
    return fighters.empty() ? 0 : static_cast<int64_t>(inputs.size() / fighters.size());
}

uint32_t Replay::input(int64_t frame, int fighter) const {
    return inputs[static_cast<size_t>(frame) * fighters.size() + static_cast<size_t>(fighter)];
}

// nlohmann::json objects keep their keys sorted, so dump() writes them in key order whatever order
// they are set in, and compactly because no indent is given. "frames" is stored next to the runs
// so a loader can check the runs against it.
std::string Replay::saveToDocument() const {
    json document;
    json sums = json::array();
    for (const uint64_t sum : checksums)
        sums.push_back(hex(sum));
    document["checksums"] = sums;
    document["date"] = date;
    json entries = json::array();
    json runs = json::array();
    for (size_t i = 0; i < fighters.size(); i++) {
        const Fighter& f = fighters[i];
        // One object per fighter, matched by index with its runs in "inputs".
        entries.push_back({{"config", f.config}, {"cpu", f.cpuLevel}, {"seat", f.seat}, {"team", f.team}});
        runs.push_back(runsOf(*this, static_cast<int>(i)));
    }
    document["fighters"] = entries;
    document["fingerprint"] = hex(fingerprint);
    document["format"] = format;
    document["frames"] = frames();
    document["inputs"] = runs;
    document["kind"] = kind;
    document["roundTime"] = roundTime;
    document["roundsToWin"] = roundsToWin;
    document["version"] = gameVersion;
    document["winner"] = winner;
    return document.dump();
}

std::string Replay::saveToBytes() const {
    const std::string document = saveToDocument();
    // compressBound is the largest size compress2 can produce, so the buffer is allocated once and
    // then trimmed to packedSize.
    uLongf packedSize = compressBound(static_cast<uLong>(document.size()));
    std::string packed(packedSize, '\0');
    // Returns an empty string on failure, which ReplayFolder::save treats as a replay it could not
    // write.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(document.data()), static_cast<uLong>(document.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);
    return Magic + packed;
}

bool Replay::loadFromDocument(std::string_view source, std::string& problem) {
    // With exceptions off, a parse error gives a discarded value. That value is not an object, so
    // the next check refuses it.
    const json document = json::parse(source, nullptr, false);
    if (!document.is_object()) {
        problem = "not a replay document";
        return false;
    }
    // Every field is collected in `read`, and *this is replaced only at the very end, so any
    // failure leaves this replay as it was.
    Replay read;
    const std::optional<int64_t> version = integer(document, "format");
    if (!version || *version != FormatVersion) {
        problem = "replay format " + (version ? std::to_string(*version) : std::string("unknown")) +
                  " is not one this game reads";
        return false;
    }
    const std::optional<std::string> game = text(document, "version");
    const std::optional<std::string> when = text(document, "date");
    const std::optional<std::string> kindText = text(document, "kind");
    // A fingerprint that is missing or not 16 lowercase hex digits counts as an incomplete header.
    const std::optional<uint64_t> print =
        document.contains("fingerprint") ? fromHex(document["fingerprint"]) : std::nullopt;
    const std::optional<int64_t> toWin = integer(document, "roundsToWin");
    const std::optional<int64_t> time = integer(document, "roundTime");
    const std::optional<int64_t> won = integer(document, "winner");
    const std::optional<int64_t> frameCount = integer(document, "frames");
    if (!game || !when || !kindText || !print || !toWin || !time || !won || !frameCount) {
        problem = "the replay's header is incomplete";
        return false;
    }
    // kind is compared as text against Local and Online, so any other string is refused here.
    if (*toWin < 1 || *toWin > 99 || *time < 1 || *time > 999 || *won < -1 || *won > 2 || *frameCount < 0 ||
        *frameCount > MaxFrames || (*kindText != Local && *kindText != Online)) {
        problem = "the replay's header holds a value out of range";
        return false;
    }
    read.gameVersion = *game;
    read.date = *when;
    read.kind = *kindText;
    read.fingerprint = *print;
    read.roundsToWin = static_cast<int32_t>(*toWin);
    read.roundTime = static_cast<int32_t>(*time);
    read.winner = static_cast<int32_t>(*won);

    // The fighter count must be 2 or MaxFighters, and "inputs" must hold exactly one run list per
    // fighter.
    const auto fighters = document.find("fighters");
    const auto runs = document.find("inputs");
    if (fighters == document.end() || !fighters->is_array() ||
        (fighters->size() != 2 && fighters->size() != MaxFighters) || runs == document.end() ||
        !runs->is_array() || runs->size() != fighters->size()) {
        problem = "the replay must have two or four fighters, each with its inputs";
        return false;
    }
    // Checked before the frames are laid out, so a header cannot make us allocate for nothing.
    if (!covers((*runs)[0], *frameCount)) {
        problem = "the inputs of fighter 1 do not cover the replay's frames";
        return false;
    }
    const int count = static_cast<int>(fighters->size());
    read.fighters.resize(static_cast<size_t>(count));
    // Filled with zeros for frames × fighters words; readRuns then overwrites each fighter's
    // column.
    read.inputs.assign(static_cast<size_t>(*frameCount * count), 0);
    for (int i = 0; i < count; i++) {
        // Each fighter is read, then its runs are expanded. The first one that fails is named,
        // counting from 1.
        if (!readFighter((*fighters)[static_cast<size_t>(i)], read.fighters[static_cast<size_t>(i)])) {
            problem = "fighter " + std::to_string(i + 1) + " of the replay is incomplete";
            return false;
        }
        if (!readRuns((*runs)[static_cast<size_t>(i)], i, count, *frameCount, read.inputs)) {
            problem = "the inputs of fighter " + std::to_string(i + 1) + " do not cover the replay's frames";
            return false;
        }
    }
    // Needs exactly one checksum per whole ChecksumInterval: 130 frames need 2 checksums, and 59
    // frames need none.
    const auto sums = document.find("checksums");
    if (sums == document.end() || !sums->is_array() ||
        static_cast<int64_t>(sums->size()) != *frameCount / ChecksumInterval) {
        problem = "the replay's checksums do not match its length";
        return false;
    }
    for (const json& sum : *sums) {
        const std::optional<uint64_t> value = fromHex(sum);
        if (!value) {
            problem = "the replay holds a checksum that is not 16 hexadecimal digits";
            return false;
        }
        read.checksums.push_back(*value);
    }
    *this = std::move(read);
    return true;
}

bool Replay::loadFromBytes(std::string_view bytes, std::string& problem) {
    const std::string_view magic = Magic;
    // The size is checked before anything else, so an oversized input is never inflated.
    if (bytes.size() > MaxFileBytes) {
        problem = "larger than " + std::to_string(MaxFileBytes) + " bytes";
        return false;
    }
    if (bytes.substr(0, magic.size()) != magic) {
        problem = "not a replay file";
        return false;
    }
    // The inflated document may be up to MaxDocumentBytes, eight times the largest file accepted.
    const std::optional<std::string> document = inflateAll(bytes.substr(magic.size()), MaxDocumentBytes);
    if (!document) {
        problem = "the replay is damaged or cut short";
        return false;
    }
    return loadFromDocument(*document, problem);
}

bool Replay::loadFromFile(const std::string& path, std::string& problem) {
    // readFile is given MaxFileBytes as its limit; when it fails, its reason becomes the problem.
    const FileRead read = readFile(path, MaxFileBytes);
    if (!read) {
        problem = read.reason();
        return false;
    }
    return loadFromBytes(read.text, problem);
}
