#include "ui/versus_cpu.h"

#include "services/audio.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "ui/local_game.h"
#include "ui/options.h"

#include <SFML/Audio/Sound.hpp>

VersusCpuSelect::VersusCpuSelect() {
    human.fighter.seat = 0;
    human.playerCount = 2;
    // The computer's column is the second column of a two-player select.
    rightColumn.fighter.seat = 1;
    rightColumn.playerCount = 2;
}

VersusCpuSelect::Step VersusCpuSelect::frame() {
    if (Options::escapePressed()) return Step::Cancelled;
    // Read before the creator's frame: the B that confirms the player's fighter must not also
    // confirm the computer's column.
    const bool cpuKeys = human.ready;
    human.update();
    if (human.cancelled) return Step::Cancelled;
    cpu.area = rightColumn.getDiv();
    cpu.update(cpuKeys);
    return human.ready && cpu.ready ? Step::AllReady : Step::Waiting;
}

void VersusCpu::run(uint64_t seed) {
    if (sf::Music* music = g::audio.playMusic(g::save.getMusic("Leaving Home"))) music->setLoop(true);
    VersusCpuSelect screen;
    VersusCpuSelect::Step step = VersusCpuSelect::Step::Waiting;
    FrameLoop::run(
        [&] {
            step = screen.frame();
            return step == VersusCpuSelect::Step::Waiting;
        },
        FrameLoop::Events::GameOnly);
    if (step != VersusCpuSelect::Step::AllReady) return;
    const Player::Config cpuConfig = g::save.getPlayerConfig(screen.cpu.resolvedSlot(seed));
    LocalGame::run({screen.human.fighter.config, cpuConfig}, {{}, {screen.cpu.level, seed}});
}
