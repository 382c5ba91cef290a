#pragma once
// The lobby browser screen: list, create and join rooms until this player's room is full. Every
// request runs beside the frame loop, so the window answers while the lobby is slow or silent;
// the line under the window says what is going on and why the last request failed.

#include "net/lobby.h"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/System/Clock.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Lobby {
// The browser's state and one frame of it; run drives it on the window.
class Browser {
public:
    // What a request in flight is for.
    enum class Step { None, List, Create, Join, Status, Leave, Watch };
    // Status polls in a row that may go unanswered before the room is given up.
    static constexpr int MissedPollLimit = 3;

    Player::Config config;
    std::vector<Listing> rooms;
    Room room;
    int format = 0;
    // How many may watch the match of a room this player creates.
    int spectatorMax = 4;
    int countdown = 0;
    bool open = true;
    // The last failure with its reason, or what just happened; "" for nothing to say.
    std::string message;

    // Lists the rooms at once; with `leaveCode`, first gives back that room (a match that could
    // not start in it). `message` is shown until something else happens.
    explicit Browser(std::string message = "", int leaveCode = -1);

    // Updates and draws one frame; false once the room is full or the player left (Escape,
    // player 1's D or the window's close box) and the lobby was told.
    bool frame();
    // The room to play in, or code -1 after leaving any room that is not full.
    Room finish();

    Step step() const { return step_; }
    int missedPolls() const { return missedPolls_; }
    // The line under the window.
    std::string statusLine() const;
    // Room member `slot`'s fighter as the room view shows it, drawn again only when the fighter
    // changes; null when no picture can be made.
    const sf::Texture* portrait(size_t slot, const Player::Config& fighter);

private:
    Request request_;
    Step step_ = Step::None;
    int joining_ = -1;            // the room a create or join is entering
    std::string joiningPassword_; // and the password its join sent
    int missedPolls_ = 0;
    sf::Clock sincePoll_;
    sf::Clock sinceSent_;
    int lobbyPing_ = -1; // the last status poll's round trip, in ms
    bool closing_ = false;

    void send(Step step, const nlohmann::json& body);
    void settle();
    void settleStatus(const nlohmann::json& answer);
    void settleLeave(const nlohmann::json& answer);
    void leave();
    void browseView();
    void roomView();

    struct Portrait {
        Player::Config fighter; // what it was drawn from
        std::unique_ptr<sf::RenderTexture> picture;
    };
    std::array<Portrait, 4> portraits;
};

// Answers the full room, or a room with code -1 when the player left the browser. `message` and
// `leaveCode` as for Browser.
Room run(Player::Config config, std::string message = "", int leaveCode = -1);
} // namespace Lobby
