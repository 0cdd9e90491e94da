// The grocery date: today's date as text, and the choice of the date whose list the
// list functions work on.
#pragma once

#include <string>

namespace grocer {

// The system date as MM-DD-YY.
std::string GetTodayDate();

}  // namespace grocer
