// The lobby browser: lists the service's rooms, joins or creates one, and waits in the room
// until it is full. Drawn with Dear ImGui inside the game window.
#include "ui/lobby_browser.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Window/Keyboard.hpp>
#include <imgui.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int PollInterval = 150;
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

// Joins room `code`; on success the room view shows it once the service has described it.
void enterRoom(Lobby::Room& room, int code, const std::string& password, const Player::Config& config) {
    if (!Lobby::joinRoom(code, password, config, -1)) return;
    room.code = code;
    if (!Lobby::statusRoom(room)) room.code = -1;
}

// Answers whether a request went to the lobby this frame.
bool browseView(Lobby::Room& room, std::vector<Lobby::Listing>& rooms, int& format,
                const Player::Config& config) {
    bool asked = false;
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
            ImGui::Text("%d/%d", entry.player_count, entry.player_max);
            ImGui::TableSetColumnIndex(2);
            inputText(("##Password" + code).c_str(), entry.password, Secret);
            ImGui::TableSetColumnIndex(3);
            // Each row's own password is the one sent, and ids differ by the code.
            if (ImGui::Button(("Join##" + code).c_str())) {
                enterRoom(room, entry.code, entry.password, config);
                asked = true;
            }
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Refresh")) {
        rooms = Lobby::fetchRooms();
        asked = true;
    }
    if (ImGui::Button("Create")) {
        asked = true;
        // The join follows even when the create failed (code -1): the service refuses it.
        const int code = Lobby::createRoom(room.player_max, room.password);
        enterRoom(room, code, room.password, config);
    }
    if (ImGui::Combo("Format", &format, Formats, 2)) room.player_max = (format + 1) * 2;
    inputText("Password", room.password, Secret);
    return asked;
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

// Answers whether a request went to the lobby this frame.
bool roomView(Lobby::Room& room, int& countdown) {
    bool asked = false;
    ImGui::Text("Room Code: %d", room.code);
    if (ImGui::Button("Leave")) {
        asked = true;
        if (Lobby::leaveRoom(room.code)) room.code = -1;
    }
    // Never reset: the first room view of the screen polls at once, later ones when it runs out.
    countdown -= 1;
    if (countdown < 0) {
        countdown = PollInterval;
        asked = true;
        if (!Lobby::statusRoom(room)) room.code = -1;
    }
    if (ImGui::BeginTable("Players", 2)) {
        ImGui::TableSetupColumn("Remote");
        ImGui::TableSetupColumn("Config");
        ImGui::TableHeadersRow();
        for (const Lobby::PlayerData& slot : room.player_data) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(slot.remote.c_str());
            ImGui::TableSetColumnIndex(1);
            // A fighter text can be longer than a formatted line holds.
            const std::string text = slot.config.saveToText();
            ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        }
        ImGui::EndTable();
    }
    return asked;
}

// The lobby's answer to the last request, in words.
std::string problemText() {
    const std::string& why = Lobby::lastProblem();
    if (why.empty()) return "";
    const std::string lobby = g::save.getServer(0);
    if (lobby.empty()) return "No lobby named: put the address of one on the first line of save/serverList.";
    return "Lobby " + lobby + ": " + why + ". Is it running? Try Refresh.";
}

void drawProblem(const std::string& problem) {
    if (problem.empty()) return;
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.f, 0.45f, 0.4f, 1.f));
    ImGui::TextWrapped("%s", problem.c_str());
    ImGui::PopStyleColor();
}
} // namespace

bool Lobby::Browser::frame() {
    // The rooms are listed at once, so an unreachable lobby says so before anything is clicked.
    bool asked = false;
    if (!listed) {
        listed = true;
        rooms = Lobby::fetchRooms();
        asked = true;
    }
    const sf::Vector2u size = g::video.getSize();
    ImGui::SetNextWindowPos(ImVec2(64, 64), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(size.x) - 128, static_cast<float>(size.y) - 128),
                             ImGuiCond_Always);
    ImGui::Begin("Browser", &open, 0);
    // Every request of this frame is done once the view is; its outcome is then known.
    asked = (room.code == -1 ? browseView(room, rooms, format, config) : roomView(room, countdown)) || asked;
    if (asked) {
        const std::string now = problemText();
        if (!now.empty() && now != problem) std::cerr << now << "\n";
        problem = now;
    }
    drawProblem(problem);
    ImGui::End();
    const std::string back = HintBar::keyOf(0, Button::D);
    drawHintBar(g::video,
                "Click Refresh to list the rooms, Create to open one, Join to enter one      Escape or " +
                    back + ": back to the main menu");
    if (backPressed()) open = false;
    return open && !(room.code != -1 && room.player_count == room.player_max);
}

Lobby::Room Lobby::Browser::finish() {
    // Leaving a room that is not full yet gives the place back to the service.
    if (room.code != -1 && !room.good()) {
        Lobby::leaveRoom(room.code);
        room.code = -1;
    }
    return room;
}

Lobby::Room Lobby::run(Player::Config config) {
    Browser browser;
    browser.config = std::move(config);
    FrameLoop::run([&browser] { return browser.frame(); });
    return browser.finish();
}
