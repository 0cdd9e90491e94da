// The one pattern in which expected failures are shown: "<<", a blinking "ERROR" and
// the message at row 10, hints on rows 12 and 14, "Hit ENTER to continue..." on row 24,
// then a wait for any key.
#pragma once

#include <string_view>

namespace grocer {

// message is written after ">> "; an empty second hint leaves row 14 alone.
void ShowErrorScreen(std::string_view message, std::string_view hint,
                     std::string_view secondHint = {});

}  // namespace grocer

namespace grocer {

// "Hit ", a blinking "ENTER" and " to continue..." at the cursor; "Hit " in the current
// colour, the rest in white.
void WriteHitEnterToContinue();

// A file with more lines than the tables hold: only the first MaxItems were loaded.
void ShowFileTooLongScreen(std::string_view fileName);
// A function refuses to rewrite a file, for the reason given.
void ShowNotRewrittenScreen(std::string_view fileName, std::string_view reason);
// True when the file may be rewritten: the last load read its whole input (LoadTruncated
// is clear). Otherwise the refusal is shown on the cleared screen and a key is awaited.
bool MayRewriteLoadedFile(
    std::string_view fileName,
    std::string_view reason = "It has more than 180 lines, more than can be kept");

}  // namespace grocer
