/*
 * Tests a form editor for fixed-width text fields, driven by scripted keys on a headless screen.
 * The first test passes keys straight to HandleKey and inspects the EditState. The form tests set
 * the colours, define fields bound to local variables, queue a script and let EditForm run until a
 * key ends it. Results are then read from the bound variables, the ending key and the screens
 * captured at the key reads.
 */
#include <gtest/gtest.h>

#include "crt.h"
#include "fields.h"
#include "scenario.h"

namespace grocer {
namespace {

using FieldsTest = testing::HeadlessFixture;

// One key script run against one field. The cursor is the expected 1-based cell, which can be
// width + 1 after the last cell has been typed into.
struct EditorCase {
  const char* what;
  std::string start;
  int width;
  FieldType type;
  const char* keys;
  std::string text;
  int cursor;
  bool changed;  // a key typed or deleted a character
};

// Right stops at the last cell, but typing moves one beyond it: with a width of 2, the keys 123
// store 12, leave the cursor at 3 and lose the third digit. End goes to the last character, not
// past it, so D after End turns ABC into ABD.
TEST_F(FieldsTest, LineEditorKeys) {
  constexpr FieldType Any = FieldType::AnyCharacter;
  constexpr FieldType Number = FieldType::Number;
  constexpr FieldType Mark = FieldType::DeleteMark;
  // Typing beyond the text pads it with a blank, placed differently in each mode. From AB with the
  // cursor on cell 4, X gives "AB X" when overwriting and "ABX " when inserting, and the cursor
  // moves to 5 both times. Inserting into a full field drops its last character, so ABCDE becomes
  // ZABCD.
  for (const EditorCase& c : {
           EditorCase{"overwrite past the end", "AB", 5, Any, "<Right><Right><Right>X", "AB X", 5,
                      true},
           EditorCase{"insert past the end", "AB", 5, Any, "<Ins><Right><Right><Right>X", "ABX ", 5,
                      true},
           EditorCase{"insert into a full field", "ABCDE", 5, Any, "<Ins>Z", "ZABCD", 2, true},
           EditorCase{"end then overwrite", "ABC", 5, Any, "<End>D", "ABD", 4, true},
           EditorCase{"end on empty text", "", 5, Any, "<End>", "", 1, false},
           EditorCase{"right stops at the last cell", "ABCDE", 5, Any, "<End><Right><Right>",
                      "ABCDE", 5, false},
           EditorCase{"left and backspace stop at cell 1", "XY", 5, Any, "<Left><BS>", "XY", 1,
                      false},
           EditorCase{"typing into the last cell", "", 2, Any, "123", "12", 3, true},
           EditorCase{"backspace", "AB", 5, Any, "<End><BS>", "B", 1, true},
           EditorCase{"backspace past the text", "A", 5, Any, "<Right><Right><Right><BS>", "A", 3,
                      false},
           EditorCase{"del", "ABC", 5, Any, "<Right><Del>", "AC", 2, true},
           EditorCase{"del past the text", "A", 5, Any, "<Right><Right><Del>", "A", 3, false},
           EditorCase{"home", "ABC", 5, Any, "<End><Home>x", "xBC", 2, true},
           EditorCase{"a number refuses sign, comma, letters", "", 5, Number, "-,a1.5", "1.5", 4,
                      true},
           EditorCase{"a mark takes only D and d", "", 1, Mark, "xd", "d", 2, true},
           EditorCase{"controls and F2 do nothing", "AB", 5, Any, "<Tab><F2>\x01", "AB", 1, false},
           EditorCase{"characters 28 to 255", "", 3, Any, "\x1b\x1c\xff", "\x1c\xff", 3, true},
           EditorCase{"refused characters", "5", 2, Number, "-,a<Right>x", "5", 2, false},
           EditorCase{"the same character typed over itself", "5", 2, Number, "5", "5", 2, true},
       }) {
    const std::string keys = KeyScript(c.keys);
    Platform().AddKeys(keys);
    std::string value = c.start;
    const FieldRecord field{{.col = 10, .row = 5}, c.width, FieldMode::AsEdited, c.type, &value};
    EditState edit;
    edit.EditText = c.start;
    ShowField(field, edit);
    int key = 0;
    // A key can take two reads, so the loop runs until the script is used up instead of counting
    // keys. This also leaves nothing queued for the next case.
    while (Platform().KeysLeft() > 0)
      HandleKey(field, edit, key);
    EXPECT_EQ(edit.EditText, c.text) << c.what;
    EXPECT_EQ(edit.CursorPos, c.cursor) << c.what;
    // Cell 1 is at column 10, so a cursor of 5 must show at column 14.
    EXPECT_EQ(WhereX(), 10 + c.cursor - 1) << c.what;
    // The flag follows keys, not a comparison of texts: 5 typed over 5 sets it, while a refused
    // letter or a Backspace beyond the text does not.
    EXPECT_EQ(edit.Changed, c.changed) << c.what;
  }
}

TEST_F(FieldsTest, ModesTrimOnLeaving) {
  struct Case {
    FieldMode mode;
    std::string start;
    std::string stored;
    const char* what;
  };
  // The first three texts fill the 5 cells exactly, so cutting to the width plays no part.
  // Trimming takes blanks from both ends.
  for (const Case& c : {Case{FieldMode::AsEdited, "  12 ", "  12 ", "as edited"},
                        Case{FieldMode::TrimmedOnLeaving, "  12 ", "12", "trimmed"},
                        Case{FieldMode::EmptiedWhenDefined, "  12 ", "", "emptied"},
                        Case{FieldMode::TrimmedOnLeaving, "   ", "", "trimmed to nothing"}}) {
    std::string value = c.start;
    SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
    DefineField({.col = 1, .row = 1}, 5, c.mode, value, FieldType::AnyCharacter);
    // Checked before EditForm runs, because DefineField alone must have emptied the caller's
    // string.
    if (c.mode == FieldMode::EmptiedWhenDefined) {
      EXPECT_EQ(value, "") << "emptied when defined";
    }
    SetKeys("<PgDn>");
    int key = 0;
    EditForm(key);
    EXPECT_EQ(key, KeyPgDn);
    EXPECT_EQ(value, c.stored) << c.what;
  }
}

TEST_F(FieldsTest, LongTextShownWholeThenCutWhenEntered) {
  std::string value = "ABCDEFG";
  SetFieldColors(14, 15, '_', EscapeMode::EndsForm);
  DefineField({.col = 3, .row = 2}, 5, FieldMode::AsEdited, value, FieldType::AnyCharacter);
  // Defining the field draws all 7 characters although the field has only 5 cells.
  EXPECT_EQ(ScreenText(Screen(), 2, 3, 9), "ABCDEFG");
  SetKeys("<F1>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(value, "ABCDE");
  // Entering the field rewrites its 5 cells, so F and G stay visible beyond them although the
  // stored text has lost them.
  EXPECT_EQ(ScreenText(Screen(), 2, 3, 9), "ABCDEFG") << "the cut text covers only 5 cells";
}

// A form keeps a value its field cannot show exactly while the user leaves the field
// alone: trimming and cutting by the editor are not the user's changes, every typed or
// deleted character is, whichever key ends the field.
TEST_F(FieldsTest, EditedTellsTheUsersChangesFromTheEditors) {
  struct Case {
    const char* what;
    std::string start;
    FieldMode mode;
    const char* keys;
    std::string stored;
    bool edited;
  };
  // The typed case stores the same "5" as the first case, so only the flag tells them apart. The
  // last case leaves and re-enters the only field with Enter, and the flag must survive the second
  // visit.
  for (const Case& c : {
           Case{"entered and left", " 5", FieldMode::TrimmedOnLeaving, "<F1>", "5", false},
           Case{"cut when entered", "150", FieldMode::AsEdited, "<Enter><F1>", "15", false},
           Case{"moved over", "12", FieldMode::AsEdited, "<End><Left><Home><Ins><F1>", "12", false},
           Case{"a refused key", "12", FieldMode::AsEdited, "-<F1>", "12", false},
           Case{"typed", " 5", FieldMode::TrimmedOnLeaving, "<Right>5<F1>", "5", true},
           Case{"deleted", "12", FieldMode::AsEdited, "<Del><F1>", "2", true},
           Case{"typed, then Esc", "12", FieldMode::AsEdited, "3<Esc>", "32", true},
           Case{"typed on a visit before", "12", FieldMode::AsEdited, "3<Enter><F1>", "32", true},
       }) {
    FieldText value{c.start};
    SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
    DefineField({.col = 1, .row = 1}, 2, c.mode, value, FieldType::Number);
    SetKeys(c.keys);
    int key = 0;
    EditForm(key);
    EXPECT_EQ(value.Text, c.stored) << c.what;
    EXPECT_EQ(value.Edited, c.edited) << c.what;
  }
}

TEST_F(FieldsTest, FillCharacterAndColours) {
  std::string first = "AB";
  std::string second = "C";
  SetFieldColors(14, 15, '_', EscapeMode::EndsForm);
  DefineField({.col = 1, .row = 1}, 4, FieldMode::AsEdited, first, FieldType::AnyCharacter);
  DefineField({.col = 1, .row = 2}, 4, FieldMode::AsEdited, second, FieldType::AnyCharacter);
  SetKeys("<Down><F1>");
  int key = 0;
  EditForm(key);
  // Grid 0 is the screen at the first key read, when the first field is being edited. Attribute 14
  // then covers its fill characters as well as its text.
  const CellGrid& atFirst = Platform().GridsAtKeys()[0];
  EXPECT_EQ(ScreenRowsText(atFirst)[0].substr(0, 4), "AB__");
  EXPECT_EQ(atFirst[0][0].attr, 14);
  EXPECT_EQ(atFirst[0][3].attr, 14);
  const CellGrid& atSecond = Platform().GridsAtKeys()[2];  // <Down> is two reads
  EXPECT_EQ(atSecond[0][0].attr, 15) << "left in the normal colour";
  EXPECT_EQ(atSecond[1][0].attr, 14);
  EXPECT_EQ(TextAttr(), 15);
}

TEST_F(FieldsTest, EscapeModes) {
  std::string value = "old";
  SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
  DefineField({.col = 1, .row = 1}, 5, FieldMode::AsEdited, value, FieldType::AnyCharacter);
  SetKeys("xy<Esc>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(key, KeyEsc);
  EXPECT_EQ(value, "xyd") << "the text typed so far is stored";

  // The second form starts from the "xyd" stored by the first, so z typed on cell 1 gives "zyd".
  SetFieldColors(14, 15, ' ', EscapeMode::Ignored);
  DefineField({.col = 1, .row = 1}, 5, FieldMode::AsEdited, value, FieldType::AnyCharacter);
  SetKeys("<Esc>z<F1>");
  EditForm(key);
  EXPECT_EQ(key, KeyF1);
  EXPECT_EQ(value, "zyd") << "Esc is ignored and the field goes on";
}

TEST_F(FieldsTest, MovingBetweenFieldsWrapsAndReentersInOverwriteMode) {
  std::string a = "XY";
  std::string b;
  std::string c;
  SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
  DefineField({.col = 1, .row = 1}, 3, FieldMode::AsEdited, a, FieldType::AnyCharacter);
  DefineField({.col = 1, .row = 2}, 3, FieldMode::AsEdited, b, FieldType::AnyCharacter);
  DefineField({.col = 1, .row = 3}, 3, FieldMode::AsEdited, c, FieldType::AnyCharacter);
  // Insert in the first field; Enter, Down, Enter wrap back to it in overwrite mode;
  // Up from the first goes to the last.
  SetKeys("<Ins>1<Enter>2<Down>3<Enter>4<Up>5<Up><Up>6<PgUp>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(key, KeyPgUp);
  EXPECT_EQ(a, "6XY");
  EXPECT_EQ(b, "2");
  EXPECT_EQ(c, "5");
}

TEST_F(FieldsTest, OneFieldFormReentersTheSameField) {
  std::string value = "AB";
  SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
  DefineField({.col = 1, .row = 1}, 3, FieldMode::AsEdited, value, FieldType::AnyCharacter);
  // End and x give "Ax". Enter and Up both return to cell 1 of the same field, so y and then z
  // replace the first character.
  SetKeys("<End>x<Enter>y<Up>z<F1>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(value, "zx");
}

TEST_F(FieldsTest, EmptyFormWaitsForDoneOrQuit) {
  SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
  SetKeys("a<PgDn><Enter><Esc>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(key, KeyEsc);
  // PgDn ends a form that has fields, but here it is read and passed over like a and Enter. The
  // empty queue shows that Esc was the key that ended the form.
  EXPECT_EQ(Platform().KeysLeft(), 0u);
}

// The offset keeps special keys clear of the characters 0 to 255: F1 has scan code 59 and so
// becomes 315.
TEST_F(FieldsTest, ReadKeyCodeAddsTheScanCodeTo256) {
  SetKeys("a<F1><Del><Enter>");
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), KeyF1);
  EXPECT_EQ(ReadKeyCode(), KeyDel);
  EXPECT_EQ(ReadKeyCode(), KeyEnter);
}

}  // namespace
}  // namespace grocer
