#include "platform/imgui_sfml.h"

#include <SFML/Window/Clipboard.hpp>
#include <SFML/Window/Context.hpp>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <cfloat>
#include <string>

namespace {
constexpr int MouseButtons = 5;

struct Binding {
    bool rendererReady = false;
    bool frameBegun = false;
    // A click that starts and ends between two frames would never be seen by ImGui, which only
    // samples button levels; its release is held back by one frame.
    bool pressedThisFrame[MouseButtons] = {};
    bool releaseHeldBack[MouseButtons] = {};
    std::string clipboard;
};
Binding binding;

const char* getClipboard(void*) {
    const auto utf8 = sf::Clipboard::getString().toUtf8();
    binding.clipboard.assign(utf8.begin(), utf8.end());
    return binding.clipboard.c_str();
}

void setClipboard(void*, const char* text) {
    sf::Clipboard::setString(sf::String::fromUtf8(text, text + std::char_traits<char>::length(text)));
}

void mapKeys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = sf::Keyboard::Tab;
    io.KeyMap[ImGuiKey_LeftArrow] = sf::Keyboard::Left;
    io.KeyMap[ImGuiKey_RightArrow] = sf::Keyboard::Right;
    io.KeyMap[ImGuiKey_UpArrow] = sf::Keyboard::Up;
    io.KeyMap[ImGuiKey_DownArrow] = sf::Keyboard::Down;
    io.KeyMap[ImGuiKey_PageUp] = sf::Keyboard::PageUp;
    io.KeyMap[ImGuiKey_PageDown] = sf::Keyboard::PageDown;
    io.KeyMap[ImGuiKey_Home] = sf::Keyboard::Home;
    io.KeyMap[ImGuiKey_End] = sf::Keyboard::End;
    io.KeyMap[ImGuiKey_Insert] = sf::Keyboard::Insert;
    io.KeyMap[ImGuiKey_Delete] = sf::Keyboard::Delete;
    io.KeyMap[ImGuiKey_Backspace] = sf::Keyboard::Backspace;
    io.KeyMap[ImGuiKey_Space] = sf::Keyboard::Space;
    io.KeyMap[ImGuiKey_Enter] = sf::Keyboard::Enter;
    io.KeyMap[ImGuiKey_Escape] = sf::Keyboard::Escape;
    // SFML does not tell the keypad's Enter apart.
    io.KeyMap[ImGuiKey_KeyPadEnter] = sf::Keyboard::Enter;
    io.KeyMap[ImGuiKey_A] = sf::Keyboard::A;
    io.KeyMap[ImGuiKey_C] = sf::Keyboard::C;
    io.KeyMap[ImGuiKey_V] = sf::Keyboard::V;
    io.KeyMap[ImGuiKey_X] = sf::Keyboard::X;
    io.KeyMap[ImGuiKey_Y] = sf::Keyboard::Y;
    io.KeyMap[ImGuiKey_Z] = sf::Keyboard::Z;
}

// The GL backend needs the window's context; a closed window defers it to the next frame.
bool activateRenderer(sf::RenderWindow& window) {
    if (!window.isOpen() || !window.setActive(true)) return false;
    if (!binding.rendererReady) binding.rendererReady = ImGui_ImplOpenGL2_Init();
    return binding.rendererReady;
}

void applyKey(ImGuiIO& io, const sf::Event::KeyEvent& key, bool down) {
    if (key.code >= 0 && key.code < static_cast<int>(sizeof(io.KeysDown))) io.KeysDown[key.code] = down;
    io.KeyCtrl = key.control;
    io.KeyShift = key.shift;
    io.KeyAlt = key.alt;
    io.KeySuper = key.system;
}

void applyMouseButton(ImGuiIO& io, int button, bool down) {
    if (button < 0 || button >= MouseButtons) return;
    if (down) {
        io.MouseDown[button] = true;
        binding.pressedThisFrame[button] = true;
        binding.releaseHeldBack[button] = false;
    } else if (binding.pressedThisFrame[button]) {
        binding.releaseHeldBack[button] = true;
    } else {
        io.MouseDown[button] = false;
    }
}
} // namespace

