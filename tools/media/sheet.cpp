// Contact sheet of the clothing and the stage, for looking at the generated art: the default pose
// dressed in the skin alone, in each garment, and in a few tinted outfits, facing both ways. The
// textures are laid on the body the way the game's body drawing lays them (limb quads past the
// joints, scaled against the skin's texture, torso as a 3 x 3 mesh, head standing on its joint).
#include "painter.h"

#include <SFML/Graphics.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace media {
namespace {

// A point or offset in pose units, with y pointing up; Figure::screen flips y for drawing. rotated
// turns counter-clockwise by a radians about c, and moved steps d along direction a.
struct V {
    double x, y;
    V operator+(V o) const { return {x + o.x, y + o.y}; }
    V operator-(V o) const { return {x - o.x, y - o.y}; }
    V operator*(double s) const { return {x * s, y * s}; }
    double angle() const { return std::atan2(y, x); }
    double length() const { return std::hypot(x, y); }
    V moved(double a, double d) const { return {x + std::cos(a) * d, y + std::sin(a) * d}; }
    V rotated(double a, V c) const {
        const V d = *this - c;
        return c + V{d.x * std::cos(a) - d.y * std::sin(a), d.y * std::cos(a) + d.x * std::sin(a)};
    }
};

// One texture per body part, indexed by the part enum, and null where the item has none. color
// tints every vertex the item draws.
struct Item {
    std::array<const sf::Texture*, 12> tex{};
    sf::Color color = sf::Color::White;
};

// The order must match PartFile, which Wardrobe::item indexes with the same numbers.
enum {
    TorsoFront,
    TorsoBack,
    NeckT,
    UpperArmT,
    ForeArmT,
    PelvisT,
    ThighT,
    CalfT,
    HandFront,
    HandBack,
    FootT,
    HeadT
};
const char* const PartFile[12] = {"torsoFront", "torsoBack", "neck",      "upperArm", "foreArm", "pelvis",
                                  "thigh",      "calf",      "handFront", "handBack", "foot",    "head"};

// Draws a 19-joint pose as textured quads. By their use, the joints are 0 head, 1 neck, 2 pelvis,
// 3/4 shoulders, 5/6 elbows, 7/8 wrists, 9/10 hips, 11/12 knees, 13/14 ankles, 15/16 toes and
// 17/18 hand tips.
class Figure {
public:
    Figure(sf::RenderTarget& target, V origin, double scale) : t(target), origin(origin), k(scale) {}

    // clothes is kept as a pointer for the helpers, so it only needs to live for this call. The
    // sections run leg 1, arm 0, torso, neck and head, leg 0, arm 1. Leg 1 and arm 0 therefore lie
    // under the torso, and the others lie over it. Within a part, items draw in list order, skin
    // first.
    void draw(std::array<V, 19> j, const std::vector<Item>& clothes, double look) {
        J = j;
        items = &clothes;
        const bool top = flipped(3, 4), bottom = flipped(9, 10);
        const int order[6] = {0, 2, 4, 5, 1, 3};
        for (int section : order) {
            if (section == 0 || section == 1) leg(section == 0 ? 1 : 0, bottom);
            if (section == 2 || section == 3) arm(section == 2 ? 0 : 1, top);
            if (section == 4) torso(top, bottom);
            if (section == 5) {
                // The neck's width is a third of the two shoulders' distances from joint 1. In the
                // default pose that is (10 + 10) / 3, about 6.7.
                bone(NeckT, J[1], J[0], ((J[3] - J[1]).length() + (J[4] - J[1]).length()) / 3, false);
                const double L = (J[1] - J[2]).length();
                // A look within [-π/2, π/2) counts as facing front. For both look 0 and look π,
                // the head runs straight up from joint 0 for a quarter of the neck-to-pelvis
                // length: 7.5 of 30 in the default pose. Facing back mirrors its texture.
                const bool front = look >= -Pi / 2 && look < Pi / 2;
                bone(HeadT, J[0], J[0].moved(front ? look + Pi / 2 : look - Pi / 2, L / 4), L / 2, !front);
            }
        }
    }

private:
    sf::RenderTarget& t;
    V origin;
    double k;
    std::array<V, 19> J;
    const std::vector<Item>* items = nullptr;

    // Maps pose units to pixels at k pixels per unit, with the pose's zero at origin and y turned
    // downward.
    sf::Vector2f screen(V p) const { return {float(origin.x + p.x * k), float(origin.y - p.y * k)}; }

