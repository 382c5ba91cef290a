/*
 * Draws the training overlays for both fighters: hit, hurt and push boxes, the last move's frame
 * data, combo counters, input logs and the frame meter. Each add method queues shapes and text on
 * the shared canvas. draw() turns on only the parts the settings ask for, then renders the canvas
 * in one pass. The meter's cells are the exception: addMeter writes them into a small texture and
 * a fixed set of quads, and drawMeterCells draws those after the canvas, unblended. The meter is
 * drawn only when addMeter reached the end of its texture work on the same frame.
 */
#include "fight/training_overlay.h"

#include "fight/frame_meter.h"
#include "fight/player_sim.h"
#include "fight/game_state.h"
#include "fight/overlay_feed.h"
#include "fight/training_session.h"
#include "services/save.h"

#include <SFML/Graphics/RenderTarget.hpp>

#include <array>
#include <cmath>
#include <numbers>

// The hit fill is translucent so the body stays visible under an attack box; the lines are opaque.
const sf::Color TrainingOverlay::HitLine(255, 40, 40);
const sf::Color TrainingOverlay::HitFill(255, 40, 40, 90);
const sf::Color TrainingOverlay::HurtLine(40, 220, 80);
const sf::Color TrainingOverlay::PushLine(255, 220, 0);
const sf::Color TrainingOverlay::InvulnerableLine(255, 255, 255);

namespace {
// Fonts are looked up by these names in the save service; each method that needs one draws nothing
// when it is missing.
const char* const TextFont = "Anton-Regular";
const char* const KeysFont = "fight";
const sf::Color MeterGap(12, 12, 12);
const sf::Color MeterEmpty(40, 40, 40);
// The top pixels of each meter row, kept for the invulnerability mark; the cell colour fills the
// remaining MeterCellHeight - 3 = 11 pixels.
constexpr float InvulnerableStrip = 3;
const sf::Color Dim(200, 200, 200);
constexpr float Margin = 32;
constexpr float MoveDataTop = 100;
constexpr float ComboTop = 150;
constexpr float InputsTop = 226;
constexpr float InputRow = 18;
constexpr float InputsWidth = 110;
constexpr float MeterLeft = 120;
constexpr float MeterRow = 18;
constexpr float MeterCellHeight = 14;
constexpr int CircleSegments = 20;

// Frames from the first active frame to the end of the last active keyframe, and after it.
struct ActiveSpan {
    int active = 0;
    int recovery = 0;
};
// Walks the keyframes, summing durations into t. It marks the time of the first keyframe with hit
// boxes and the end of the last one. For example, durations 4 (none), 2 (hit), 1 (none), 3 (hit)
// and 5 (none) give start 4, end 10 and t 15, so active is 6 and recovery is 5. The hitless frame
// between the two hits counts as active, and a move without hit boxes gives zeros.
ActiveSpan activeSpan(const Animation& move) {
    int start = -1, end = 0, t = 0;
    for (const Frame& key : move.keyFrames) {
        if (!key.hitBoxes.empty()) {
            if (start < 0) start = t;
            end = t + key.duration;
        }
        t += key.duration;
    }
    if (start < 0) return {};
    return {end - start, t - end};
}

std::string signedText(int frames) {
    return FrameMeter::advantageText(frames);
}

Rectangle toScreen(const Camera& camera, Vector2 window, Rectangle world) {
    return camera.getScreen(world, window);
}
} // namespace

// Any kind not listed, Free among them, is grey.
sf::Color TrainingOverlay::frameKindColour(int kind) {
    switch (kind) {
    case FrameKind::Startup:
        return {40, 200, 120};
    case FrameKind::Active:
        return {230, 50, 70};
    case FrameKind::Recovery:
        return {50, 120, 230};
    case FrameKind::HitStun:
        return {240, 220, 50};
    case FrameKind::BlockStun:
        return {240, 140, 30};
    default:
        return {70, 70, 70};
    }
}

std::string TrainingOverlay::frameDataText(const Animation& move) {
    const int startup = move.getStartup();
    // A negative startup is taken to mean the move never shows a hit box, so only its length is
    // given.
    if (startup < 0) return "no hit box  " + std::to_string(move.getFrameCount()) + " frames";
    const ActiveSpan span = activeSpan(move);
    return "startup " + std::to_string(startup) + "  active " + std::to_string(span.active) + "  recovery " +
           std::to_string(span.recovery) + "  damage " + std::to_string(move.getDamage()) + "  on hit " +
           signedText(move.getOnHit()) + "  on block " + signedText(move.getOnBlock());
}

