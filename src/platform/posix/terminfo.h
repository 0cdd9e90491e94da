// The terminal's description, as terminfo gives it: its type and its string capabilities.
#pragma once

#include <optional>
#include <string>

namespace grocer {

// A terminfo string capability of the terminal set up, or nothing when it lacks it.
std::optional<std::string> Capability(const char* name);

// The terminal type to draw with: $TERM, or a fallback when its description is not
// installed. A program that cannot move the cursor cannot show a screen, so a type
// without cursor addressing (dumb) is refused (UnusableTerminal) before anything is drawn.
std::string ChooseTerminalType();

}  // namespace grocer
