// Menu option 6: items marked "D" page by page; F1 rewrites the database without them,
// the others in the order they had, and Esc leaves it as it was.
#pragma once

namespace grocer {

void DeleteDataItems();

}  // namespace grocer
