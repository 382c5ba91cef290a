#pragma once
// A fighter in a match: its configuration, the animations resolved from it once, and the
// per-step simulation state. The state is plain data so the rollback snapshot is a memory copy;
// the configuration and the resolved animations stay fixed for the whole match.

#include "model/animation.h"
#include "model/button.h"
#include "model/clothing.h"
#include "model/player_config.h"
#include "platform/math.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace sf {
class RenderTarget;
}

class Player {
public:
    using Config = PlayerConfig;

    struct State {
        int32_t tagOrder = 0;
        int32_t health = 100;
        int32_t freezeRequest = 0;
        int32_t stun = 0;
        int32_t freeze = 0;
        int32_t lastHitKeyFrame[4] = {-1, -1, -1, -1};
        int32_t facing = 1;
        Vector2 position;
        Vector2 velocity;
        int32_t moveIndex = Move::Stand;
        int32_t moveFrame = 0;
        float lookAngle = 0;
        Button::Flag inputHistory[Button::History];
    };

    // The other fighters of a step: every fighter of the match in match order, as they were
    // at the start of the step, this fighter's own copy included.
    using Others = std::span<const Player>;

    int32_t id = 0;
    int32_t seat = -1;
    int32_t team = -1;
    Button::Flag input;
    Config config;
    State state;

    // Animations of the 42 slots, looked up in the store by setConfig/resolveMoves so that no
    // query searches by name. Null where the store has no such animation.
    std::array<const Animation*, Move::Total> animations{};
    // The clothing list the fighter is drawn with, built with the animations so that drawing a
    // frame neither looks clothing up by name nor copies it.
    std::vector<Clothing> clothing;

    void setConfig(Config newConfig);
    // Looks the configuration's animations and clothing up in the store.
    void resolveMoves();
    const Animation* getAnimation(int move) const;

    // Input and move selection.
    Vector2 getSOCD(int index) const;
    std::string getInputBuffer() const;
    int searchBestMove(const std::string& buffer) const;
    void setMove(int move, bool looping);
    bool inMove(int move) const;
    bool doneMove() const;

    // The frame advance.
    void advanceFrame(Others others);

    // Geometry, tagging and collision. getFrame writes the knock-down frame limit back.
    Frame getFrame();
    int getKeyFrame() const;
    Skeleton getSkeleton();
    std::vector<HitBox> getHitBoxes();
    std::vector<HurtBox> getHurtBoxes();
    Rectangle getRealBoundingBox();
    Rectangle getScreenBoundingBox();
    bool taggedIn(Others others) const;
    int getTarget(Others others) const;
    Vector2 getCameraCenter(Others others) const;
    HitBox getCollision(Others others);
    void dealDamage(int damage);

    // Drawing.
    void draw(sf::RenderTarget& target, const Camera& camera) const;
    std::vector<Clothing> getClothes() const;
};

static_assert(std::is_trivially_copyable_v<Player::State>);
