// The lobby browser: lists the service's rooms, joins or creates one, and waits in the room
// until it is full. Drawn with Dear ImGui inside the game window, the status line under it with
// the game's font.
#include "ui/lobby_browser.h"
#include "ui/frame_loop.h"
#include "ui/menu_draw.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {
// A member that fills the room starts its check at once; the others learn of it at their next
// poll, so polls come every second, well inside the check's wait for the last of them.
constexpr int PollInterval = 60;
constexpr float PortraitWidth = 96;
constexpr float PortraitHeight = 120;
// The same in time: a window whose frames come slowly (a busy machine) must not poll more rarely,
// or the other peers' checks give up before this one notices the room is full.
constexpr float PollSeconds = 1.0f;
constexpr const char* Formats[] = {"1v1", "2v2"};

// A text field editing a std::string in place; the buffer grows as the player types.
bool inputText(const char* label, std::string& text, ImGuiInputTextFlags flags = 0) {
    const auto grow = [](ImGuiInputTextCallbackData* data) {
        if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
            auto* target = static_cast<std::string*>(data->UserData);
            target->resize(static_cast<size_t>(data->BufTextLen));
            data->Buf = target->data();
        }
        return 0;
    };
    return ImGui::InputText(label, text.data(), text.capacity() + 1,
                            flags | ImGuiInputTextFlags_CallbackResize, grow, &text);
}

// Passwords are typed, never shown.
constexpr ImGuiInputTextFlags Secret = ImGuiInputTextFlags_Password;
constexpr const char* Busy = "contacting the lobby\u2026";
constexpr const char* Hint = "Escape: main menu";

std::string roomName(int code) {
    return "room " + std::to_string(code);
}

// Escape, or player 1's D, leaves the browser like every other screen. Read through Dear ImGui
// too, which keeps the keys while the pointer rests on its window; never while a text field
// takes the keys, where D may be a letter of a password and Escape ends the typing.
bool backPressed() {
    if (ImGui::GetIO().WantTextInput) return false;
    const Button::Config bindings = g::save.getButtonConfig(0);
    const int keyboard = ControllerSlot::Keyboard;
    const auto keyPressed = [&](int key) {
        return g::input.pressed(keyboard, key) ||
               (key >= 0 && key < sf::Keyboard::KeyCount && ImGui::IsKeyPressed(key, false));
    };
    if (keyPressed(sf::Keyboard::Escape)) return true;
    if (bindings.index == keyboard) return keyPressed(bindings.button[Button::D]);
    return g::input.pressed(bindings.index, bindings.button[Button::D]);
}

// The margins round the Dear ImGui window: what Escape does above it, what is going on under it
// (made smaller until the longest reason fits).
void drawStatus(const std::string& line) {
    const sf::Font* font = g::save.getFont("Anton-Regular");
    if (font == nullptr) return;
    g::video.setView(g::video.getDefaultView());
    const sf::Vector2f size(g::video.getSize());
    sf::Text hint(Hint, *font, 24);
    hint.setFillColor(sf::Color(200, 200, 200));
    hint.setPosition(size.x - 64 - hint.getGlobalBounds().width, 18);
    g::video.draw(hint);
    sf::Text text(sf::String::fromUtf8(line.begin(), line.end()), *font, 24);
    while (text.getCharacterSize() > 12 && text.getGlobalBounds().width > size.x - 128)
        text.setCharacterSize(text.getCharacterSize() - 2);
    text.setFillColor(sf::Color(255, 210, 80));
    text.setPosition(64, size.y - 52);
    g::video.draw(text);
}
} // namespace

Lobby::Browser::Browser(std::string message, int leaveCode) : message(std::move(message)) {
    if (leaveCode != -1) {
        send(Step::Leave, leaveRequest(leaveCode));
        joining_ = leaveCode;
    } else {
        send(Step::List, listRequest());
    }
}

std::string Lobby::Browser::statusLine() const {
    if (step_ != Step::None && step_ != Step::Status) return Busy;
    return message;
}

