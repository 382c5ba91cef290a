/*
 * Loads one clothing item: its name is the directory's last component, and each part's file is
 * asked of the caller's source. A part the source cannot supply stays null.
 */
#include "model/clothing.h"

const char* const ClothingPart::FileName[ClothingPart::Total] = {
    "torsoFront.png", "torsoBack.png", "neck.png",      "upperArm.png", "foreArm.png", "pelvis.png",
    "thigh.png",      "calf.png",      "handFront.png", "handBack.png", "foot.png",    "head.png",
};

bool Clothing::loadFromFile(std::filesystem::path directory, const TextureSource& source) {
    name = directory.filename().string();
    bool any = false;
    for (int part = 0; part < ClothingPart::Total; part++) {
        textures[part] = source(directory / ClothingPart::FileName[part]);
        any = any || textures[part] != nullptr;
    }
    // True when at least one part was found.
    return any;
}
