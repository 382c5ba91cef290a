// PLACEHOLDER: replaced by the module owner.
#include "app/render_instance.h"
const char* const DisplayMode::String[DisplayMode::Total + 1] = {"Window", "Fullscreen", "Borderless", "Total"};
RenderInstance::~RenderInstance() {}
void RenderInstance::init(std::string t) { title = t; }
void RenderInstance::reload() {}
void RenderInstance::clear() {}
void RenderInstance::display() {}