void Lobby::Browser::send(Step step, const nlohmann::json& body) {
    request_.start(serverUrl(), body);
    step_ = step;
    sinceSent_.restart();
}

// Takes the answer of a finished request and moves on to what follows it.
void Lobby::Browser::settle() {
    if (step_ == Step::None || !request_.poll()) return;
    const Step finished = step_;
    step_ = Step::None;
    const nlohmann::json answer = accepted(request_);
    switch (finished) {
    case Step::List:
        rooms = listedRooms(answer, true);
        if (!lastProblem().empty())
            message = "The rooms could not be listed: " + lastProblem();
        else if (message.empty() && rooms.empty())
            message = "No open rooms: create one, or Refresh later.";
        break;
    case Step::Create:
        joining_ = createdRoom(answer);
        if (joining_ == -1)
            message = "No room was made: " + lastProblem();
        else {
            joiningPassword_ = room.password;
            send(Step::Join, joinRequest(joining_, room.password, config, -1));
        }
        break;
    case Step::Join:
        if (answer.is_null()) {
            message = "The lobby did not let you into " + roomName(joining_) + ": " + lastProblem();
        } else {
            room.code = joining_;
            room.joinPassword = joiningPassword_;
            missedPolls_ = 0;
            countdown = PollInterval;
            sincePoll_.restart();
            message = "In " + roomName(room.code) + ": waiting for the other players.";
            send(Step::Status, statusRequest(room.code, lobbyPing_));
        }
        joining_ = -1;
        break;
    case Step::Watch:
        if (answer.is_null()) {
            message = "The lobby did not let you watch " + roomName(joining_) + ": " + lastProblem();
        } else {
            room.code = joining_;
            room.watching = true;
            missedPolls_ = 0;
            message = "Watching " + roomName(room.code) + "\u2026";
            send(Step::Status, statusRequest(room.code, lobbyPing_));
        }
        joining_ = -1;
        break;
    case Step::Status:
        // Its round trip goes with the next poll, for the others in the room to see.
        if (!answer.is_null()) lobbyPing_ = sinceSent_.getElapsedTime().asMilliseconds();
        settleStatus(answer);
        break;
    case Step::Leave:
        settleLeave(answer);
        break;
    case Step::None:
        break;
    }
}

// A poll that the lobby did not answer counts as missed, and only a few in a row give the room
// up; the lobby refusing the poll (the room is gone, or no longer ours) gives it up at once.
void Lobby::Browser::settleStatus(const nlohmann::json& answer) {
    const int code = room.code;
    const std::string password = room.password;
    const bool watching = room.watching;
    const std::string joinPassword = room.joinPassword;
    if (roomStatus(answer, room)) {
        // The service never carries the password back, nor what this game came for.
        room.password = password;
        room.watching = watching;
        room.joinPassword = joinPassword;
        if (missedPolls_ > 0) message = "In " + roomName(code) + ": the lobby answers again.";
        missedPolls_ = 0;
        return;
    }
    const bool refused = answer.is_null() && request_.answered() && request_.problem().empty();
    if (!refused) missedPolls_++;
    if (refused || missedPolls_ >= MissedPollLimit) {
        message = "Room " + std::to_string(code) + (refused ? " is no longer yours: " : " was given up: ") +
                  lastProblem();
        room.code = -1;
        room.player_count = 0;
        missedPolls_ = 0;
        return;
    }
    message = "The lobby missed a poll (" + std::to_string(missedPolls_) + " of " +
              std::to_string(MissedPollLimit) + "), still in " + roomName(code) + ": " + lastProblem();
}

void Lobby::Browser::settleLeave(const nlohmann::json& answer) {
    const bool inRoom = room.code != -1;
    const int code = inRoom ? room.code : joining_;
    joining_ = -1;
    // Leaving the screen: asked once is enough, a lobby that did not answer drops silent members.
    if (closing_) {
        room.code = -1;
        return;
    }
    if (!inRoom) {
        // The room of a match that could not start: its reason stays on screen, the list follows.
        send(Step::List, listRequest());
        return;
    }
    if (answer.is_null()) {
        message = "Room " + std::to_string(code) + " was not left: " + lastProblem();
        return;
    }
    room.code = -1;
    room.player_count = 0;
    message = "Left " + roomName(code) + ".";
}

