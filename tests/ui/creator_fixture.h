#pragma once
// Set-up of the creator tests: a window of a chosen size, a throw-away save/ folder, a small
// store of moves, clothing and sounds built in the test, the shipped fonts, and frames driven by
// synthetic key events through the input interpreter with the pointer parked off the window.

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"
#include "support/sim_moves.h"
#include "support/store_workdir.h"
#include "ui/creator.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace creator_test {

// Seat 0's keyboard bindings in the tests (the game's defaults).
namespace Key {
inline constexpr auto Up = sf::Keyboard::W;
inline constexpr auto Down = sf::Keyboard::S;
inline constexpr auto Left = sf::Keyboard::A;
inline constexpr auto Right = sf::Keyboard::D;
inline constexpr auto A = sf::Keyboard::U;
inline constexpr auto B = sf::Keyboard::J;
inline constexpr auto C = sf::Keyboard::I;
inline constexpr auto D = sf::Keyboard::O;
inline constexpr auto Taunt = sf::Keyboard::Semicolon;
} // namespace Key

inline sf::Event keyEvent(sf::Event::EventType type, sf::Keyboard::Key code) {
    sf::Event event{};
    event.type = type;
    event.key.code = code;
    return event;
}
inline sf::Event press(sf::Keyboard::Key code) {
    return keyEvent(sf::Event::KeyPressed, code);
}
inline sf::Event release(sf::Keyboard::Key code) {
    return keyEvent(sf::Event::KeyReleased, code);
}

// Costs: Normal 1, CommandNormal 2, Special 3, Super 4 (short motions).
inline const std::vector<std::pair<std::string, int>> FixtureAttacks = {
    {"fixNormal", MoveCategory::Normal},
    {"fixSpecial", MoveCategory::Special},
    {"fixSuper", MoveCategory::Super},
};
inline const std::vector<std::string> FixtureClothing = {"fixBelt", "fixHat"};

class CreatorWindow : public ::testing::Test {
protected:
    static constexpr int Width = 1280;
    static constexpr int Height = 720;

    void SetUp() override { openWindow(Width, Height); }

    void openWindow(int width, int height) {
        g::save.width = width;
        g::save.height = height;
        g::save.displayMode = 0;
        g::save.vsync = false;
        if (!g::video.isOpen())
            g::video.init("Creator test");
        else if (g::video.getSize() != sf::Vector2u(width, height))
            g::video.reload();
        ASSERT_TRUE(g::video.isOpen());
        g::video.setFramerateLimit(0);
    }

    CreatorWindow() {
        stance = sim::registerMoveset();
        for (const auto& [name, category] : FixtureAttacks) {
            Animation& attack = sim::registerAnimation(name, category, {sim::key(4), sim::key(4)});
            attack.keyFrames[1].hitBoxes = {sim::jabBox(10)};
            attack.from[Move::Stand] = true;
        }
        for (const std::string& name : FixtureClothing) {
            auto item = std::make_unique<Clothing>();
            item->name = name;
            g::save.clothingCache[name] = std::move(item);
        }
        for (const char* font : {"Anton-Regular", "fight"}) {
            if (g::save.fontCache.count(font)) continue;
            auto loaded = std::make_unique<sf::Font>();
            const auto path = std::filesystem::path(SKIRMORA_SOURCE_DIR) / "runtime/data/fonts" /
                              (std::string(font) + ".ttf");
            if (loaded->loadFromFile(path.string())) g::save.fontCache[font] = std::move(loaded);
        }
        sim::registerSounds({"error", "cycle", "select"});
        sim::silence();
        savedSlots = g::save.playerConfigs;
        savedBindings = g::save.buttonConfigs;
        g::save.playerConfigs.fill(Player::Config());
        previousClock = Creator::timeSource;
        Creator::timeSource = [] { return frozenTime; };
        frozenTime = 360; // pulses at their brightest: 250
    }

    ~CreatorWindow() override {
        Creator::timeSource = previousClock;
        g::save.playerConfigs = savedSlots;
        g::save.buttonConfigs = savedBindings;
        for (const auto& [name, category] : FixtureAttacks)
            g::save.animationCache.erase(name);
        for (const std::string& name : FixtureClothing)
            g::save.clothingCache.erase(name);
        sim::silence();
    }

    // One frame: the events, then the creator's update between clear and display. `look` sees
    // the window's picture before it is shown.
    void frame(std::initializer_list<sf::Event> events = {},
               const std::function<void(const sf::Image&)>& look = {}) {
        frame(std::vector<sf::Event>(events), look);
    }
    void frame(const std::vector<sf::Event>& events, const std::function<void(const sf::Image&)>& look = {}) {
        g::input.prepEvents();
        g::input.mousePosition = {-1000, -1000};
        for (const sf::Event& event : events)
            g::input.processEvent(event);
        g::video.clear();
        creator.update();
        if (look) look(capture());
        g::video.display();
    }
    // A press and its release on the next frame, so that the key is free for the next press.
    void tap(sf::Keyboard::Key key) {
        frame({press(key)});
        frame({release(key)});
    }

    static sf::Image capture() {
        sf::Texture texture;
        texture.create(g::video.getSize().x, g::video.getSize().y);
        texture.update(g::video);
        return texture.copyToImage();
    }

    // A creator in the first column of `columns`, seat 0.
    void makeCreator(int columns = 1, int seat = 0) {
        creator = Creator();
        creator.fighter.seat = seat;
        creator.playerCount = columns;
    }

    // B on a row of the modify menu.
    void chooseInModify(int row) {
        ASSERT_EQ(creator.phase, Creator::Modify);
        creator.menuSelection = row;
        tap(Key::B);
    }

    // From the grid to the modify menu of `slot`.
    void openSlot(int slot) {
        makeCreator();
        creator.slotSelection = slot;
        tap(Key::B);
        ASSERT_EQ(creator.phase, Creator::Modify);
        ASSERT_EQ(creator.saveSlot, slot);
    }

    std::string slotText(int slot) const {
        const auto path = std::filesystem::path("save") / ("player" + std::to_string(slot) + ".json");
        std::ifstream file(path, std::ios::binary);
        if (!file) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    inline static int64_t frozenTime = 0;
    StoreWorkDir workDir;
    Player::Config stance;
    Creator creator;
    std::array<Player::Config, 30> savedSlots;
    std::array<Button::Config, 4> savedBindings;
    int64_t (*previousClock)() = nullptr;
};

} // namespace creator_test
