#include <gtest/gtest.h>

#include "crt.h"
#include "fields.h"
#include "scenario.h"

namespace grocer {
namespace {

class FieldsTest : public testing::HeadlessFixture {
 protected:
  FieldsTest() { InitFields(); }
};

struct EditorCase {
  const char* what;
  std::string start;
  int width;
  char type;
  const char* keys;
  std::string text;
  int cursor;
};

TEST_F(FieldsTest, LineEditorKeys) {
  for (const EditorCase& c : {
           EditorCase{"overwrite past the end", "AB", 5, 'L', "<Right><Right><Right>X", "AB X", 5},
           EditorCase{"insert past the end", "AB", 5, 'L', "<Ins><Right><Right><Right>X", "ABX ",
                      5},
           EditorCase{"insert into a full field", "ABCDE", 5, 'L', "<Ins>Z", "ZABCD", 2},
           EditorCase{"end then overwrite", "ABC", 5, 'L', "<End>D", "ABD", 4},
           EditorCase{"end on empty text", "", 5, 'L', "<End>", "", 1},
           EditorCase{"right stops at the last cell", "ABCDE", 5, 'L', "<End><Right><Right>",
                      "ABCDE", 5},
           EditorCase{"left and backspace stop at cell 1", "XY", 5, 'L', "<Left><BS>", "XY", 1},
           EditorCase{"typing into the last cell", "", 2, 'L', "123", "12", 3},
           EditorCase{"backspace", "AB", 5, 'L', "<End><BS>", "B", 1},
           EditorCase{"backspace past the text", "A", 5, 'L', "<Right><Right><Right><BS>", "A", 3},
           EditorCase{"del", "ABC", 5, 'L', "<Right><Del>", "AC", 2},
           EditorCase{"del past the text", "A", 5, 'L', "<Right><Right><Del>", "A", 3},
           EditorCase{"home", "ABC", 5, 'L', "<End><Home>x", "xBC", 2},
           EditorCase{"N refuses sign, comma, letters", "", 5, 'N', "-,a1.5", "1.5", 4},
           EditorCase{"D takes only D and d", "", 1, 'D', "xd", "d", 2},
           EditorCase{"other types take nothing", "AB", 5, 'X', "z<Del>", "B", 1},
           EditorCase{"controls and F2 do nothing", "AB", 5, 'L', "<Tab><F2>\x01", "AB", 1},
           EditorCase{"characters 28 to 255", "", 3, 'L', "\x1b\x1c\xff", "\x1c\xff", 3},
       }) {
    const std::string keys = KeyScript(c.keys);
    Platform().AddKeys(keys);
    std::string value = c.start;
    const FieldRecord field{
        {10, 5}, c.width, FieldMode::AsEdited, static_cast<FieldType>(c.type), &value};
    EditState edit;
    edit.EditText = c.start;
    ShowField(field, edit);
    int key = 0;
    while (Platform().KeysLeft() > 0)
      HandleKey(field, edit, key);
    EXPECT_EQ(edit.EditText, c.text) << c.what;
    EXPECT_EQ(edit.CursorPos, c.cursor) << c.what;
    EXPECT_EQ(WhereX(), 10 + c.cursor - 1) << c.what;
  }
}

TEST_F(FieldsTest, ModesTrimOnLeaving) {
  struct Case {
    int mode;
    std::string start;
    std::string stored;
  };
  for (const Case& c : {Case{1, "  12 ", "  12 "}, Case{0, "  12 ", "  12 "},
                        Case{2, "  12 ", "12"}, Case{3, "  12 ", ""}, Case{2, "   ", ""}}) {
    std::string value = c.start;
    SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
    DefineField({1, 1}, 5, static_cast<FieldMode>(c.mode), value, FieldType::AnyCharacter);
    if (c.mode >= 3) {
      EXPECT_EQ(value, "") << "emptied when defined";
    }
    SetKeys("<PgDn>");
    int key = 0;
    EditForm(key);
    EXPECT_EQ(key, KeyPgDn);
    EXPECT_EQ(value, c.stored) << "mode " << c.mode;
  }
}

TEST_F(FieldsTest, LongTextShownWholeThenCutWhenEntered) {
  std::string value = "ABCDEFG";
  SetFieldColors(14, 15, '_', EscapeMode::EndsForm);
  DefineField({3, 2}, 5, FieldMode::AsEdited, value, FieldType::AnyCharacter);
  EXPECT_EQ(ScreenText(Screen(), 2, 3, 9), "ABCDEFG");
  SetKeys("<F1>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(value, "ABCDE");
  EXPECT_EQ(ScreenText(Screen(), 2, 3, 9), "ABCDEFG") << "the cut text covers only 5 cells";
}

TEST_F(FieldsTest, FillCharacterAndColours) {
  std::string first = "AB";
  std::string second = "C";
  SetFieldColors(14, 15, '_', EscapeMode::EndsForm);
  DefineField({1, 1}, 4, FieldMode::AsEdited, first, FieldType::AnyCharacter);
  DefineField({1, 2}, 4, FieldMode::AsEdited, second, FieldType::AnyCharacter);
  SetKeys("<Down><F1>");
  int key = 0;
  EditForm(key);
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
  DefineField({1, 1}, 5, FieldMode::AsEdited, value, FieldType::AnyCharacter);
  SetKeys("xy<Esc>");
  int key = 0;
  EditForm(key);
  EXPECT_EQ(key, KeyEsc);
  EXPECT_EQ(value, "xyd") << "the text typed so far is stored";

  SetFieldColors(14, 15, ' ', EscapeMode::Ignored);
  DefineField({1, 1}, 5, FieldMode::AsEdited, value, FieldType::AnyCharacter);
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
  DefineField({1, 1}, 3, FieldMode::AsEdited, a, FieldType::AnyCharacter);
  DefineField({1, 2}, 3, FieldMode::AsEdited, b, FieldType::AnyCharacter);
  DefineField({1, 3}, 3, FieldMode::AsEdited, c, FieldType::AnyCharacter);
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
  DefineField({1, 1}, 3, FieldMode::AsEdited, value, FieldType::AnyCharacter);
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
  EXPECT_EQ(Platform().KeysLeft(), 0u);
}

TEST_F(FieldsTest, ReadKeyCodeAddsTheScanCodeTo256) {
  SetKeys("a<F1><Del><Enter>");
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), KeyF1);
  EXPECT_EQ(ReadKeyCode(), KeyDel);
  EXPECT_EQ(ReadKeyCode(), KeyEnter);
}

}  // namespace
}  // namespace grocer