namespace ImGui::SFML {

bool Init(sf::RenderWindow& window, bool loadDefaultFont) {
    if (!ImGui::GetCurrentContext()) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
    }
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "skirmora_sfml";
    // Settings live in save/ only; ImGui must not leave an imgui.ini in the working directory.
    io.IniFilename = nullptr;
    io.GetClipboardTextFn = getClipboard;
    io.SetClipboardTextFn = setClipboard;
    mapKeys(io);
    if (loadDefaultFont && io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return !window.isOpen() || activateRenderer(window);
}

void Update(sf::RenderWindow& window, sf::Time dt) {
    if (!ImGui::GetCurrentContext()) return;
    if (binding.frameBegun) ImGui::EndFrame();
    ImGuiIO& io = ImGui::GetIO();
    const sf::Vector2u size = window.isOpen() ? window.getSize() : sf::Vector2u();
    io.DisplaySize = ImVec2(static_cast<float>(size.x), static_cast<float>(size.y));
    // ImGui rejects a zero step, which two frames within one clock tick would give.
    io.DeltaTime = dt > sf::Time::Zero ? dt.asSeconds() : 1.f / 60.f;
    if (activateRenderer(window)) ImGui_ImplOpenGL2_NewFrame();
    ImGui::NewFrame();
    binding.frameBegun = true;
    // This frame has seen the quick clicks down; their releases count from the next one.
    for (int b = 0; b < MouseButtons; ++b) {
        if (binding.releaseHeldBack[b]) io.MouseDown[b] = false;
        binding.releaseHeldBack[b] = false;
        binding.pressedThisFrame[b] = false;
    }
}

void Render(sf::RenderWindow& window) {
    if (!ImGui::GetCurrentContext() || !binding.frameBegun) return;
    binding.frameBegun = false;
    ImGui::Render();
    // Most screens draw no widget at all: saving and restoring every GL state around nothing is
    // a cost each frame pays on a software renderer.
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || data->TotalVtxCount == 0) return;
    if (!activateRenderer(window)) return;
    window.pushGLStates();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    window.popGLStates();
    // popGLStates brings back the states from before the push, which SFML's own cache does not
    // know about (before the first SFML draw they are a fresh context's); make them SFML's again.
    window.resetGLStates();
}

void Shutdown() {
    if (!ImGui::GetCurrentContext()) return;
    if (binding.frameBegun) ImGui::EndFrame();
    if (binding.rendererReady) {
        // The font texture is shared by every SFML context; deleting it needs one to be active
        // even when the window has already been closed.
        sf::Context context;
        ImGui_ImplOpenGL2_Shutdown();
    }
    ImGui::DestroyContext();
    binding = Binding();
}

void ProcessEvent(const sf::Event& event) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case sf::Event::MouseMoved:
        io.MousePos = ImVec2(static_cast<float>(event.mouseMove.x), static_cast<float>(event.mouseMove.y));
        break;
    case sf::Event::MouseButtonPressed:
    case sf::Event::MouseButtonReleased:
        io.MousePos =
            ImVec2(static_cast<float>(event.mouseButton.x), static_cast<float>(event.mouseButton.y));
        applyMouseButton(io, event.mouseButton.button, event.type == sf::Event::MouseButtonPressed);
        break;
    case sf::Event::MouseWheelScrolled:
        if (event.mouseWheelScroll.wheel == sf::Mouse::HorizontalWheel)
            io.MouseWheelH += event.mouseWheelScroll.delta;
        else
            io.MouseWheel += event.mouseWheelScroll.delta;
        break;
    case sf::Event::MouseLeft:
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
    case sf::Event::KeyPressed:
    case sf::Event::KeyReleased:
        applyKey(io, event.key, event.type == sf::Event::KeyPressed);
        break;
    case sf::Event::TextEntered:
        // Control characters arrive as key presses instead.
        if (event.text.unicode >= 32 && event.text.unicode != 127) io.AddInputCharacter(event.text.unicode);
        break;
    case sf::Event::GainedFocus:
    case sf::Event::LostFocus:
        io.AddFocusEvent(event.type == sf::Event::GainedFocus);
        break;
    default:
        break;
    }
}

bool FrameBegun() {
    return binding.frameBegun;
}

} // namespace ImGui::SFML
