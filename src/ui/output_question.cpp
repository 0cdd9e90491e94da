/*
 * Asks a question and reads single keys until one is an accepted letter, putting the cursor back
 * in the answer column before each read.
 */
#include "output_question.h"

#include "crt.h"

namespace grocer {

namespace {

constexpr int QuestionRow = 10;

}  // namespace

char AskScreenOrPrinter(std::string_view question, int answerColumn) {
  GotoXY(10, QuestionRow);
  ClrEol();
  Write(question);
  char answer = ' ';
  while (answer != 'S' && answer != 'P') {
    GotoXY(answerColumn, QuestionRow);
    answer = UpCase(static_cast<char>(ReadKeyNoEcho()));
  }
  GotoXY(answerColumn, QuestionRow);
  WriteChar(answer);
  return answer;
}

}  // namespace grocer
