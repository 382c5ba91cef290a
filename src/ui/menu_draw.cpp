// Fitted text and the live fighter preview.
#include "ui/menu_draw.h"

#include "fight/game_tools.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/menu.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/Graphics/View.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
constexpr unsigned LargestTextSize = static_cast<unsigned>(Menu::fontHeight);
const sf::Color Sky(158, 215, 240, 255);
const sf::Color Ground(2, 80, 158, 255);
// The ground drawn under every preview, in world units.
constexpr Rectangle GroundBounds{-1000, 0, 2000, 1000};
// Room left around the framed rectangle, in world units on every side.
constexpr float FrameMargin = 16;

bool finite(Rectangle r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// A text object as every menu draws it: black outline, the string read as UTF-8 (plain ASCII
// reads the same; names and the "—" of an unset binding need more).
sf::Text menuText(const std::string& text, const sf::Font& font, sf::Color colour) {
    sf::Text object(sf::String::fromUtf8(text.begin(), text.end()), font, LargestTextSize);
    object.setOutlineColor(sf::Color::Black);
    object.setOutlineThickness(1);
    object.setFillColor(colour);
    return object;
}

bool fitsIn(const sf::FloatRect& bounds, Rectangle rect) {
    return !(bounds.width > rect.w) && !(bounds.height > rect.h);
}

// Shrinks the text to the largest size that fits. Starting just above the size the bounds at 30
// scale to finds that size in a step or two instead of walking down from 30.
void shrinkToFit(sf::Text& text, Rectangle rect) {
    if (fitsIn(text.getGlobalBounds(), rect)) return;
    const sf::FloatRect full = text.getGlobalBounds();
    const float scale = std::min(rect.w / full.width, rect.h / full.height);
    unsigned size = Menu::MinimumTextSize;
    if (std::isfinite(scale) && scale > 0)
        size = std::clamp(static_cast<unsigned>(scale * static_cast<float>(LargestTextSize)) + 1,
                          Menu::MinimumTextSize, LargestTextSize - 1);
    text.setCharacterSize(size);
    while (size > Menu::MinimumTextSize && !fitsIn(text.getGlobalBounds(), rect))
        text.setCharacterSize(--size);
    // The estimate may fall short: a size above it can still fit.
    while (size + 1 < LargestTextSize) {
        text.setCharacterSize(size + 1);
        if (!fitsIn(text.getGlobalBounds(), rect)) {
            text.setCharacterSize(size);
            break;
        }
        size++;
    }
}

// The one off-screen target of every preview. It only grows, so previews of several sizes in one
// frame share it; each is rendered into its top-left corner at the cell's own size.
class PreviewCanvas {
public:
    // The target, at least w x h pixels, or null when it cannot be made.
    sf::RenderTexture* fit(unsigned w, unsigned h) {
        if (texture && w <= size.x && h <= size.y) return texture.get();
        const sf::Vector2u wanted(std::max(w, size.x), std::max(h, size.y));
        if (!texture) texture = std::make_unique<sf::RenderTexture>();
        // Plain settings: no depth, stencil or antialiasing, version 1.1, no sRGB.
        const sf::ContextSettings plain(0, 0, 0, 1, 1, sf::ContextSettings::Default, false);
        if (!texture->create(wanted.x, wanted.y, plain)) {
            texture.reset();
            size = {0, 0};
            return nullptr;
        }
        size = wanted;
        return texture.get();
    }
    const sf::RenderTexture* get() const { return texture.get(); }

private:
    std::unique_ptr<sf::RenderTexture> texture;
    sf::Vector2u size{0, 0};
};

PreviewCanvas& canvas() {
    static PreviewCanvas instance;
    return instance;
}

// Pictures of previews already rendered, found by the exact inputs of the picture: the pose, the
// clothing (textures and tints), the gaze, the framing and the pixel size. A slot grid shows still
// fighters, so most frames only draw stored pictures; any change of input is a new key, so a
// stored picture is never shown for a fighter that looks different now.
// All pictures share one plain texture: on the software renderer every change of texture between
// draws costs about 0.1 ms, and drawing from a render target's own texture flushes the renderer.
// When the texture or the entry count is full, the least recently used picture of the same size
// gives up its place (a looping preview keeps reusing one), else everything is dropped.
class PreviewCache {
public:
    static constexpr size_t Capacity = 512;

    struct Picture {
        const sf::Texture* texture = nullptr;
        sf::Vector2u corner;
    };

    std::optional<Picture> find(const std::string& key) {
        const auto found = index.find(key);
        if (found == index.end()) return std::nullopt;
        entries.splice(entries.begin(), entries, found->second);
        return Picture{&atlas, found->second->corner};
    }

    // Keeps the top-left `region` of `source` under `key`; nothing when there is no room.
    std::optional<Picture> store(std::string key, const sf::Texture& source, sf::Vector2u region) {
        if (!ready()) return std::nullopt;
        const std::optional<sf::Vector2u> corner = place(region);
        if (!corner) return std::nullopt;
        const sf::Image pixels = source.copyToImage();
        if (pixels.getSize().x < region.x || pixels.getSize().y < region.y) return std::nullopt;
        const std::vector<sf::Uint8> picture = cut(pixels, region);
        atlas.update(picture.data(), region.x + 1, region.y + 1, corner->x, corner->y);
        entries.push_front(Entry{std::move(key), region, *corner});
        index.emplace(entries.front().key, entries.begin());
        return Picture{&atlas, *corner};
    }

    // True the second time a key misses: only a picture shown again is worth reading back from
    // the off-screen target, and a preview that moves every frame would pay for nothing.
    bool missedBefore(const std::string& key) {
        if (missed.erase(key) > 0) return true;
        if (missed.size() >= 4096) missed.clear();
        missed.insert(key);
        return false;
    }

    void clear() {
        missed.clear();
        index.clear();
        entries.clear();
        shelves.clear();
        top = 0;
    }
    size_t size() const { return entries.size(); }

private:
    struct Entry {
        std::string key;
        sf::Vector2u size;
        sf::Vector2u corner;
    };
    // A row of pictures of one height, filled from the left.
    struct Shelf {
        unsigned y, height, x;
    };

    // The atlas starts small and doubles while pictures need room, up to this side: a slot grid
    // fills a quarter of the smallest, and every pixel of it is held by the renderer.
    static unsigned largestSide() { return std::min(2048u, sf::Texture::getMaximumSize()); }

    bool ready() {
        if (atlas.getSize().x > 0) return true;
        return atlas.create(std::min(512u, largestSide()), std::min(512u, largestSide()));
    }

    // Doubles the atlas, keeping every picture where it is; false at the largest side.
    bool grow() {
        const unsigned side = atlas.getSize().x;
        if (side * 2 > largestSide()) return false;
        sf::Texture larger;
        if (!larger.create(side * 2, side * 2)) return false;
        larger.update(atlas, 0, 0);
        atlas.swap(larger);
        return true;
    }

    // A place for a picture, one pixel larger each way: the extra row and column repeat its edge,
    // so sampling right at the picture's border never reads a neighbour.
    std::optional<sf::Vector2u> place(sf::Vector2u region) {
        const sf::Vector2u slot(region.x + 1, region.y + 1);
        if (slot.x > largestSide() || slot.y > largestSide()) return std::nullopt;
        while (slot.x > atlas.getSize().x || slot.y > atlas.getSize().y)
            if (!grow()) return std::nullopt;
        const unsigned side = atlas.getSize().x;
        if (entries.size() < Capacity) {
            for (Shelf& shelf : shelves) {
                if (shelf.height != slot.y || shelf.x + slot.x > side) continue;
                shelf.x += slot.x;
                return sf::Vector2u(shelf.x - slot.x, shelf.y);
            }
            if (top + slot.y <= side) {
                shelves.push_back({top, slot.y, slot.x});
                top += slot.y;
                return sf::Vector2u(0, shelves.back().y);
            }
            if (grow()) return place(region);
        }
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->size != region) continue;
            const sf::Vector2u corner = it->corner;
            index.erase(it->key);
            entries.erase(std::next(it).base());
            return corner;
        }
        clear();
        shelves.push_back({0, slot.y, slot.x});
        top = slot.y;
        return sf::Vector2u(0, 0);
    }

    static std::vector<sf::Uint8> cut(const sf::Image& image, sf::Vector2u region) {
        const unsigned stride = image.getSize().x;
        const unsigned w = region.x + 1;
        std::vector<sf::Uint8> out(static_cast<size_t>(w) * (region.y + 1) * 4);
        const sf::Uint8* in = image.getPixelsPtr();
        for (unsigned row = 0; row <= region.y; row++) {
            const unsigned from = std::min(row, region.y - 1);
            sf::Uint8* line = out.data() + static_cast<size_t>(row) * w * 4;
            std::copy_n(in + static_cast<size_t>(from) * stride * 4, region.x * 4, line);
            std::copy_n(line + (region.x - 1) * 4, 4, line + region.x * 4);
        }
        return out;
    }

    sf::Texture atlas;
    std::vector<Shelf> shelves;
    unsigned top = 0;
    std::list<Entry> entries; // most recently used first
    std::unordered_set<std::string> missed;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index;
};