// Gives back the room this player is in or entering; the screen ends once the lobby answered.
void Lobby::Browser::leave() {
    const int code = room.code != -1 ? room.code : joining_;
    closing_ = true;
    if (code == -1) {
        request_.cancel();
        step_ = Step::None;
        return;
    }
    joining_ = code;
    send(Step::Leave, leaveRequest(code));
}

void Lobby::Browser::browseView() {
    const bool busy = step_ != Step::None;
    ImGui::BeginDisabled(busy);
    if (ImGui::BeginTable("Lobbies", 4)) {
        ImGui::TableSetupColumn("Code");
        ImGui::TableSetupColumn("Players");
        ImGui::TableSetupColumn("Password");
        ImGui::TableSetupColumn("");
        ImGui::TableHeadersRow();
        for (Lobby::Listing& entry : rooms) {
            const std::string code = std::to_string(entry.code);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::Text("%d", entry.code);
            ImGui::TableSetColumnIndex(1);
            if (entry.running)
                ImGui::Text("%d/%d playing, %d/%d watching", entry.player_count, entry.player_max,
                            entry.spectator_count, entry.spectator_max);
            else
                ImGui::Text("%d/%d", entry.player_count, entry.player_max);
            ImGui::TableSetColumnIndex(2);
            inputText(("##Password" + code).c_str(), entry.password, Secret);
            ImGui::TableSetColumnIndex(3);
            // Each row's own password is the one sent, and ids differ by the code.
            if (entry.running) {
                ImGui::BeginDisabled(entry.spectator_count >= entry.spectator_max);
                if (ImGui::Button(("Watch##" + code).c_str())) {
                    message.clear();
                    joining_ = entry.code;
                    send(Step::Watch, watchRequest(entry.code, entry.password));
                }
                ImGui::EndDisabled();
            } else if (ImGui::Button(("Join##" + code).c_str())) {
                message.clear();
                joining_ = entry.code;
                joiningPassword_ = entry.password;
                send(Step::Join, joinRequest(entry.code, entry.password, config, -1));
            }
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Refresh")) {
        message.clear();
        send(Step::List, listRequest());
    }
    if (ImGui::Button("Create")) {
        message.clear();
        send(Step::Create, createRequest((format + 1) * 2, room.password, spectatorMax));
    }
    ImGui::EndDisabled();
    if (ImGui::Combo("Format", &format, Formats, 2)) room.player_max = (format + 1) * 2;
    inputText("Password", room.password, Secret);
    ImGui::SliderInt("Spectators", &spectatorMax, 0, static_cast<int>(Lobby::MaxSpectators));
}

void Lobby::Browser::roomView() {
    ImGui::Text("Room Code: %d", room.code);
    ImGui::BeginDisabled(step_ == Step::Leave);
    if (ImGui::Button("Leave")) send(Step::Leave, leaveRequest(room.code));
    ImGui::EndDisabled();
    // Counted only between requests: a slow answer delays the next poll rather than piling them up.
    if (step_ == Step::None) countdown -= 1;
    if (countdown < 0 || (step_ == Step::None && sincePoll_.getElapsedTime().asSeconds() >= PollSeconds)) {
        countdown = PollInterval;
        sincePoll_.restart();
        send(Step::Status, statusRequest(room.code, lobbyPing_));
    }
    if (ImGui::BeginTable("Players", 4)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthFixed, PortraitWidth);
        ImGui::TableSetupColumn("Fighter");
        ImGui::TableSetupColumn("Address");
        ImGui::TableSetupColumn("Ping to the lobby");
        ImGui::TableHeadersRow();
        const size_t seats =
            static_cast<size_t>(std::clamp(room.player_max, 0, static_cast<int>(room.player_data.size())));
        for (size_t i = 0; i < seats; i++) {
            const Lobby::PlayerData& slot = room.player_data[i];
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::Text("P%d", static_cast<int>(i) + 1);
            if (slot.remote.empty()) {
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted("waiting for a player");
                continue;
            }
            if (const sf::Texture* picture = portrait(i, slot.config)) {
                // The render texture's rows are stored bottom up.
                ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(picture->getNativeHandle())),
                             ImVec2(PortraitWidth, PortraitHeight), ImVec2(0, 1), ImVec2(1, 0));
            }
            ImGui::TableSetColumnIndex(1);
            const std::string name = slot.config.getName();
            ImGui::TextUnformatted(name.empty() ? "(unnamed fighter)" : name.c_str());
            ImGui::Text("%d / %d points", slot.config.calculatePoints(g::save.animationSource),
                        PlayerConfig::PointBudget);
            if (!slot.configProblem.empty()) ImGui::TextWrapped("%s", slot.configProblem.c_str());
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(slot.remote == "localhost" ? "you" : slot.remote.c_str());
            ImGui::TableSetColumnIndex(3);
            if (slot.ping >= 0)
                ImGui::Text("%d ms", slot.ping);
            else
                ImGui::TextUnformatted("-");
        }
        ImGui::EndTable();
    }
    ImGui::Text("%d/%d players, %d/%d watching", room.player_count, room.player_max, room.spectator_count,
                room.spectator_max);
}

