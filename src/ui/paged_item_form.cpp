#include "paged_item_form.h"

#include "crt.h"
#include "fields.h"

namespace grocer {

bool PagedItemForm(int count, const DrawItemRow& drawRow) {
  bool quit = false;
  int n = 0;
  int r = 0;
  do {
    ++r;
    ++n;
    if (r > PageRows || n > count) {
      int key = 0;
      EditForm(key);
      ClearFields();
      if (key == KeyF1) {
        n = count + 1;
      } else if (key == KeyPgUp) {
        n = n - 40 >= 1 ? n - 40 : 1;
      } else if (key == KeyPgDn) {
        if (n > count) n = n - r + 1;
      } else if (key == KeyEsc) {
        n = count + 1;
        quit = true;
      }
      ClrScr();
      r = 1;
    }
    if (n <= count) drawRow(n, r);
  } while (n <= count);
  return quit || count == 0;
}

}  // namespace grocer
