// What an exception that nothing catches does in the real terminal: the terminal is
// given back first, then what ended the program is told on standard error.
#pragma once

namespace grocer {

// Installs it as std::terminate's handler.
void SetTerminateHandler();

}  // namespace grocer
