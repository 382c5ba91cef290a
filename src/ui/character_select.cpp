#include "ui/character_select.h"

#include "app/globals.h"
#include "ui/options.h"

#include <SFML/Window/Event.hpp>

CharacterSelect::CharacterSelect(int players) {
    creators.reserve(static_cast<size_t>(players));
    for (int i = 0; i < players; i++) {
        Creator& creator = creators.emplace_back();
        creator.fighter.seat = i;
        creator.playerCount = players;
    }
}

CharacterSelect::Step CharacterSelect::frame(std::vector<Player::Config>& confirmed) {
    confirmed.clear();
    // Escape belongs to no seat: it ends the select for everybody, as D in the slot grid does.
    if (Options::escapePressed()) return Step::Cancelled;
    for (Creator& creator : creators) {
        creator.update();
        if (creator.cancelled) return Step::Cancelled;
        if (creator.ready) confirmed.push_back(creator.fighter.config);
    }
    return confirmed.size() == creators.size() ? Step::AllReady : Step::Waiting;
}

std::vector<Player::Config> CharacterSelect::run(int players) {
    // The music goes on after the select returns, until another screen starts its own.
    if (sf::Sound* music = g::audio.playMusic(g::save.getMusic("Leaving Home"))) music->setLoop(true);
    CharacterSelect screen(players);
    std::vector<Player::Config> confirmed;
    while (g::video.isOpen()) {
        // The creators use no Dear ImGui widgets: events go to the game only.
        g::input.prepEvents();
        sf::Event event;
        while (g::video.pollEvent(event))
            g::input.processEvent(event);
        g::video.clear();
        switch (screen.frame(confirmed)) {
        case Step::Cancelled:
            return {};
        case Step::AllReady:
            return confirmed;
        case Step::Waiting:
            break;
        }
        g::video.display();
    }
    return {};
}
