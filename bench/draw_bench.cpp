// Drawing one match frame: the stage, bars, tokens, clock and four fighters dressed in the skin
// and three tinted items, into a 1280x720 render texture.
#include "fight/game_state.h"
#include "fight/game_tools.h"
#include "model/clothing.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::vector<std::unique_ptr<sf::Texture>> textures;

sf::Texture* makeTexture(unsigned w, unsigned h, sf::Color color) {
    sf::Image image;
    image.create(w, h, color);
    for (unsigned x = 0; x < w; x++)
        image.setPixel(x, 0, sf::Color::Black); // some detail to sample
    auto texture = std::make_unique<sf::Texture>();
    texture->loadFromImage(image);
    textures.push_back(std::move(texture));
    return textures.back().get();
}

void addClothing(const std::string& name, const std::vector<int>& parts, unsigned scale) {
    auto item = std::make_unique<Clothing>();
    item->name = name;
    for (const int part : parts)
        item->textures[part] = makeTexture(16 * scale, 32 * scale, sf::Color(220, 200, 180));
    g::save.clothingCache[name] = std::move(item);
}

// Fonts, stage, clothing and a standing animation, placed in the store as start-up would.
void prepareStore() {
    const fs::path root = fs::temp_directory_path() / ("skirmora_draw_bench_" + std::to_string(getpid()));
    fs::create_directories(root / "data" / "fonts");
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fs::copy_file(font, root / "data/fonts/Anton-Regular.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(font, root / "data/fonts/fight.ttf", fs::copy_options::overwrite_existing);
    fs::current_path(root);
    g::save.getFont("data/fonts/Anton-Regular.ttf");
    g::save.getFont("data/fonts/fight.ttf");

    // Stages are listed by path and drawn from the texture cache.
    makeTexture(1024, 512, sf::Color(60, 90, 140));
    g::save.textureCache["data/stages/bench.png"] = std::move(textures.back());
    textures.pop_back();
    g::save.stages.push_back("data/stages/bench.png");

    std::vector<int> all;
    for (int part = 0; part < ClothingPart::Total; part++)
        all.push_back(part);
    addClothing("skin", all, 2);
    addClothing(
        "shirt",
        {ClothingPart::TorsoFront, ClothingPart::TorsoBack, ClothingPart::UpperArm, ClothingPart::ForeArm},
        2);
    addClothing("pants", {ClothingPart::Pelvis, ClothingPart::Thigh, ClothingPart::Calf}, 2);
    addClothing("boots", {ClothingPart::Calf, ClothingPart::Foot}, 3);

    auto stand = std::make_unique<Animation>();
    stand->name = "benchStand";
    stand->keyFrames.push_back(Frame{});
    g::save.animationCache["benchStand"] = std::move(stand);
}

// Four fighters at their starting places in the middle of a round, score 1:2.
std::unique_ptr<Game> makeMatch() {
    static bool prepared = false;
    if (!prepared) prepareStore();
    prepared = true;
    auto game = std::make_unique<Game>();
    game->init(4, 3, 99);
    Player::Config config;
    config.moves[Move::Stand] = "benchStand";
    config.clothes = {{"shirt", 200, 40, 40}, {"pants", 40, 40, 200}, {"boots", 90, 60, 30}};
    for (Player& p : game->players)
        p.setConfig(config);
    g::video.camera = {-128, 160, 256, 144};
    game->state.timer = 3000;
    game->state.wins[0] = 1;
    game->state.wins[1] = 2;
    return game;
}

// The 1280x720 target every benchmark draws into; false (and the run skipped) without one.
bool makeTarget(sf::RenderTexture& target, benchmark::State& state) {
    if (target.create(1280, 720)) return true;
    state.SkipWithError("no render texture");
    return false;
}

void BM_DrawMatchFrame(benchmark::State& state) {
    auto game = makeMatch();
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    for (auto _ : state) {
        target.clear();
        drawMatch(target, *game);
        target.display();
        glFinish(); // count the rasterising, not just the submission
    }
}
// CPU time is the whole process: the software renderer rasterises on threads of its own.
BENCHMARK(BM_DrawMatchFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime()->MeasureProcessCPUTime();

// The four dressed fighters alone.
void BM_DrawFighters(benchmark::State& state) {
    auto game = makeMatch();
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    for (auto _ : state) {
        target.clear();
        for (int i = 0; i < 4; i++)
            game->players[i].draw(target, g::video.camera);
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_DrawFighters)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The floor under every frame on this renderer: clearing and finishing an empty target.
void BM_ClearFrame(benchmark::State& state) {
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    if (target.setActive(true)) {
        if (const GLubyte* renderer = glGetString(GL_RENDERER))
            state.SetLabel(reinterpret_cast<const char*>(renderer));
    }
    for (auto _ : state) {
        target.clear();
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_ClearFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The stage alone: one textured quad over the whole target.
void BM_DrawStage(benchmark::State& state) {
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    sf::Texture* stage = makeTexture(1024, 512, sf::Color(60, 90, 140));
    g::video.camera = {-128, 160, 256, 144};
    for (auto _ : state) {
        target.clear();
        drawStageTexture(target, stage);
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_DrawStage)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
} // namespace
