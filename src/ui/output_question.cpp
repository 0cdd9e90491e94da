/*
 * Asks a question with two accepted letters. The cursor goes back to the answer column before each
 * key, so a rejected key is simply read again with nothing to erase.
 */
#include "output_question.h"

#include "crt.h"

namespace grocer {

namespace {

constexpr int QuestionRow = 10;

}  // namespace

char AskScreenOrPrinter(std::string_view question, int answerColumn) {
  GotoXY(Position{.col = 10, .row = QuestionRow});
  ClrEol();
  Write(question);
  char answer = ' ';
  while (answer != 'S' && answer != 'P') {
    GotoXY(Position{.col = answerColumn, .row = QuestionRow});
    answer = UpCase(static_cast<char>(ReadKeyNoEcho()));
  }
  GotoXY(Position{.col = answerColumn, .row = QuestionRow});
  WriteChar(answer);
  return answer;
}

}  // namespace grocer
