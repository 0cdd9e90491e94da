/*
 * Runs entry forms on the text screen: fields are registered in the shared Fields state, then
 * edited one at a time. SetFieldColors empties the form, so it has to come before the DefineField
 * calls. EditForm moves between fields by the key that ended each EditField; HandleKey turns keys
 * into cursor moves and changes of an EditState, a working copy. The caller's text is written only
 * when a field is left.
 */
#include "fields.h"

#include <string_view>

#include "crt.h"

namespace grocer {

// Global for the reason in fields.h.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
FieldState Fields;

namespace {

// The codes below are the editor's own keys (Backspace 8, Enter 13, Esc 27) and other
// control codes, which type nothing; from 28 on every code types the glyph it shows.
constexpr int FirstTypedCode = 28;

// An Esc that is to be ignored does not get this far, because EditField keeps its loop running on
// it.
bool IsExitKey(int key) {
  return key == KeyPgUp || key == KeyPgDn || key == KeyF1 || key == KeyEsc;
}

bool Accepts(FieldType type, char ch) {
  // Where char is signed, codes from 128 on would be negative and fail the comparison with
  // FirstTypedCode.
  const auto code = static_cast<unsigned char>(ch);
  switch (type) {
    case FieldType::AnyCharacter:
      return code >= FirstTypedCode;
    case FieldType::Number:
      return std::string_view("1234567890.").find(ch) != std::string_view::npos;
    case FieldType::DeleteMark:
      return ch == 'D' || ch == 'd';
  }
  return false;
}

void PlaceCursor(const FieldRecord& field, const EditState& edit) {
  // CursorPos counts from 1: position 3 in a field at column 20 is column 22. After the last cell
  // is typed it is Width + 1, just past the field.
  GotoXY(Position{.col = field.At.col + edit.CursorPos - 1, .row = field.At.row});
}

// Deletes the character in a cell of the field; nothing when the cell is past the text.
void DeleteCell(EditState& edit, int cell) {
  const auto index = static_cast<std::size_t>(cell - 1);
  if (index >= edit.EditText.size()) return;
  edit.EditText.erase(index, 1);
  edit.Changed = true;
}

void AddField(const FieldRecord& field) {
  // A field beyond MaxFields is dropped silently: it is neither shown nor edited, and its text is
  // not emptied.
  if (static_cast<int>(Fields.FieldTable.size()) >= MaxFields) return;
  Fields.FieldTable.push_back(field);
  // The comparison relies on the modes being numbered so that a higher one includes the lower.
  if (field.Mode >= FieldMode::EmptiedWhenDefined) field.Value->clear();
  GotoXY(field.At);
  // A text longer than its field is shown whole, as far as the window goes.
  WriteClipped(*field.Value);
}

// A form without fields has nothing to edit or page: it waits for F1 or Esc.
void WaitForDoneOrQuit(int& key) {
  do {
    key = ReadKeyCode();
  } while (key != KeyF1 && (key != KeyEsc || Fields.Escape == EscapeMode::Ignored));
}

}  // namespace

void InitFields() {
  Fields = FieldState{};
}

void SetFieldColors(std::uint8_t fieldAttr, std::uint8_t normalAttr, char fillCharacter,
                    EscapeMode escape) {
  Fields.FieldAttr = fieldAttr;
  Fields.NormalAttr = normalAttr;
  Fields.FillCharacter = fillCharacter;
  Fields.Escape = escape;
  ClearFields();
}

void DefineField(Position at, int width, FieldMode mode, std::string& value, FieldType type) {
  AddField(FieldRecord{at, width, mode, type, &value});
}

void DefineField(Position at, int width, FieldMode mode, FieldText& value, FieldType type) {
  AddField(FieldRecord{at, width, mode, type, &value.Text, &value.Edited});
}

void EditForm(int& key) {
  auto& table = Fields.FieldTable;
  if (table.empty()) {
    WaitForDoneOrQuit(key);
    return;
  }
  std::size_t current = 0;
  for (;;) {
    EditField(table[current], Fields.FieldAttr, key);
    if (IsExitKey(key)) return;
    // Both directions wrap: with three fields, Down from index 2 gives 0, and Up from index 0
    // gives 3 - 1 = 2.
    if (key == KeyEnter || key == KeyDown) current = (current + 1) % table.size();
    if (key == KeyUp) current = (current == 0 ? table.size() : current) - 1;
  }
}

void ClearFields() {
  Fields.FieldTable.clear();
}

int ReadKeyCode() {
  const int key = ReadKey();
  // An extended key arrives as 0 and then its scan code. Adding 256 keeps the two ranges apart:
  // Up, scan code 72, becomes 328, while the letter "H" stays 72.
  return key != 0 ? key : 256 + ReadKey();
}

void EditField(const FieldRecord& field, std::uint8_t fieldAttr, int& key) {
  SetTextAttr(fieldAttr);
  // Every visit to a field starts afresh, at cell 1 and in overwrite mode.
  EditState edit;
  edit.EditText = *field.Value;
  ShowField(field, edit);
  PlaceCursor(field, edit);
  do {
    HandleKey(field, edit, key);
    // HandleKey has already set Done for Esc; taking it back keeps the user in the field.
    if (Fields.Escape == EscapeMode::Ignored && key == KeyEsc) edit.Done = false;
  } while (!edit.Done);
  SetTextAttr(Fields.NormalAttr);
  // Trimming comes before the last ShowField, so the screen shows the text exactly as it is
  // stored.
  if (field.Mode >= FieldMode::TrimmedOnLeaving) TrimBlanks(edit.EditText);
  ShowField(field, edit);
  *field.Value = edit.EditText;
  // The flag is only ever set here; clearing it is up to the caller.
  if (edit.Changed && field.Edited != nullptr) *field.Edited = true;
}

void ShowField(const FieldRecord& field, EditState& edit) {
  GotoXY(field.At);
  const auto width = static_cast<std::size_t>(field.Width);
  // Cuts the working text itself, not just its display, so the cut is stored on leaving. It also
  // keeps the fill count below from going negative.
  if (edit.EditText.size() > width) edit.EditText.resize(width);
  Write(edit.EditText);
  WriteRepeated(Fields.FillCharacter, field.Width - static_cast<int>(edit.EditText.size()));
}

void HandleKey(const FieldRecord& field, EditState& edit, int& key) {
  key = ReadKeyCode();
  switch (key) {
    case KeyBackspace:
      // Past the end of the text nothing is deleted, but the cursor still steps back.
      if (edit.CursorPos > 1) {
        DeleteCell(edit, edit.CursorPos - 1);
        --edit.CursorPos;
        ShowField(field, edit);
      }
      break;
    case KeyEnter:
    case KeyEsc:
    case KeyF1:
    case KeyUp:
    case KeyPgUp:
    case KeyDown:
    case KeyPgDn:
      edit.Done = true;
      break;
    case KeyHome:
      edit.CursorPos = 1;
      break;
    case KeyEnd:
      // End goes to the last character, not behind it: cell 4 for "MILK".
      edit.CursorPos = edit.EditText.empty() ? 1 : static_cast<int>(edit.EditText.size());
      break;
    case KeyLeft:
      if (edit.CursorPos > 1) --edit.CursorPos;
      break;
    case KeyRight:
      if (edit.CursorPos < field.Width) ++edit.CursorPos;
      break;
    case KeyIns:
      edit.InsertMode = !edit.InsertMode;
      break;
    case KeyDel:
      DeleteCell(edit, edit.CursorPos);
      ShowField(field, edit);
      break;
    default:
      if (key >= FirstTypedCode && key <= 255) TypeChar(field, edit, static_cast<char>(key));
      break;
  }
  // ShowField leaves the cursor behind the fill, so it is put back after every key.
  PlaceCursor(field, edit);
}

void TypeChar(const FieldRecord& field, EditState& edit, char ch) {
  if (edit.CursorPos > field.Width || !Accepts(field.Type, ch)) return;
  std::string& text = edit.EditText;
  const auto index = static_cast<std::size_t>(edit.CursorPos - 1);
  if (edit.InsertMode) {
    // Past the end the character joins the text directly: "AB" with the cursor in cell 5 becomes
    // "ABX". Overwriting fills the gap first and gives "AB", two fill characters and "X".
    text.insert(std::min(index, text.size()), 1, ch);
  } else if (index < text.size()) {
    text[index] = ch;
  } else {
    text.resize(index, Fields.FillCharacter);
    text.push_back(ch);
  }
  // Takes effect only after such an insert, padding the text up to the typed cell.
  if (static_cast<std::size_t>(edit.CursorPos) > text.size())
    text.resize(static_cast<std::size_t>(edit.CursorPos), Fields.FillCharacter);
  edit.Changed = true;
  // Inserting into a full field loses its last character here: "A" before "MILK" at width 4 leaves
  // "AMIL".
  ShowField(field, edit);
  ++edit.CursorPos;
  PlaceCursor(field, edit);
}

void TrimBlanks(std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  // With no trailing blanks the position equals the size, and erase removes nothing.
  text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace grocer