void TrainingOverlay::addBoxes(const Player& fighter, const Camera& camera, Vector2 window) {
    const Player::State& s = fighter.state;
    // The keyframe may be null when the shown frame has none. The fighter is then treated as
    // invulnerable and only its bounding box is outlined.
    const Frame* key = PlayerSim::keyFrameAt(fighter.getAnimation(s.moveIndex), PlayerSim::shownFrame(s));
    const bool invulnerable = key == nullptr || key->hurtBoxes.empty();
    if (key != nullptr) {
        // Hurt boxes cover most of a body: a fill there would cost more than every other overlay.
        for (const HurtBox& box : key->hurtBoxes)
            canvas.frame(toScreen(camera, window, PlayerSim::toWorld(s, box)), 2, HurtLine);
        for (const HitBox& box : key->hitBoxes) {
            const Rectangle area = toScreen(camera, window, PlayerSim::toWorld(s, box));
            canvas.fill(area, HitFill);
            canvas.frame(area, 2, HitLine);
        }
    }
    // Nothing can hit the fighter on this frame: its whole body is outlined in white.
    if (invulnerable) {
        const Rectangle body =
            toScreen(camera, window, PlayerSim::boundingBox(fighter, PlayerSim::shownFrame(s)));
        canvas.frame(body, 2, InvulnerableLine);
    }
    // The push box: fighters whose circles overlap are pushed apart.
    const Vector2 centre = camera.getScreen(s.position, window);
    // Half the push distance in world units, times pixels per world unit (window width over camera
    // width). For example, 40 units in a 640-wide camera on a 1280-pixel window gives 20 * 2 = 40
    // pixels.
    const float radius = PlayerSim::PushDistance / 2 * window.x / camera.w;
    Vector2 previous = centre + Vector2(radius, 0);
    // Segment i ends at angle 2πi/20, so the last segment lands back on the starting point and
    // closes the circle.
    for (int i = 1; i <= CircleSegments; i++) {
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / CircleSegments;
        const Vector2 next = centre + Vector2(radius * std::cos(angle), radius * std::sin(angle));
        canvas.line(previous, next, 2, PushLine);
        previous = next;
    }
}

void TrainingOverlay::addMoveData(const Game& game, const OverlayFeed& feed, Vector2 window) {
    const sf::Font* font = g::save.getFont(TextFont);
    if (font == nullptr) return;
    for (int f = 0; f < 2; f++) {
        const int move = feed.lastMove(f);
        // A negative move index means the feed has no last move for this fighter.
        const Animation* animation = move < 0 ? nullptr : game.players[f].getAnimation(move);
        if (animation == nullptr) continue;
        const std::string data = frameDataText(*animation);
        const float nameWidth = OverlayCanvas::textWidth(*font, 22, animation->name);
        const float dataWidth = OverlayCanvas::textWidth(*font, 16, data);
        const float width = std::max(nameWidth, dataWidth);
        // Fighter 0's block starts at the left margin. Fighter 1's ends at the right margin, and
        // each of its two lines is right-aligned inside the wider of the two.
        const float x = f == 0 ? Margin : window.x - Margin - width;
        canvas.shadowedText(*font, 22, animation->name, {f == 0 ? x : x + width - nameWidth, MoveDataTop},
                            sf::Color::White);
        canvas.shadowedText(*font, 16, data, {f == 0 ? x : x + width - dataWidth, MoveDataTop + 26}, Dim);
    }
}

void TrainingOverlay::addCombos(const OverlayFeed& feed, Vector2 window) {
    const sf::Font* font = g::save.getFont(TextFont);
    if (font == nullptr) return;
    for (int f = 0; f < 2; f++) {
        const ComboCounter& combo = feed.combo(f);
        if (combo.hits == 0) continue;
        const std::string lines[3] = {std::to_string(combo.hits) + (combo.hits == 1 ? " hit" : " hits"),
                                      std::to_string(combo.damage) + " damage",
                                      "last hit " + std::to_string(combo.lastHit)};
        const unsigned sizes[3] = {28, 18, 18};
        const float tops[3] = {ComboTop, ComboTop + 34, ComboTop + 54};
        for (int i = 0; i < 3; i++) {
            const float width = OverlayCanvas::textWidth(*font, sizes[i], lines[i]);
            // The counters sit just inside each fighter's input column: fighter 0 starts at 32 +
            // 110 + 16 = 158, and fighter 1 mirrors that from the right edge.
            const float x = f == 0 ? Margin + InputsWidth + 16 : window.x - Margin - InputsWidth - 16 - width;
            canvas.shadowedText(*font, sizes[i], lines[i], {x, tops[i]},
                        i == 0 ? sf::Color::Yellow : sf::Color::White);
        }
    }
}

