#include "ui/net_game_screen.h"

#include "net/net_game.h"
#include "ui/frame_loop.h"

bool NetGameScreen::run(Lobby::Room room) {
    if (!NetGame::prepare(room)) return false;
    FrameLoop::run([] {
        NetGame::step();
        NetGame::game.draw();
        if (NetGame::finished()) return false;
        // The session's sends and receives run until the next frame is due.
        NetGame::idle();
        return true;
    });
    NetGame::close();
    return true;
}