    // Turns the pose about joint 2 until the spine from joint 2 to joint 1 points straight up,
    // then reports whether joint a ends left of joint b. The default pose gives false for
    // shoulders 3 and 4; the mirrored pose gives true.
    bool flipped(int a, int b) const {
        const double r = Pi / 2 - (J[1] - J[2]).angle();
        return J[a].rotated(r, J[2]).x < J[b].rotated(r, J[2]).x;
    }

    // The corners sit h away from A and B at 45 degrees to the bone, so the quad overhangs each
    // joint by h / √2 and is w / √2 wide. Item 0 decides whether the part is drawn and serves as
    // the size reference. Each item's quad is turned level, scaled about its centre by its texture
    // size over item 0's, then turned back. A texture twice as wide as the skin's thus gives a
    // quad twice as long. flip swaps the texture's top and bottom rows.
    void bone(int part, V A, V B, double width, bool flip) {
        const Item& base = (*items)[0];
        if (!base.tex[part]) return;
        const V C = (A + B) * 0.5;
        const double th = (B - A).angle(), h = width / 2;
        const V P[4] = {A.moved(th + 3 * Pi / 4, h), B.moved(th + Pi / 4, h), B.moved(th - Pi / 4, h),
                        A.moved(th - 3 * Pi / 4, h)};
        for (const Item& it : *items) {
            const sf::Texture* T = it.tex[part];
            if (!T) continue;
            const double sx = double(T->getSize().x) / base.tex[part]->getSize().x;
            const double sy = double(T->getSize().y) / base.tex[part]->getSize().y;
            const float w = float(T->getSize().x), hh = float(T->getSize().y);
            sf::Vector2f uv[4] = {{0, 0}, {w, 0}, {w, hh}, {0, hh}};
            if (flip) {
                std::swap(uv[0], uv[3]);
                std::swap(uv[1], uv[2]);
            }
            sf::VertexArray q(sf::Quads, 4);
            for (int i = 0; i < 4; ++i) {
                V p = P[i].rotated(-th, C);
                p = C + V{(p.x - C.x) * sx, (p.y - C.y) * sy};
                q[std::size_t(i)] = sf::Vertex(screen(p.rotated(th, C)), it.color, uv[i]);
            }
            t.draw(q, sf::RenderStates(T));
        }
    }

    // s values 0 and 1 pick the two sides. The limb width is a fifth of the spine, 6 in the
    // default pose. The chain starts w / 2 from the shoulder toward the same-side hip, then copies
    // each joint-to-joint offset, so segment lengths and directions follow the pose. The hand's
    // texture and flip depend on which side of the wrist its tip lies, with sides reversed between
    // the two arms.
    void arm(int s, bool flip) {
        const int sh = 3 + s, el = 5 + s, wr = 7 + s, ha = 17 + s, hip = 9 + s;
        const double w = (J[1] - J[2]).length() / 5;
        const V S0 = J[sh].moved((J[hip] - J[sh]).angle(), w / 2);
        const V S1 = S0 + (J[el] - J[sh]), S2 = S1 + (J[wr] - J[el]);
        bone(UpperArmT, S0, S1, w, flip);
        bone(ForeArmT, S1, S2, w, flip);
        const bool backView = s == 0 ? J[ha].x < J[wr].x : J[ha].x > J[wr].x;
        bone(backView ? HandBack : HandFront, S2, S2 + (J[ha] - J[wr]), w, J[ha].x < J[wr].x);
    }

    // The width is the pelvis-to-hip distance, 15 in the default pose, and the thigh starts midway
    // between those two joints. The calf is drawn before the thigh, so the thigh covers the knee.
    // The foot is flipped when, with the shin turned upright about the ankle, the toe lies left of
    // the ankle.
    void leg(int s, bool flip) {
        const int hip = 9 + s, knee = 11 + s, ankle = 13 + s, toe = 15 + s;
        const double W = (J[hip] - J[2]).length();
        const V T0 = (J[2] + J[hip]) * 0.5, T1 = T0 + (J[knee] - J[hip]), T2 = T1 + (J[ankle] - J[knee]);
        bone(CalfT, T1, T2, W, flip);
        bone(ThighT, T0, T1, W, flip);
        const V rt = J[toe].rotated(Pi / 2 - (J[knee] - J[ankle]).angle(), J[ankle]);
        bone(FootT, T2, T2 + (J[toe] - J[ankle]), W, rt.x < J[ankle].x);
    }

