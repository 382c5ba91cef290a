#pragma once
// Our binding of Dear ImGui to the SFML window: SFML events and state go into ImGui's IO, and
// ImGui's draw lists are rendered with the OpenGL2 backend on top of what SFML drew. There is one
// ImGui context for the one game window; every call is harmless before Init and after Shutdown.

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/Time.hpp>
#include <SFML/Window/Event.hpp>

namespace ImGui::SFML {
// Creates the context (once) and binds it to the window; the font atlas is built at once so that
// frames can begin before the first draw. False when the GL backend could not start.
bool Init(sf::RenderWindow& window, bool loadDefaultFont = true);
// Begins an ImGui frame: display size, time step and the held modifiers.
void Update(sf::RenderWindow& window, sf::Time dt);
// Ends the frame begun by Update and draws it over the window's contents.
void Render(sf::RenderWindow& window);
void Shutdown();
void ProcessEvent(const sf::Event& event);

// True while an Update has not yet been matched by a Render.
bool FrameBegun();
} // namespace ImGui::SFML
