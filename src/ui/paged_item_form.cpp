#include "paged_item_form.h"

#include <algorithm>

#include "crt.h"
#include "fields.h"

namespace grocer {

// n is the item drawn next and r its row on the page. A page is complete, and edited,
// when its PageRows rows are drawn (r = PageRows + 1, n one past the page's last item) or
// the items run out (n = count + 1). The key then sets n to the first item of the page to
// draw: the next page starts where the loop already is; two pages back from n is the page
// before a full page (from a shorter last page it is two pages' items back, which need
// not start a page); n - r + 1 is the first item of the last page again, which PgDn
// cannot leave.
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
        n = std::max(n - 2 * PageRows, 1);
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
