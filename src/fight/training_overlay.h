#pragma once
// What training mode draws over the match, each part switched by the settings: the boxes of
// both fighters over their bodies, an input display per fighter, the frame meter with the last
// advantage, the combo counters and the current move's frame data. It reads the match and the
// session at draw time and writes nothing into either; everything goes through one canvas so
// all of it costs a handful of draw calls. On the software renderer what costs is the area
// blended, so the large parts are opaque or outlined: hurt boxes are outlines, and the meter's
// cells are one opaque picture.

#include "fight/overlay_canvas.h"
#include "fight/player.h"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sf {
class RenderTarget;
}
class Game;
class OverlayFeed;
class TrainingSession;
struct TrainingSettings;

class TrainingOverlay {
public:
    // Colours players know: attack boxes red, hurt boxes green, the push box yellow.
    static const sf::Color HitLine, HitFill, HurtLine, PushLine, InvulnerableLine;
    static sf::Color frameKindColour(int kind);

    // Draws the overlays the session's settings turn on, through `camera` for the boxes.
    void draw(sf::RenderTarget& target, const TrainingSession& session, const Camera& camera);
    // The same for fighters 0 and 1 of any match with a feed beside it (a replay), showing what
    // `shown` turns on.
    void draw(sf::RenderTarget& target, const Game& game, const OverlayFeed& feed, const TrainingSettings& shown,
              const Camera& camera);

    // The boxes of one fighter as they are on the frame it shows now.
    void addBoxes(const Player& fighter, const Camera& camera, Vector2 window);

    // The frame data line of a move: "startup 5  active 3  recovery 5  damage 12  on hit +7
    // on block −4"; a move without hit boxes gives its length only.
    static std::string frameDataText(const Animation& move);

    OverlayCanvas canvas;
    // From the bottom of the window to the meter's lower row: room for the screen's own bars.
    float meterBottom = 64;
    // Whose row is whose on the meter.
    std::array<const char*, 2> meterNames{"you", "dummy"};

private:
    void addMoveData(const Game& game, const OverlayFeed& feed, Vector2 window);
    void addCombos(const OverlayFeed& feed, Vector2 window);
    void addInputs(const OverlayFeed& feed, Vector2 window);
    void addMeter(const OverlayFeed& feed, Vector2 window);
    void drawMeterCells(sf::RenderTarget& target);

    // The meter's cells, one texel row for each fighter's invulnerability strip and one for its
    // cells, stretched to the rows' height; rebuilt every frame it is shown.
    sf::Texture meterTexture;
    std::vector<uint8_t> meterPixels;
    std::array<sf::Vertex, 24> meterQuads{};
    bool meterShown = false;
};
