// Entry fields and forms: fields bound to the caller's texts, edited with a small line
// editor until an exit key (PgUp, PgDn, F1, or Esc when allowed) ends the form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colors.h"
#include "keys.h"

namespace grocer {

inline constexpr int MaxFields = 255;

struct FieldRecord {
  int Column = 1;
  int Row = 1;
  int Width = 1;
  // 1 (or 0): stored as edited; 2: blanks trimmed on leaving; 3 or more: also emptied
  // when defined.
  int Mode = 1;
  // "L" any character from 28 to 255, "N" digits and ".", "D" only "D" and "d".
  char FieldType = 'L';
  std::string* Value = nullptr;
};

struct FieldState {
  std::vector<FieldRecord> FieldTable;
  std::uint8_t FieldAttr = BlackOnLightGrey;
  std::uint8_t NormalAttr = LightGrey;
  char FillCharacter = ' ';
  int EscapeMode = 1;  // 0: Esc is ignored
};

extern FieldState Fields;

// The defaults (112, 7, blank, 1) and an empty form; once at program start.
void InitFields();
// Stores the settings for the following forms and empties the form.
void SetFieldColors(std::uint8_t fieldAttr, std::uint8_t normalAttr, char fillCharacter,
                    int escapeMode);
// Appends a field bound to the caller's text, which must outlive the form, and shows
// the text at the field's place.
void DefineField(int column, int row, int width, int mode, std::string& value, char fieldType);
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
};
void EditField(const FieldRecord& field, std::uint8_t fieldAttr, int& key);
void ShowField(const FieldRecord& field, EditState& edit);
void HandleKey(const FieldRecord& field, EditState& edit, int& key);
void TypeChar(const FieldRecord& field, EditState& edit, char ch);
void TrimBlanks(std::string& text);

}  // namespace grocer
