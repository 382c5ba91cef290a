// Renders contact sheets of the move set and the ready-made fighters, to look at poses and boxes:
//     contact_sheet <moves-dir> <out-dir> [<fighters-dir>]
// writes <out-dir>/moves-N.png (one row per move, one cell per keyframe: the dressed body when
// the store has clothing, bones, hurt boxes in green, hit boxes in red, the impulse as a yellow
// tick, a blue bar under cancel keyframes), <out-dir>/frame-data.txt (every move's frame data)
// and, with a fighters directory, <out-dir>/fighters.png (each fighter dressed in its stance and
// in a special's active pose). Run it with a display, in a folder whose data/ holds the clothing.

#include "app/services.h"
#include "fight/player.h"
#include "model/animation.h"
#include "model/clothing.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float Scale = 2.4f;
constexpr unsigned CellW = 220;
constexpr unsigned CellH = 230;
constexpr unsigned LabelW = 190;
constexpr int RowsPerSheet = 10;

struct Cell {
    float left;
    float top;
    sf::Vector2f toPixel(Vector2 p) const {
        return {left + CellW * 0.4f + p.x * Scale, top + CellH - 14 - p.y * Scale};
    }
};

void line(sf::RenderTarget& t, sf::Vector2f a, sf::Vector2f b, sf::Color c) {
    sf::Vertex v[] = {sf::Vertex(a, c), sf::Vertex(b, c)};
    t.draw(v, 2, sf::Lines);
}

void box(sf::RenderTarget& t, const Cell& cell, Rectangle r, sf::Color c) {
    const sf::Vector2f a = cell.toPixel({r.x, r.y});
    sf::RectangleShape shape({r.w * Scale, r.h * Scale});
    shape.setPosition(a);
    shape.setFillColor(sf::Color(c.r, c.g, c.b, 25));
    shape.setOutlineColor(c);
    shape.setOutlineThickness(1);
    t.draw(shape);
}

void drawKeyFrame(sf::RenderTarget& t, const Cell& cell, const Frame& f) {
    line(t, cell.toPixel({-45, 0}), cell.toPixel({55, 0}), sf::Color(90, 90, 90));
    for (const HurtBox& h : f.hurtBoxes)
        box(t, cell, h, sf::Color(60, 200, 90));
    for (const HitBox& h : f.hitBoxes)
        box(t, cell, h, sf::Color(230, 50, 50));
    for (int b = 0; b < Skeleton::BoneCount; ++b) {
        const Bone& bone = f.skeleton.getBone(b);
        // Side 0 (odd joint indices from the shoulders on) light, side 1 dark, spine white.
        const bool side1 = bone.tip >= 3 && bone.tip % 2 == 0;
        const sf::Color c = bone.tip < 3 ? sf::Color::White
                            : side1      ? sf::Color(120, 160, 255)
                                         : sf::Color(255, 200, 120);
        line(t, cell.toPixel(f.skeleton.joints[bone.base]), cell.toPixel(f.skeleton.joints[bone.tip]), c);
    }
    sf::CircleShape head(5 * Scale);
    head.setOrigin(5 * Scale, 5 * Scale);
    head.setPosition(cell.toPixel(f.skeleton.joints[Joint::Head]));
    head.setFillColor(sf::Color::Transparent);
    head.setOutlineColor(sf::Color::White);
    head.setOutlineThickness(1);
    t.draw(head);
    if (f.impulse.x != 0 || f.impulse.y != 0)
        line(t, cell.toPixel({0, 40}), cell.toPixel(Vector2{0, 40} + f.impulse * 4), sf::Color::Yellow);
    if (f.cancel) {
        sf::RectangleShape bar({CellW - 10.0f, 4});
        bar.setPosition(cell.left + 5, cell.top + CellH - 6);
        bar.setFillColor(sf::Color(80, 120, 255));
        t.draw(bar);
    }
}

void text(sf::RenderTarget& t, const sf::Font* font, const std::string& s, float x, float y, unsigned size) {
    if (!font) return;
    sf::Text label(s, *font, size);
    label.setPosition(x, y);
    label.setFillColor(sf::Color(230, 230, 230));
    t.draw(label);
}