void TrainingOverlay::addInputs(const OverlayFeed& feed, Vector2 window) {
    const sf::Font* text = g::save.getFont(TextFont);
    const sf::Font* keys = g::save.getFont(KeysFont);
    if (text == nullptr || keys == nullptr) return;
    for (int f = 0; f < 2; f++) {
        const InputLog& log = feed.inputs(f);
        const float left = f == 0 ? Margin - 8 : window.x - Margin + 8 - InputsWidth;
        for (int i = 0; i < log.size(); i++) {
            // newest(0) is the latest entry, so the newest input is at the top and older ones run
            // downward.
            const InputLog::Entry& entry = log.newest(i);
            const float y = InputsTop + InputRow * static_cast<float>(i);
            const std::string frames = std::to_string(entry.frames);
            const float width = OverlayCanvas::textWidth(*text, 15, frames);
            // Frame counts are right-aligned to end 40 pixels into the column; the keys start 10
            // pixels after that.
            canvas.shadowedText(*text, 15, frames, {left + 40 - width, y}, Dim);
            canvas.shadowedText(*keys, 16, InputLog::keys(entry), {left + 50, y - 1}, sf::Color::White);
        }
    }
}

void TrainingOverlay::addMeter(const OverlayFeed& feed, Vector2 window) {
    const FrameMeter& meter = feed.meter();
    // Whole pixels per cell, at least 2. For example, 1040 pixels across 80 cells gives 13.
    const float pitch = std::max(2.f, std::floor((window.x - 2 * MeterLeft) / FrameMeter::Cells));
    const float bottom = window.y - meterBottom;
    // Fighter 1's row ends exactly meterBottom above the window's bottom, and fighter 0's row is
    // MeterRow above it.
    const float rows[2] = {bottom - MeterRow - MeterCellHeight, bottom - MeterCellHeight};
    const float width = pitch * FrameMeter::Cells;

    const int texels = static_cast<int>(width);
    const int cellTexels = static_cast<int>(pitch);
    // The texture is texels wide, with 4 RGBA rows: fighter f's strip in row 2f and its cells in
    // row 2f + 1.
    meterPixels.resize(static_cast<size_t>(texels) * 4 * 4);
    for (int f = 0; f < 2; f++) {
        uint8_t* strip = &meterPixels[static_cast<size_t>(2 * f * texels) * 4];
        uint8_t* cells = strip + static_cast<size_t>(texels) * 4;
        for (int x = 0; x < texels; x++) {
            const int i = x / cellTexels;
            sf::Color cell = MeterEmpty, top = MeterEmpty;
            // Texture width equals the meter's pixel width, so the last texel of each cell becomes
            // a 1-pixel gap on screen. Cells past the meter's length stay empty.
            if (x % cellTexels == cellTexels - 1) {
                cell = top = MeterGap;
            } else if (i < meter.length()) {
                const FrameCell c = meter.cell(f, i);
                cell = frameKindColour(c.kind);
                // Unless the fighter is invulnerable, the strip takes the cell's colour and blends
                // into the cell.
                top = c.invulnerable ? InvulnerableLine : cell;
            }
            const uint8_t topBytes[4] = {top.r, top.g, top.b, 255};
            const uint8_t cellBytes[4] = {cell.r, cell.g, cell.b, 255};
            std::copy(topBytes, topBytes + 4, strip + 4 * x);
            std::copy(cellBytes, cellBytes + 4, cells + 4 * x);
        }
    }
    const sf::Vector2u size(static_cast<unsigned>(texels), 4);
    // The texture is only recreated when the size changes. If creation fails, meterShown stays
    // false from draw() and no cells are drawn.
    if (meterTexture.getSize() != size && !meterTexture.create(size.x, size.y)) return;
    meterTexture.update(meterPixels.data());
    // Two quads a fighter: the strip texel row stretched to the strip, the cell row to the rest.
    size_t v = 0;
    const auto quad = [&](Rectangle area, float texelRow) {
        // Both vertical coordinates sit on the centre of one texel row, so stretching the quad
        // never samples the row above or below.
        const float t0 = texelRow + 0.5f, t1 = texelRow + 0.5f;
        const sf::Vertex a({area.x, area.y}, sf::Color::White, {0, t0});
        const sf::Vertex b({area.x + area.w, area.y}, sf::Color::White, {width, t0});
        const sf::Vertex c({area.x + area.w, area.y + area.h}, sf::Color::White, {width, t1});
        const sf::Vertex d({area.x, area.y + area.h}, sf::Color::White, {0, t1});
        // Six vertices per quad and four quads fill all 24 slots of meterQuads; v starts at 0 each
        // time the meter is built.
        for (const sf::Vertex& vertex : {a, b, c, a, c, d})
            meterQuads[v++] = vertex;
    };
    for (int f = 0; f < 2; f++) {
        quad({MeterLeft, rows[f], width, InvulnerableStrip}, static_cast<float>(2 * f));
        quad({MeterLeft, rows[f] + InvulnerableStrip, width, MeterCellHeight - InvulnerableStrip},
             static_cast<float>(2 * f + 1));
    }
    // Set before the font check, so the cells still appear when the legend text cannot be drawn.
    meterShown = true;

    const sf::Font* font = g::save.getFont(TextFont);
    if (font == nullptr) return;
    // The legend above the meter, then whose row is whose and the last advantage.
    static constexpr int Legend[] = {FrameKind::Startup, FrameKind::Active,    FrameKind::Recovery,
                                     FrameKind::HitStun, FrameKind::BlockStun, FrameKind::Free};
    float x = MeterLeft;
    for (const int kind : Legend) {
        canvas.fill({x, rows[0] - 17, 10, 10}, frameKindColour(kind));
        // Each legend entry advances by a 14-pixel swatch, the value shadowedText returns as the
        // text's width, and 14 more.
        x += 14 + canvas.shadowedText(*font, 13, FrameKind::String[kind], {x + 14, rows[0] - 21}, Dim) + 14;
    }
    canvas.fill({x, rows[0] - 17, 10, 3}, InvulnerableLine);
    canvas.shadowedText(*font, 13, "invulnerable", {x + 14, rows[0] - 21}, Dim);
    const std::array<const char*, 2>& names = meterNames;
    for (int f = 0; f < 2; f++) {
        canvas.shadowedText(*font, 14, names[f],
                    {MeterLeft - 8 - OverlayCanvas::textWidth(*font, 14, names[f]), rows[f] - 3}, Dim);
        if (const std::optional<int> advantage = meter.advantage()) {
            // Advantage is from fighter 0's side and negated for fighter 1. A +3 shows as +3 in
            // blue on the top row and -3 in red on the bottom row; zero is dim.
            const int frames = f == 0 ? *advantage : -*advantage;
            canvas.shadowedText(*font, 18, FrameMeter::advantageText(frames),
                        {MeterLeft + pitch * FrameMeter::Cells + 12, rows[f] - 6},
                        frames > 0   ? sf::Color(120, 220, 255)
                        : frames < 0 ? sf::Color(255, 120, 120)
                                     : Dim);
        }
    }
}

