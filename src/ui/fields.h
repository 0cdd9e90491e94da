// Entry fields and forms: fields bound to the caller's texts, edited with a small line
// editor until an exit key (PgUp, PgDn, F1, or Esc when allowed) ends the form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "keys.h"

namespace grocer {

inline constexpr int MaxFields = 255;

// What becomes of a field's text. Each mode does what the ones before it do, and more.
enum class FieldMode {
  AsEdited = 1,          // stored as it was edited
  TrimmedOnLeaving = 2,  // leading and trailing blanks trimmed when the cursor leaves
  EmptiedWhenDefined = 3,
};

// The characters a field takes.
enum class FieldType : char {
  AnyCharacter = 'L',  // every character from code 28 on (below are the editor's keys)
  Number = 'N',        // digits and "."
  DeleteMark = 'D',    // only "D" and "d"
};

enum class EscapeMode {
  Ignored = 0,   // Esc does nothing; the form goes on
  EndsForm = 1,  // Esc ends the form (Quit)
};

struct FieldRecord {
  Position At;  // in the text window
  int Width = 1;
  FieldMode Mode = FieldMode::AsEdited;
  FieldType Type = FieldType::AnyCharacter;
  std::string* Value = nullptr;
  bool* Edited = nullptr;  // set when the user's keys change the text; may be none
};

// A field's text and whether the user's keys have changed it (typed into it, or deleted
// from it). A form that shows a value its field cannot hold exactly keeps the value as
// long as Edited is false; trimming and cutting by the editor are no change of the user.
struct FieldText {
  std::string Text;
  bool Edited = false;
};

struct FieldState {
  std::vector<FieldRecord> FieldTable;
  std::uint8_t FieldAttr = BlackOnLightGrey;
  std::uint8_t NormalAttr = LightGrey;
  char FillCharacter = ' ';
  EscapeMode Escape = EscapeMode::EndsForm;
};

// The form's module state, reached by the procedures without arguments; InitFields
// starts it afresh.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
extern FieldState Fields;

// An empty form and the defaults: fields black on light grey, the rest light grey, blanks
// to fill, Esc ends the form; at program start.
void InitFields();
// Stores the settings for the following forms and empties the form.
void SetFieldColors(std::uint8_t fieldAttr, std::uint8_t normalAttr, char fillCharacter,
                    EscapeMode escape);
// Appends a field at a place of the text window, bound to the caller's text, which must
// outlive the form, and shows the text there.
void DefineField(Position at, int width, FieldMode mode, std::string& value, FieldType type);
void DefineField(Position at, int width, FieldMode mode, FieldText& value, FieldType type);
// Edits the fields from the first until an exit key, which it returns in key. A form
// without fields waits for F1 or Esc and edits nothing.
void EditForm(int& key);
void ClearFields();
// One key without echo, as a KeyCode.
int ReadKeyCode();

// The line editor, one field at a time; exposed for tests.
struct EditState {
  std::string EditText;
  int CursorPos = 1;
  bool InsertMode = false;
  bool Done = false;
  bool Changed = false;  // a key typed or deleted a character
};
void EditField(const FieldRecord& field, std::uint8_t fieldAttr, int& key);
void ShowField(const FieldRecord& field, EditState& edit);
void HandleKey(const FieldRecord& field, EditState& edit, int& key);
void TypeChar(const FieldRecord& field, EditState& edit, char ch);
void TrimBlanks(std::string& text);

}  // namespace grocer
