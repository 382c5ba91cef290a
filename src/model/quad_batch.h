#pragma once
// Sends textured quads to a render target, merging runs of consecutive quads that share a
// texture into one draw call. Only neighbours merge, so the picture and the order in which
// quads cover each other are exactly those of drawing them one by one.

#include <SFML/Graphics/Vertex.hpp>

#include <array>
#include <vector>

namespace sf {
class RenderTarget;
class Texture;
} // namespace sf

class QuadBatch {
public:
    explicit QuadBatch(sf::RenderTarget& target) : target(target) {}
    ~QuadBatch() { flush(); }
    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    // Corners in drawing order around the quad; it is sent as the two triangles 0-1-2 and 0-2-3.
    void add(const sf::Texture* texture, const std::array<sf::Vertex, 4>& quad);
    void flush();

    sf::RenderTarget& getTarget() const { return target; }
    int getDrawCalls() const { return drawCalls; }

private:
    sf::RenderTarget& target;
    const sf::Texture* texture = nullptr;
    std::vector<sf::Vertex> vertices;
    int drawCalls = 0;
};
