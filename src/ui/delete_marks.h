// The "D to Delete" form of the list and the database: a one-character mark field in
// front of every row; a row goes when its mark is exactly "D" or "d".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "paged_item_form.h"

namespace grocer {

inline constexpr std::string_view DeleteMarksHeading =
    "           D to Delete "
    "       Food Item               "
    " Unit Price              ";

// The marks of rows 1 to the row count; a row outside is a fault of the program.
class DeleteMarks {
 public:
  void Reset(int count) { marks_.assign(static_cast<std::size_t>(count), std::string(1, ' ')); }
  std::string& operator[](int row) { return marks_.at(static_cast<std::size_t>(row - 1)); }
  const std::string& operator[](int row) const {
    return marks_.at(static_cast<std::size_t>(row - 1));
  }

 private:
  std::vector<std::string> marks_;
};

// Runs the paged form over rows 1 to count in the current window, each drawn by drawRow
// after the brackets of its mark field; marks start as one blank. Returns Quit.
bool EditDeleteMarks(int count, DeleteMarks& marks, const DrawItemRow& drawRow);
bool IsMarkedForDeletion(std::string_view mark);

}  // namespace grocer
