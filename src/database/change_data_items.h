// Menu option 5: the food group, name and price of every item edited page by page; F1
// sorts the table again and rewrites the database, Esc leaves it as it was.
#pragma once

namespace grocer {

void ChangeDataItems();

}  // namespace grocer