std::string describe(const Animation& a) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s\nstartup %d dmg %d\nhit %+d block %+d\n%d frames",
                  a.name.c_str(), a.getStartup(), a.getDamage(), a.getOnHit(), a.getOnBlock(),
                  a.getFrameCount());
    return MoveCategory::String[std::clamp(a.category, 0, int(MoveCategory::Total))] + std::string(" ") +
           buffer;
}

// The pose dressed in the skin and a plain outfit, under the cell's bones and boxes. The body
// drawing maps the global camera onto the whole target, so the camera spans the sheet at the
// cells' scale and the skeleton is moved into the cell.
void drawBody(sf::RenderTarget& t, const Cell& cell, const Skeleton& pose) {
    static const std::vector<Clothing> outfit = [] {
        std::vector<Clothing> clothes;
        for (const char* name : {"skin", "trousers", "tanktop"}) {
            if (Clothing* item = g::save.getClothing(name)) clothes.push_back(*item);
        }
        if (clothes.size() > 2) {
            clothes[1].color = sf::Color(90, 90, 110);
            clothes[2].color = sf::Color(200, 200, 200);
        }
        return clothes;
    }();
    if (outfit.empty()) return;
    g::video.camera = Camera{0, 0, float(t.getSize().x) / Scale, float(t.getSize().y) / Scale};
    Skeleton moved = pose;
    const sf::Vector2f origin = cell.toPixel({0, 0});
    for (Vector2& joint : moved.joints)
        joint += Vector2{origin.x / Scale, -origin.y / Scale};
    moved.draw(t, g::video.camera, outfit, 0);
}

bool writeMoveSheets(const std::vector<Animation>& moves, const std::filesystem::path& out,
                     const sf::Font* font) {
    std::size_t widest = 1;
    for (const Animation& a : moves)
        widest = std::max<std::size_t>(widest, a.keyFrames.size());
    for (std::size_t first = 0; first < moves.size(); first += RowsPerSheet) {
        const std::size_t rows = std::min<std::size_t>(RowsPerSheet, moves.size() - first);
        sf::RenderTexture sheet;
        if (!sheet.create(LabelW + CellW * unsigned(widest), CellH * unsigned(rows))) return false;
        sheet.clear(sf::Color(30, 30, 36));
        for (std::size_t r = 0; r < rows; ++r) {
            const Animation& a = moves[first + r];
            const float top = float(r * CellH);
            text(sheet, font, describe(a), 4, top + 4, 13);
            for (std::size_t k = 0; k < a.keyFrames.size(); ++k) {
                const Cell cell{LabelW + float(k * CellW), top};
                const Frame& f = a.keyFrames[k];
                drawBody(sheet, cell, f.skeleton);
                drawKeyFrame(sheet, cell, f);
                text(sheet, font, std::to_string(f.duration) + "f " + f.sound, cell.left + 4, top + 2, 11);
            }
            line(sheet, {0, top + CellH - 1}, {float(sheet.getSize().x), top + CellH - 1},
                 sf::Color(70, 70, 80));
        }
        sheet.display();
        const auto path = out / ("moves-" + std::to_string(first / RowsPerSheet) + ".png");
        if (!sheet.getTexture().copyToImage().saveToFile(path.string())) return false;
    }
    return true;
}

// Dresses a fighter the way the match does: the store's skin, then each garment tinted.
std::vector<Clothing> dress(const PlayerConfig& config) {
    std::vector<Clothing> clothes;
    if (Clothing* skin = g::save.getClothing("skin")) clothes.push_back(*skin);
    for (const PlayerConfig::Cloth& cloth : config.clothes) {
        if (Clothing* item = g::save.getClothing(cloth.name)) {
            Clothing tinted = *item;
            tinted.color =
                sf::Color(sf::Uint8(cloth.r & 255), sf::Uint8(cloth.g & 255), sf::Uint8(cloth.b & 255));
            clothes.push_back(tinted);
        }
    }
    return clothes;
}