    // Builds a 3 x 3 grid: shoulders on the top row, hips on the bottom row, neck and pelvis in
    // the middle column, and midpoints in the middle row. The flip flags swap left and right. Each
    // of the four cells takes one quarter of the texture, and items are scaled against item 0 as
    // in bone.
    void torso(bool top, bool bottom) {
        const int part = top ? TorsoBack : TorsoFront;
        const Item& base = (*items)[0];
        if (!base.tex[part]) return;
        V G[3][3];
        G[0][0] = top ? J[3] : J[4];
        G[0][2] = top ? J[4] : J[3];
        G[2][0] = bottom ? J[9] : J[10];
        G[2][2] = bottom ? J[10] : J[9];
        G[0][1] = J[1];
        G[2][1] = J[2];
        for (int c = 0; c < 3; ++c)
            G[1][c] = (G[0][c] + G[2][c]) * 0.5;
        const V C = G[1][1];
        const double rho = Pi / 2 - (J[1] - J[2]).angle();
        const int quads[4][4][2] = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}},
                                    {{0, 1}, {0, 2}, {1, 2}, {1, 1}},
                                    {{1, 0}, {1, 1}, {2, 1}, {2, 0}},
                                    {{1, 1}, {1, 2}, {2, 2}, {2, 1}}};
        for (const Item& it : *items) {
            const sf::Texture* T = it.tex[part];
            if (!T) continue;
            const double sx = double(T->getSize().x) / base.tex[part]->getSize().x;
            const double sy = double(T->getSize().y) / base.tex[part]->getSize().y;
            sf::VertexArray q(sf::Quads, 16);
            for (int n = 0; n < 16; ++n) {
                const int r = quads[n / 4][n % 4][0], c = quads[n / 4][n % 4][1];
                V p = G[r][c].rotated(rho, C);
                p = C + V{(p.x - C.x) * sx, (p.y - C.y) * sy};
                q[std::size_t(n)] =
                    sf::Vertex(screen(p.rotated(-rho, C)), it.color,
                               {float(c * T->getSize().x / 2.0), float(r * T->getSize().y / 2.0)});
            }
            t.draw(q, sf::RenderStates(T));
        }
    }
};

// A standing pose in pose units, with the feet at y 0 and the head at 70. Mirroring negates x,
// which swaps which joint of each pair lies on the left and makes flipped return true.
std::array<V, 19> defaultPose(bool mirror) {
    std::array<V, 19> j = {V{0, 70}, {0, 60},  {0, 30},  {10, 60},  {-10, 60}, {20, 55},  {-20, 55},
                           {8, 45},  {-8, 45}, {15, 30}, {-15, 30}, {17, 15},  {-17, 15}, {15, 0},
                           {-15, 0}, {20, 0},  {-20, 0}, {13, 45},  {-13, 45}};
    if (mirror)
        for (V& p : j)
            p.x = -p.x;
    return j;
}

// Textures of a data set, loaded once each; null for a part an item does not have.
class Wardrobe {
public:
    explicit Wardrobe(std::filesystem::path data) : data(std::move(data)) {}

    // Textures are cached by path string. A missing or unreadable file leaves an empty slot and
    // returns null, and the load is tried again on the next call. Loaded textures keep a fixed
    // address while the Wardrobe lives.
    const sf::Texture* texture(const std::filesystem::path& file) {
        auto& slot = store[file.string()];
        if (!slot) {
            slot = std::make_unique<sf::Texture>();
            if (!std::filesystem::exists(file) || !slot->loadFromFile(file.string())) slot.reset();
        }
        return slot.get();
    }

    // Looks up all twelve parts under clothing/name, one file per PartFile entry.
    Item item(const std::string& name, sf::Color color) {
        Item it;
        it.color = color;
        for (int p = 0; p < 12; ++p)
            it.tex[std::size_t(p)] = texture(data / "clothing" / name / (std::string(PartFile[p]) + ".png"));
        return it;
    }

