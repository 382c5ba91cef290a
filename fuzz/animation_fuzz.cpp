// libFuzzer target for animation files: any bytes must load or be refused without a crash,
// and whatever loads must sample, measure, save and load again. The core library brings the
// global services, so run it like the tests: under a display, in a folder whose
// save/addressService points where nothing listens.

#include "model/animation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::filesystem::path scratch(const char* name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("skirmora_animation_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path input = scratch("Input.json");
    static const std::filesystem::path output = scratch("Output.json");
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    Animation animation;
    if (!animation.loadFromFile(input)) return 0;
    const int32_t count = animation.getFrameCount();
    for (int frame : {-1, 0, 1, count / 2, count - 1, count}) {
        const Frame sampled = animation.getFrame(frame);
        const Skeleton pose = animation.getPose(frame);
        if (animation.getCancel(frame) != sampled.cancel || animation.getSound(frame) != sampled.sound)
            std::abort();
        for (int j = 0; j < Skeleton::JointCount; ++j)
            if (std::memcmp(&pose.joints[j], &sampled.skeleton.joints[j], sizeof(Vector2)) != 0) std::abort();
    }
    (void)animation.getStartup();
    (void)animation.getDamage();
    (void)animation.getOnHit();
    (void)animation.getOnBlock();

    animation.saveToFile(output);
    Animation reloaded;
    if (!reloaded.loadFromFile(output) || reloaded.getKeyFrameCount() != animation.getKeyFrameCount())
        std::abort();
    return 0;
}
