/*
 * Builds and runs the replay browser. load reads each file the replay folder lists into an Entry,
 * noting why it could not be read or whether the fighters' move data still matches the recorded
 * fingerprint. describe turns an entry into six display strings, and run draws them as a table
 * with one row per entry, handling watching, deleting and leaving. After a delete the whole list
 * is reloaded from disk, and the status line keeps its text across frames until the next action
 * replaces it.
 */
#include "ui/replay_list.h"

#include "fight/move_fingerprint.h"
#include "fight/replay_folder.h"
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "ui/frame_loop.h"
#include "ui/menu.h"
#include "ui/replay_player.h"

#include <SFML/Window/Keyboard.hpp>

#include <system_error>

namespace {
constexpr int Keyboard = ControllerSlot::Keyboard;
const char* const Font = "Anton-Regular";
const char* const Headings[ReplayList::Columns] = {"Date", "Kind", "Fighters", "Winner", "Length", "Moves"};
const char* const Help = "Up/Down choose   B or Enter watch   Delete remove   Esc back";
const char* const Empty = "No replays yet: every match you play is kept here";

// Any fighter whose stored config text fails to load counts as changed; otherwise the fingerprint
// of all the loaded configs is compared with the one saved in the replay.
bool movesChanged(const Replay& replay) {
    std::vector<Player::Config> configs;
    for (const Replay::Fighter& fighter : replay.fighters) {
        Player::Config config;
        if (!config.loadFromText(fighter.config)) return true;
        configs.push_back(config);
    }
    return moveFingerprint(configs) != replay.fingerprint;
}

// Who fought, as the match's marker names them: "P1", "P2 Kestrel", "CPU 5".
std::string fighterName(const Replay::Fighter& fighter, size_t slot) {
    // slot is the fighter's index in the replay, so the second fighter is P2; a CPU fighter shows
    // its level instead. A name is added only when the stored config loads and has one.
    std::string who = fighter.cpuLevel > 0 ? "CPU " + std::to_string(fighter.cpuLevel) : "P" + std::to_string(slot + 1);
    PlayerConfig config;
    if (config.loadFromText(fighter.config) && !config.getName().empty()) who += " " + config.getName();
    return who;
}

// The names of a team's fighters: "P1", or "P1 Kestrel & P2".
std::string teamName(const Replay& replay, int team) {
    // Empty when no fighter is on `team`; fighters keep replay order, joined by " & ".
    std::string names;
    for (size_t i = 0; i < replay.fighters.size(); i++) {
        if (replay.fighters[i].team != team) continue;
        names += (names.empty() ? "" : " & ") + fighterName(replay.fighters[i], i);
    }
    return names;
}

std::string kindName(const Replay& replay) {
    // Counts every fighter, so four fighters give "4P".
    const std::string players = std::to_string(replay.fighters.size()) + "P";
    if (replay.kind == Replay::Online) return "Online " + players;
    // "Versus CPU" needs exactly two fighters with at least one CPU; a four-fighter match with
    // CPUs still reads "Local 4P".
    for (const Replay::Fighter& fighter : replay.fighters)
        if (fighter.cpuLevel > 0 && replay.fighters.size() == 2) return "Versus CPU";
    return "Local " + players;
}

std::string winnerName(const Replay& replay) {
    // 0 and 1 are team numbers; 2 reads as a draw and any other value as a match left before its
    // end.
    if (replay.winner == 0 || replay.winner == 1) return teamName(replay, replay.winner);
    return replay.winner == 2 ? "Draw" : "Left";
}

std::string length(int64_t frames) {
    // Taken at 60 frames a second: 8130 frames are 135 seconds, shown as "2:15"; seconds below ten
    // get a leading zero.
    const int64_t seconds = frames / 60;
    const std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" : "") + s;
}
} // namespace

