/*
 * Each quad is queued as two triangles under the current texture. A change of texture first sends
 * the queued run, and each flush makes one draw call and counts it.
 */
#include "model/quad_batch.h"

#include <SFML/Graphics/RenderTarget.hpp>

void QuadBatch::add(const sf::Texture* quadTexture, const std::array<sf::Vertex, 4>& quad) {
    if (quadTexture != texture) {
        flush();
        texture = quadTexture;
    }
    vertices.insert(vertices.end(), {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]});
}

void QuadBatch::flush() {
    if (vertices.empty()) return;
    sf::RenderStates states;
    states.texture = texture;
    target.draw(vertices.data(), vertices.size(), sf::Triangles, states);
    vertices.clear();
    drawCalls++;
}
