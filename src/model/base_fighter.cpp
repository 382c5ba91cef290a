/*
 * Builds the fighter a never-saved slot starts with, and lists what keeps a fighter from a match.
 * make gives each stance slot its slot's name, the first four custom slots an attack and a button
 * motion, and two tinted clothes. whatIsMissing walks every slot, resolves each named animation
 * through the caller's source, and collects one phrase per problem.
 */
#include "model/base_fighter.h"

#include "model/animation.h"

PlayerConfig BaseFighter::make() {
    PlayerConfig config;
    // The shipped stance animations carry their slot's name.
    for (int slot = 0; slot < Move::Custom00; slot++)
        config.moves[slot] = Move::String[slot];
    const struct {
        const char* move;
        const char* motion;
    } attacks[] = {{"Jab", "A"}, {"StraightPunch", "B"}, {"Roundhouse", "C"}, {"Throw", "A+B"}};
    // The attacks fill the custom slots in array order: Jab takes Custom00 with motion "A" and
    // Throw takes Custom03 with "A+B".
    int slot = Move::Custom00;
    for (const auto& attack : attacks) {
        config.moves[slot] = attack.move;
        config.motions[slot] = attack.motion;
        slot++;
    }
    config.clothes = {{"shorts", 70, 70, 80}, {"shirt", 200, 200, 200}};
    return config;
}

std::vector<std::string> BaseFighter::whatIsMissing(const PlayerConfig& config,
                                                    const PlayerConfig::AnimationSource& animations) {
    std::vector<std::string> missing;
    for (int slot = 0; slot < Move::Total; slot++) {
        const std::string& name = config.moves[slot];
        const bool stance = slot < Move::Custom00;
        // An empty custom slot is allowed and skipped; only an empty stance slot is reported.
        if (name.empty()) {
            if (stance) missing.push_back(std::string("no ") + Move::String[slot] + " move");
            continue;
        }
        const Animation* animation = animations(name);
        const std::string what = std::string(Move::String[slot]) + " move \"" + name + "\"";
        // A custom slot only needs its animation to resolve, while a stance slot also needs the
        // category equal to its slot index, since the stance values agree, and at least one frame.
        if (!animation)
            missing.push_back(what + " not found");
        else if (stance && (animation->category != slot || animation->getFrameCount() <= 0))
            missing.push_back(what + " is not a usable " + Move::String[slot] + " animation");
    }
    return missing;
}