const sf::Texture* Lobby::Browser::portrait(size_t slot, const Player::Config& fighter) {
    if (slot >= portraits.size()) return nullptr;
    Portrait& drawn = portraits[slot];
    if (drawn.picture && drawn.fighter == fighter) return &drawn.picture->getTexture();
    if (!drawn.picture) {
        drawn.picture = std::make_unique<sf::RenderTexture>();
        if (!drawn.picture->create(static_cast<unsigned>(PortraitWidth),
                                   static_cast<unsigned>(PortraitHeight))) {
            drawn.picture.reset();
            return nullptr;
        }
    }
    // The preview leaves the camera on its framing; the match camera is the window's to keep.
    const Camera camera = g::video.camera;
    Player player;
    player.setConfig(fighter);
    drawn.picture->clear();
    Menu::drawPreview(*drawn.picture, player, player.getRealBoundingBox(),
                      {0, 0, PortraitWidth, PortraitHeight});
    drawn.picture->display();
    g::video.camera = camera;
    g::video.setActive(true);
    drawn.fighter = fighter;
    return &drawn.picture->getTexture();
}

bool Lobby::Browser::frame() {
    settle();
    const sf::Vector2u size = g::video.getSize();
    ImGui::SetNextWindowPos(ImVec2(64, 64), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(size.x) - 128, static_cast<float>(size.y) - 128),
                             ImGuiCond_Always);
    ImGui::Begin("Browser", &open, 0);
    if (room.code == -1)
        browseView();
    else
        roomView();
    ImGui::End();
    drawStatus(statusLine());
    // A second Escape while the lobby is told leaves at once.
    const bool back = backPressed() || !open;
    open = true;
    if (back && closing_) {
        room.code = -1;
        return false;
    }
    if (back) leave();
    if (closing_) return step_ != Step::None;
    return !room.good() || room.code == -1;
}

Lobby::Room Lobby::Browser::finish() {
    request_.cancel();
    // Leaving a room that is not full yet gives the place back to the service (the window closed
    // before the screen could say so itself).
    if (room.code != -1 && !room.good()) {
        Lobby::leaveRoom(room.code);
        room.code = -1;
    }
    return room;
}

Lobby::Room Lobby::run(Player::Config config, std::string message, int leaveCode) {
    // Before any join: the addresses sent with it, the router's mapping of the match port among them.
    discoverOwnCandidates(g::save.getPort());
    Browser browser(std::move(message), leaveCode);
    browser.config = std::move(config);
    FrameLoop::run([&browser] { return browser.frame(); });
    return browser.finish();
}