bool writeFighterSheet(const std::filesystem::path& fightersDir, const std::vector<Animation>& moves,
                       const std::filesystem::path& out, const sf::Font* font) {
    std::vector<PlayerConfig> configs;
    for (int i = 0; std::filesystem::exists(fightersDir / ("player" + std::to_string(i) + ".json")); ++i) {
        PlayerConfig c;
        c.loadFromFile((fightersDir / ("player" + std::to_string(i) + ".json")).string());
        configs.push_back(c);
    }
    if (configs.empty()) return true;
    // The body drawing maps the global camera's world rectangle onto the whole target, so the
    // camera spans the sheet and each fighter is moved to its own cell.
    const unsigned side = 280;
    const float pixelsPerUnit = 2.6f;
    const unsigned columns = unsigned(configs.size()) * 2;
    sf::RenderTexture sheet;
    if (!sheet.create(side * columns, side + CellH)) return false;
    sheet.clear(sf::Color(40, 44, 56));
    g::video.camera =
        Camera{0, 100, float(sheet.getSize().x) / pixelsPerUnit, float(sheet.getSize().y) / pixelsPerUnit};
    for (std::size_t i = 0; i < configs.size(); ++i) {
        for (int pose = 0; pose < 2; ++pose) {
            // The stance, then the first special's active keyframe.
            const int slot = pose == 0 ? int(Move::Stand) : int(Move::Custom00) + 12;
            const std::string wanted = configs[i].moves[slot];
            const auto shown = std::find_if(moves.begin(), moves.end(),
                                            [&](const Animation& a) { return a.name == wanted; });
            if (shown == moves.end()) continue;
            const Frame f = shown->getFrame(std::max(0, shown->getStartup()));
            const unsigned column = unsigned(i) * 2 + unsigned(pose);
            Skeleton dressed = f.skeleton;
            for (Vector2& joint : dressed.joints)
                joint.x += (float(column * side) + side * 0.4f) / pixelsPerUnit;
            dressed.draw(sheet, g::video.camera, dress(configs[i]), 0);
            drawKeyFrame(sheet, Cell{float(column * side) + 60, float(side)}, f);
            text(sheet, font, "player" + std::to_string(i) + " " + wanted, float(column * side) + 4, 4, 13);
        }
    }
    sheet.display();
    return sheet.getTexture().copyToImage().saveToFile((out / "fighters.png").string());
}

} // namespace

int main(int argc, char** argv) {
    const Services services;
    if (argc < 3) {
        std::fprintf(stderr, "usage: contact_sheet <moves-dir> <out-dir> [<fighters-dir>]\n");
        return 2;
    }
    const std::filesystem::path movesDir = argv[1];
    const std::filesystem::path out = argv[2];
    std::error_code error;
    std::filesystem::create_directories(out, error);

    std::vector<Animation> moves;
    for (const auto& entry : std::filesystem::directory_iterator(movesDir, error)) {
        Animation a;
        if (a.loadFromFile(entry.path())) moves.push_back(a);
    }
    // Stance moves first, then attacks by category, so related moves sit together.
    std::sort(moves.begin(), moves.end(), [](const Animation& a, const Animation& b) {
        return a.category != b.category ? a.category < b.category : a.name < b.name;
    });

    // The frame data in a table too, to read next to the sheets.
    if (std::FILE* table = std::fopen((out / "frame-data.txt").c_str(), "w")) {
        std::fprintf(table, "%-16s %-16s %7s %6s %6s %8s %6s\n", "move", "category", "startup", "damage",
                     "onHit", "onBlock", "frames");
        for (const Animation& a : moves)
            std::fprintf(table, "%-16s %-16s %7d %6d %+6d %+8d %6d\n", a.name.c_str(),
                         MoveCategory::String[std::clamp(a.category, 0, int(MoveCategory::Total))],
                         a.getStartup(), a.getDamage(), a.getOnHit(), a.getOnBlock(), a.getFrameCount());
        std::fclose(table);
    }

    sf::Font font;
    const bool hasFont = font.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!writeMoveSheets(moves, out, hasFont ? &font : nullptr)) {
        std::fprintf(stderr, "contact_sheet: cannot render the move sheets\n");
        return 1;
    }
    if (argc > 3 && !writeFighterSheet(argv[3], moves, out, hasFont ? &font : nullptr)) {
        std::fprintf(stderr, "contact_sheet: cannot render the fighter sheet\n");
        return 1;
    }
    return 0;
}
