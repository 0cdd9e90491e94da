// The question of the output options: the screen or the printer.
#pragma once

#include <string_view>

namespace grocer {

// At (10, 10) clears the line and writes the question, then reads keys without echo at
// (answerColumn, 10) until one is "S" or "P" in either case (an extended key answers by
// its scan code), and writes that letter there. Returns 'S' or 'P'.
char AskScreenOrPrinter(std::string_view question, int answerColumn);

}  // namespace grocer