void TrainingOverlay::draw(sf::RenderTarget& target, const TrainingSession& session, const Camera& camera) {
    draw(target, session.game(), session.feed(), session.settings, camera);
}

void TrainingOverlay::draw(sf::RenderTarget& target, const Game& game, const OverlayFeed& feed,
                           const TrainingSettings& shown, const Camera& camera) {
    const sf::Vector2u size = target.getSize();
    const Vector2 window(static_cast<float>(size.x), static_cast<float>(size.y));
    if (shown.boxes)
        for (int f = 0; f < 2; f++)
            addBoxes(game.players[f], camera, window);
    if (shown.moveData) addMoveData(game, feed, window);
    if (shown.combo) addCombos(feed, window);
    if (shown.inputs) addInputs(feed, window);
    // Cleared every frame so a texture from an earlier frame is never drawn once the meter is
    // turned off.
    meterShown = false;
    if (shown.frameMeter) addMeter(feed, window);
    canvas.draw(target);
    // Drawn after the canvas, so the opaque cells cover anything the canvas placed beneath them.
    if (meterShown) drawMeterCells(target);
}

void TrainingOverlay::drawMeterCells(sf::RenderTarget& target) {
    // No blending: the cells are opaque and simply overwrite the target's pixels.
    sf::RenderStates states(sf::BlendNone);
    states.texture = &meterTexture;
    target.draw(meterQuads.data(), meterQuads.size(), sf::Triangles, states);
}