std::vector<ReplayList::Entry> ReplayList::load() {
    std::vector<Entry> entries;
    for (const std::filesystem::path& path : ReplayFolder::list()) {
        Entry entry;
        entry.path = path;
        // A failed load leaves `problem` set and movesChanged false; the entry is kept anyway, so
        // the file still shows as an unreadable row that can be deleted.
        if (entry.replay.loadFromFile(path.string(), entry.problem))
            entry.movesChanged = movesChanged(entry.replay);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::array<std::string, ReplayList::Columns> ReplayList::describe(const Entry& entry) {
    // An unreadable file is named by its file name without extension in the date column.
    if (!entry.problem.empty()) return {entry.path.stem().string(), "", "Unreadable", "", "", ""};
    const Replay& replay = entry.replay;
    // "2026-12-14T19:40:05Z" shows as "2026-12-14 19:40".
    std::string date = replay.date.substr(0, 16);
    // A date of ten characters or fewer is shown as it is.
    if (date.size() > 10) date[10] = ' ';
    return {date,
            kindName(replay),
            teamName(replay, 0) + " vs " + teamName(replay, 1),
            winnerName(replay),
            length(replay.frames()),
            entry.movesChanged ? "changed" : "same"};
}

namespace {
// The heading row over the table's columns.
void drawHeadings(Rectangle area) {
    // Equal column widths, matching the table drawn below; the headings sit 34 pixels above the
    // area.
    const float width = area.w / ReplayList::Columns;
    for (int c = 0; c < ReplayList::Columns; c++)
        Menu::renderText(Headings[c], Font, sf::Color(160, 160, 160),
                         Rectangle{area.x + width * static_cast<float>(c), area.y - 34, width, 30}, 0);
}

// What the selected row says before it is played.
std::string noteOn(const ReplayList::Entry& entry) {
    // Empty when nothing needs saying, which leaves the note line blank.
    if (!entry.problem.empty()) return "This replay cannot be played: " + entry.problem;
    if (entry.movesChanged) return "The move data has changed since this replay was recorded";
    return "";
}

// Watches or deletes the replay of `entry`; says what happened.
std::string watch(const ReplayList::Entry& entry) {
    if (!entry.problem.empty()) return "This replay cannot be played: " + entry.problem;
    // Blocks until the player leaves the replay screen; a non-empty result says why playback could
    // not start.
    const std::string problem = ReplayPlayerScreen::run(entry.replay);
    if (!problem.empty()) return "This replay cannot be played: " + problem;
    // Column 0 is the date, so the message names the replay by when it was recorded.
    return "Watched the replay of " + ReplayList::describe(entry)[0];
}

std::string remove(const ReplayList::Entry& entry) {
    std::error_code error;
    // The error_code overload reports failure without throwing; the entry is still in memory, so
    // it can be described afterwards.
    std::filesystem::remove(entry.path, error);
    if (error) return "Could not delete " + entry.path.filename().string();
    return "Deleted the replay of " + ReplayList::describe(entry)[0];
}
} // namespace

void ReplayList::run() {
    std::vector<Entry> entries = load();
    int selection = 0;
    std::string status;
    FrameLoop::run(
        [&] {
            const auto w = static_cast<float>(g::video.getSize().x);
            const auto h = static_cast<float>(g::video.getSize().y);
            Menu::renderText("Replays", Font, sf::Color::White, Rectangle{0, 8, w, 40}, 0);
            const Rectangle area{32, 90, w - 64, h - 210};
            drawHeadings(area);
            std::vector<Menu::Option> cells;
            // Six cells per entry, each carrying the entry index as its id; the table's selection
            // counts cells, not rows.
            for (size_t i = 0; i < entries.size(); i++)
                for (const std::string& text : describe(entries[i]))
                    cells.emplace_back(static_cast<int>(i), text, Font);
            int result = Menu::Table(cells, Columns, true, &selection, 0, area, Menu::fontHeight);
            // Enter counts as choosing even when the table itself did not report a choice.
            if (g::input.pressed(Keyboard, sf::Keyboard::Return)) result = Menu::Chosen;
            if (g::input.pressed(Keyboard, sf::Keyboard::Escape) || result == Menu::Back) return false;
            // With six columns, selection 13 is row 2. After a delete reloads fewer entries the
            // row can lie past the end, which the checks below test for.
            const size_t row = static_cast<size_t>(selection / Columns);
            if (row < entries.size() && g::input.pressed(Keyboard, sf::Keyboard::Delete)) {
                status = remove(entries[row]);
                // Reloading rather than erasing keeps the folder's order and picks up any other
                // change on disk.
                entries = load();
            } else if (row < entries.size() && result == Menu::Chosen) {
                status = watch(entries[row]);
            }
            // An empty list shows the hint instead of a note; a row past the end shows nothing.
            const std::string note = entries.empty()        ? Empty
                                     : row < entries.size() ? noteOn(entries[row])
                                                            : "";
            Menu::renderText(note, Font, sf::Color(255, 210, 80), Rectangle{32, h - 116, w - 64, 36}, 0);
            Menu::renderText(status, Font, sf::Color::White, Rectangle{32, h - 80, w - 64, 36}, 0);
            Menu::renderText(Help, Font, sf::Color(200, 200, 200), Rectangle{32, h - 44, w - 64, 36}, 0);
            // Closing the window ends the loop as well.
            return g::video.isOpen();
        },
        FrameLoop::Events::GameOnly);
}
