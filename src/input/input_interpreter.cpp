// PLACEHOLDER: replaced by the module owner.
#include "input/input_interpreter.h"
void InputInterpreter::pollEvents() {}
void InputInterpreter::prepEvents() {}
void InputInterpreter::processEvent(const sf::Event&) {}
bool InputInterpreter::pressed(int, int) const { return false; }
bool InputInterpreter::held(int, int) const { return false; }
bool InputInterpreter::released(int, int) const { return false; }
std::string InputInterpreter::controllerName(int) const { return {}; }
std::string InputInterpreter::buttonName(int, int) const { return {}; }
