#include "ui/character_select.h"

#include "input/input_interpreter.h"
#include "input/seat_join.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/cpu_column.h"
#include "ui/creator_tools.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/options.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Event.hpp>

#include <algorithm>

CharacterSelect::CharacterSelect(int players) {
    creators.reserve(static_cast<size_t>(players));
    for (int i = 0; i < players; i++) {
        Creator& creator = creators.emplace_back();
        creator.fighter.seat = i;
        creator.playerCount = players;
    }
    cpuLevels.assign(static_cast<size_t>(players), 0);
    // What could not be read at start-up is said in the window too, not only on standard error.
    std::vector<std::string> problems;
    for (size_t slot = 0; slot < g::save.slotProblems.size(); slot++)
        if (!g::save.slotProblems[slot].empty())
            problems.push_back("save/player" + std::to_string(slot) + ".json: " + g::save.slotProblems[slot]);
    for (const std::string& move : g::save.getSkippedMoves())
        problems.push_back("move " + move);
    if (!problems.empty() && !creators.empty()) {
        std::string words = problems.front();
        if (problems.size() > 1) words += " (and " + std::to_string(problems.size() - 1) + " more files)";
        creators.front().toast.show(words, Toast::Failed);
    }
}

Rectangle CharacterSelect::cpuRow(int player) const {
    // The bottom of the column, below the grid's six rows and the modify menu.
    const Rectangle d = creators[static_cast<size_t>(player)].getDiv();
    const float bottom = static_cast<float>(g::video.getSize().y) - HintBar::Height - 4;
    return {d.x, bottom - 40, d.w, 40};
}

CharacterSelect::Step CharacterSelect::frame(std::vector<Player::Config>& confirmed) {
    confirmed.clear();
    // Escape belongs to no seat: it ends the select for everybody, as D in the slot grid does.
    if (Options::escapePressed()) return Step::Cancelled;
    // A pad plugged in now joins the first free column with a button press.
    SeatJoin::joinPressedPad(static_cast<int>(creators.size()));
    for (Creator& creator : creators) {
        creator.update();
        if (creator.cancelled) return Step::Cancelled;
        // Drawn over the column. A seat with a controller is always its player's.
        int& level = cpuLevels[static_cast<size_t>(creator.fighter.seat)];
        if (creators.size() > 1 && !CreatorTools::seatHasController(creator.fighter.seat))
            level = CpuColumn::levelStrip(cpuRow(creator.fighter.seat), level);
        else
            level = 0;
        if (creator.ready) confirmed.push_back(creator.fighter.config);
    }
    if (confirmed.size() == creators.size()) return Step::AllReady;
    drawStatus();
    return Step::Waiting;
}

std::string CharacterSelect::statusOf(const Creator& creator, int unconfirmed) {
    if (creator.ready) return unconfirmed > 0 ? "waiting for " + std::to_string(unconfirmed) : "ready";
    return creator.phase == Creator::ChooseSlot && !creator.testMode ? "choosing" : "building";
}

void CharacterSelect::drawStatus() const {
    const int unconfirmed = static_cast<int>(
        std::count_if(creators.begin(), creators.end(), [](const Creator& c) { return !c.ready; }));
    const sf::Font* font = g::save.getFont("Anton-Regular");
    std::string hints;
    for (const Creator& creator : creators) {
        const std::string player = "P" + std::to_string(creator.fighter.seat + 1);
        hints += (hints.empty() ? "" : "     ") + player + ": " + creator.getHints();
        if (!font) continue;
        // A plate in the column's top right corner, green once the player is confirmed.
        sf::Text text(player + "  " + statusOf(creator, unconfirmed), *font, 18);
        const sf::FloatRect bounds = text.getLocalBounds();
        const Rectangle d = creator.getDiv();
        sf::RectangleShape plate({bounds.width + 16, 24});
        plate.setPosition(d.x + d.w - bounds.width - 16, d.y);
        plate.setFillColor(creator.ready ? sf::Color(30, 120, 50, 230) : sf::Color(20, 20, 30, 220));
        g::video.draw(plate);
        text.setPosition(d.x + d.w - bounds.width - 8 - bounds.left, d.y + 12 - bounds.height / 2 - bounds.top);
        g::video.draw(text);
    }
    drawHintBar(g::video, hints);
}

std::vector<Player::Config> CharacterSelect::run(int players, std::vector<int>* cpuLevels) {
    // The music goes on after the select returns, until another screen starts its own.
    if (sf::Music* music = g::audio.playMusic(g::save.getMusic("Leaving Home"))) music->setLoop(true);
    CharacterSelect screen(players);
    std::vector<Player::Config> confirmed;
    Step step = Step::Waiting;
    // The creators use no Dear ImGui widgets: events go to the game only.
    FrameLoop::run(
        [&] {
            step = screen.frame(confirmed);
            return step == Step::Waiting;
        },
        FrameLoop::Events::GameOnly);
    if (cpuLevels) *cpuLevels = screen.cpuLevels;
    if (step == Step::AllReady) return confirmed;
    return {};
}
