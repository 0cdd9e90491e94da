/*
 * Looks up terminfo strings and picks a terminal type whose description loads. Capability asks
 * whichever terminal is current, so one must be set up before it is called.
 */
#include "terminfo.h"

#include <unistd.h>

#include <curses.h>
#include <term.h>  // setupterm, before the screen is started

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal.h"

namespace grocer {

std::optional<std::string> Capability(const char* name) {
  const char* value = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's "not a string" is the address -1
  const auto* const notAString = reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1));
  if (value == nullptr || value == notAString) return std::nullopt;
  return std::string(value);
}

std::string ChooseTerminalType() {
  const char* term = std::getenv("TERM");
  std::vector<std::string> candidates;
  if (term != nullptr && *term != '\0') candidates.emplace_back(term);
  candidates.insert(candidates.end(), {"xterm", "vt100"});
  for (const auto& name : candidates) {
    int status = 0;
    if (setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) continue;
    const bool addressable = Capability("cup").has_value();
    // Freed on both outcomes, so the caller has to set up the chosen type itself.
    del_curterm(cur_term);
    // A type that loads but lacks cup ends the search; the fallbacks serve only when a description
    // fails to load.
    if (!addressable)
      throw UnusableTerminal("the terminal type " + name + " has no cursor addressing");
    return name;
  }
  throw UnusableTerminal("no terminal description could be loaded");
}

}  // namespace grocer
