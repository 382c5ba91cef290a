// The yardstick of the start-up benchmark: the least a game on this media library can do, open
// the same window as the game, clear it and show it once.
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>

#include <cstdlib>

int main() {
    sf::RenderWindow window(sf::VideoMode(1280, 720, 32), "Skirmora", sf::Style::Close);
    window.setFramerateLimit(60);
    window.clear(sf::Color::Black);
    window.display();
    glFinish();
    std::_Exit(0);
}