PreviewCache& cache() {
    static PreviewCache instance;
    return instance;
}

template <typename T> void appendBytes(std::string& key, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    key.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Everything the preview's picture is drawn from, as bytes. Sky and ground are constants.
std::string pictureKey(const Skeleton& skeleton, const std::vector<Clothing>& clothes, float look,
                       Rectangle world, sf::Vector2u region) {
    std::string key;
    key.reserve(256 + clothes.size() * sizeof(Clothing::textures));
    appendBytes(key, region);
    appendBytes(key, world);
    appendBytes(key, look);
    appendBytes(key, skeleton.joints);
    appendBytes(key, skeleton.order);
    for (const Clothing& item : clothes) {
        appendBytes(key, item.color);
        appendBytes(key, item.textures);
    }
    return key;
}

// The world rectangle shown: the frame grown by the margin, given the cell's aspect ratio about
// its centre. Empty when the frame cannot be shown.
Rectangle previewCamera(Rectangle frame, Rectangle cell) {
    Rectangle grown{frame.x - FrameMargin, frame.y + FrameMargin, frame.w + 2 * FrameMargin,
                    frame.h + 2 * FrameMargin};
    if (!(grown.w > 0 && grown.h > 0)) return {};
    const Vector2 centre(grown.x + grown.w / 2, grown.y - grown.h / 2);
    if (cell.w / cell.h > grown.w / grown.h)
        grown.w = cell.w * grown.h / cell.h;
    else
        grown.h = cell.h * grown.w / cell.w;
    return {centre.x - grown.w / 2, centre.y + grown.h / 2, grown.w, grown.h};
}

// `r` cut to the rectangle from (0, 0) to `size`; empty when they do not meet.
Rectangle clipped(Rectangle r, Vector2 size) {
    const float left = std::max(r.x, 0.f);
    const float top = std::max(r.y, 0.f);
    const float right = std::min(r.x + r.w, size.x);
    const float bottom = std::min(r.y + r.h, size.y);
    if (!(right > left && bottom > top)) return {};
    return {left, top, right - left, bottom - top};
}

void fillQuad(sf::RenderTarget& target, Rectangle r, sf::Color colour) {
    const sf::Vertex quad[4] = {
        sf::Vertex({r.x, r.y}, colour),
        sf::Vertex({r.x + r.w, r.y}, colour),
        sf::Vertex({r.x + r.w, r.y + r.h}, colour),
        sf::Vertex({r.x, r.y + r.h}, colour),
    };
    // Opaque fills replace what is there: no framebuffer read on a software renderer.
    target.draw(quad, 4, sf::Quads, sf::RenderStates(sf::BlendNone));
}

// Sky, ground and fighter, drawn through a view that squeezes the target's full pixel space into
// its top-left `region`, so the body drawing maps the camera onto the target as usual.
void renderScene(sf::RenderTexture& target, const Camera& camera, const Skeleton& skeleton,
                 const std::vector<Clothing>& clothes, float look, sf::Vector2u region) {
    const sf::Vector2u size = target.getSize();
    const Vector2 pixels(static_cast<float>(size.x), static_cast<float>(size.y));
    sf::View view(sf::FloatRect(0, 0, pixels.x, pixels.y));
    view.setViewport(sf::FloatRect(0, 0, static_cast<float>(region.x) / pixels.x,
                                   static_cast<float>(region.y) / pixels.y));
    target.setView(view);
    fillQuad(target, {0, 0, pixels.x, pixels.y}, Sky);
    // The ground reaches far past the picture; cut it to the picture rather than leave the
    // renderer to clip a quad thousands of pixels wide.
    fillQuad(target, clipped(camera.getScreen(GroundBounds, pixels), pixels), Ground);
    skeleton.draw(target, camera, clothes, look);
    target.display();
}
} // namespace

