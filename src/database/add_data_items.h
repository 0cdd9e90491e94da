// Menu option 7: new items added to the price database one at a time, after a look at
// the database as it is; when the user is done the table is sorted and the file rewritten.
#pragma once

namespace grocer {

void AddDataItems();

}  // namespace grocer
