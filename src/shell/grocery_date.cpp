#include "grocery_date.h"

#include "crt.h"

namespace grocer {

namespace {
std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}
}  // namespace

std::string GetTodayDate() {
  const Date today = CurrentPlatform().Today();
  const std::string year = std::to_string(today.year);
  return TwoDigits(today.month) + "-" + TwoDigits(today.day) + "-" + year.substr(2);
}

}  // namespace grocer
