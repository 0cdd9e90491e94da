// The grocery date: today's date as text, and the choice of the date whose list the
// list functions work on.
#pragma once

#include <string>

namespace grocer {

// The system date as MM-DD-YY.
std::string GetTodayDate();
// Creates today's empty list if there is none, lets the user pick a saved list or type
// a date (digits and "-" only, at most 8), and binds the files to their names. The
// screen is left clear.
void SelectGroceryDate();
// The price database is always GROCERS.DTA; the list file is recorded in ListFileName.
// Only names are recorded; no file is opened.
void BindFileNames(const std::string& listFileName);

}  // namespace grocer