namespace Menu {

unsigned fittedTextSize(const std::string& text, const std::string& font, Rectangle rect) {
    const sf::Font* loaded = g::save.getFont(font);
    if (loaded == nullptr) return 0;
    sf::Text object = menuText(text, *loaded, sf::Color::White);
    shrinkToFit(object, rect);
    return object.getCharacterSize();
}

void drawText(sf::RenderTarget& target, const std::string& text, const std::string& font, sf::Color colour,
              Rectangle rect, int align) {
    const sf::Font* loaded = g::save.getFont(font);
    if (loaded == nullptr) return;
    sf::Text object = menuText(text, *loaded, colour);
    shrinkToFit(object, rect);
    const sf::FloatRect bounds = object.getGlobalBounds();
    // The glyphs start below and right of the text's own origin (by the line's top bearing); place
    // the glyph box itself, or a fitted text would hang out of the bottom of its rectangle.
    object.setOrigin(bounds.left, bounds.top);
    const Vector2 off(rect.w - bounds.width, rect.h - bounds.height);
    if (align == 0)
        object.setPosition(rect.x + off.x / 2, rect.y + off.y / 2);
    else if (align == 1)
        object.setPosition(rect.x + off.x, rect.y + off.y / 2);
    else
        object.setPosition(rect.x, rect.y + off.y / 2);
    target.draw(object);
}

void renderText(const std::string& text, const std::string& font, sf::Color colour, Rectangle rect,
                int align) {
    drawText(g::video, text, font, colour, rect, align);
}

void drawPreview(sf::RenderTarget& target, Player& fighter, Rectangle frame, Rectangle cell) {
    if (!finite(frame) || !finite(cell) || !(cell.w > 0 && cell.h > 0)) return;
    const Rectangle world = previewCamera(frame, cell);
    if (!(world.w > 0 && world.h > 0) || !finite(world)) return;
    // The preview's own view of the world; the match camera is left alone.
    const Camera camera{world.x, world.y, world.w, world.h};

    // The cell's own size in pixels, within what a texture may hold.
    const float largest = static_cast<float>(sf::Texture::getMaximumSize());
    const sf::Vector2u region(static_cast<unsigned>(std::clamp(std::round(cell.w), 1.f, largest)),
                              static_cast<unsigned>(std::clamp(std::round(cell.h), 1.f, largest)));
    // The body as Player::draw shows it.
    Skeleton skeleton = fighter.getSkeleton();
    shakeForHitStop(skeleton, fighter.state.freeze);
    const float look = fighter.state.lookAngle;
    std::string key = pictureKey(skeleton, fighter.clothing, look, world, region);
    std::optional<PreviewCache::Picture> picture = cache().find(key);
    if (!picture) {
        sf::RenderTexture* offscreen = canvas().fit(region.x, region.y);
        if (offscreen == nullptr) return;
        renderScene(*offscreen, camera, skeleton, fighter.clothing, look, region);
        if (cache().missedBefore(key))
            picture = cache().store(std::move(key), offscreen->getTexture(), region);
        if (!picture) picture = PreviewCache::Picture{&offscreen->getTexture(), {0, 0}};
    }

    const float x0 = static_cast<float>(picture->corner.x);
    const float y0 = static_cast<float>(picture->corner.y);
    const float x1 = x0 + static_cast<float>(region.x);
    const float y1 = y0 + static_cast<float>(region.y);
    const sf::Vertex quad[4] = {
        sf::Vertex({cell.x, cell.y}, {x0, y0}),
        sf::Vertex({cell.x + cell.w, cell.y}, {x1, y0}),
        sf::Vertex({cell.x + cell.w, cell.y + cell.h}, {x1, y1}),
        sf::Vertex({cell.x, cell.y + cell.h}, {x0, y1}),
    };
    sf::RenderStates states(picture->texture);
    states.blendMode = sf::BlendNone;
    target.draw(quad, 4, sf::Quads, states);
}

void renderPlayer(Player fighter, Rectangle frame, Rectangle cell) {
    drawPreview(g::video, fighter, frame, cell);
}

const sf::RenderTexture* previewTarget() {
    return canvas().get();
}

void clearPreviewCache() {
    cache().clear();
}

size_t storedPreviews() {
    return cache().size();
}

} // namespace Menu