    // The skin alone, the skin with each garment, then a few tinted outfits.
    std::vector<std::vector<Item>> looks() {
        std::vector<std::string> names;
        // Takes every entry in clothing except skin, sorted so the sheet's order does not depend
        // on the directory iteration order.
        for (const auto& e : std::filesystem::directory_iterator(data / "clothing"))
            if (e.path().filename() != "skin") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        // Skin is always item 0, because bone and torso size every texture against it and skip any
        // part it lacks. Garments are tinted light grey.
        std::vector<std::vector<Item>> all = {{item("skin", sf::Color::White)}};
        for (const std::string& n : names)
            all.push_back({item("skin", sf::Color::White), item(n, sf::Color(235, 235, 235))});
        // Four outfits, appended last. makeSheet picks two of them by counting back from the end,
        // so they must stay last.
        const std::vector<std::vector<std::pair<std::string, sf::Color>>> outfits = {
            {{"trousers", {40, 60, 160}},
             {"jacket", {240, 240, 240}},
             {"belt", {30, 30, 30}},
             {"headband", {200, 30, 30}}},
            {{"shorts", {200, 40, 40}},
             {"gloves", {220, 50, 50}},
             {"boots", {60, 40, 30}},
             {"hair", {240, 200, 60}}},
            {{"trousers", {30, 30, 40}},
             {"shirt", {90, 30, 140}},
             {"mask", {30, 30, 40}},
             {"boots", {30, 30, 30}}},
            {{"trousers", {60, 120, 60}},
             {"tanktop", {230, 200, 60}},
             {"helmet", {90, 90, 100}},
             {"gloves", {60, 60, 60}}},
        };
        for (const auto& outfit : outfits) {
            std::vector<Item> look = {item("skin", sf::Color::White)};
            for (const auto& [n, c] : outfit)
                look.push_back(item(n, c));
            all.push_back(look);
        }
        return all;
    }

private:
    std::filesystem::path data;
    std::map<std::string, std::unique_ptr<sf::Texture>> store;
};

// The stage scaled to the sheet's width with its ground line marked and two fighters standing on it.
void drawStageStrip(sf::RenderTarget& rt, const sf::Texture& stage, float top, float width,
                    const std::vector<Item>& left, const std::vector<Item>& right) {
    // The stage is scaled to the given width on both axes. The ground line is drawn 0.875 of width
    // / 3 below top: 420 px down on a 1440-pixel sheet. The fighters stand 60 px either side of
    // centre at width / 768 pixels per unit, which is 1.875 there. The left one uses the default
    // pose with look 0, and the right one the mirrored pose with look π.
    sf::Sprite s(stage);
    s.setScale(width / float(stage.getSize().x), width / float(stage.getSize().x));
    s.setPosition(0, top);
    rt.draw(s);
    const float ground = top + width / 3.f * 0.875f;
    sf::RectangleShape line({width, 1});
    line.setPosition(0, ground);
    line.setFillColor(sf::Color(255, 0, 0, 120));
    rt.draw(line);
    Figure(rt, {width / 2.0 - 60, ground}, width / 768.0).draw(defaultPose(false), left, 0);
    Figure(rt, {width / 2.0 + 60, ground}, width / 768.0).draw(defaultPose(true), right, Pi);
}

} // namespace

void makeSheet(const std::filesystem::path& data, const std::filesystem::path& png) {
    Wardrobe wardrobe(data);
    const std::vector<std::vector<Item>> looks = wardrobe.looks();
    // One cell per figure and two figures per look, with the row count rounded up: 19 looks give
    // 38 figures and 7 rows. The extra 500 px holds the stage strip.
    const unsigned cell = 240, cols = 6, rows = unsigned((looks.size() * 2 + cols - 1) / cols);
    sf::RenderTexture rt;
    if (!rt.create(cell * cols, cell * rows + 500))
        throw std::runtime_error("cannot create a render texture");
    rt.clear(sf::Color(70, 74, 80));
    // Each look twice: facing right, then mirrored and facing left.
    for (std::size_t i = 0; i < looks.size() * 2; ++i) {
        const bool mirror = i % 2 == 1;
        // Because cols is even, each look's two figures share a row. The feet stand 16 px above
        // the cell's bottom, and at 2.6 px per unit the head joint sits 182 px above them.
        const double x = double((i % cols) * cell + cell / 2), y = double((i / cols) * cell + cell - 16);
        Figure(rt, {x, y}, 2.6).draw(defaultPose(mirror), looks[i / 2], mirror ? Pi : 0.0);
    }
    // The strip is skipped when arena.png is absent; otherwise it starts 10 px below the grid. The
    // left fighter wears the second outfit and the right fighter the first.
    if (const sf::Texture* stage = wardrobe.texture(data / "stages" / "arena.png"))
        drawStageStrip(rt, *stage, float(cell * rows) + 10, float(cell * cols), looks[looks.size() - 3],
                       looks[looks.size() - 4]);
    // display completes the drawing on the render texture before its pixels are copied.
    rt.display();
    saveImage(rt.getTexture().copyToImage(), png);
}

} // namespace media
