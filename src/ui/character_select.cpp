#include "ui/character_select.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/cpu_column.h"
#include "ui/creator_tools.h"
#include "ui/frame_loop.h"
#include "ui/options.h"

#include <SFML/Window/Event.hpp>

CharacterSelect::CharacterSelect(int players) {
    creators.reserve(static_cast<size_t>(players));
    for (int i = 0; i < players; i++) {
        Creator& creator = creators.emplace_back();
        creator.fighter.seat = i;
        creator.playerCount = players;
    }
    cpuLevels.assign(static_cast<size_t>(players), 0);
}

Rectangle CharacterSelect::cpuRow(int player) const {
    // The bottom of the column, below the grid's six rows and the modify menu.
    const Rectangle d = creators[static_cast<size_t>(player)].getDiv();
    return {d.x, d.y + d.h - 40, d.w, 40};
}

CharacterSelect::Step CharacterSelect::frame(std::vector<Player::Config>& confirmed) {
    confirmed.clear();
    // Escape belongs to no seat: it ends the select for everybody, as D in the slot grid does.
    if (Options::escapePressed()) return Step::Cancelled;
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
    return confirmed.size() == creators.size() ? Step::AllReady : Step::Waiting;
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
