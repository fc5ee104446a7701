/* The OID text order of the quorlane Python module (compareOidTexts, the
 * core of quorlane.compareOids). After a mode octet the input holds up to
 * three texts separated by NUL octets (a Python str handed to the module
 * cannot contain NUL). For any texts every text equals itself and swapping
 * the arguments negates the result. For dotted decimal OIDs the order must
 * also be transitive, so that a sort can use it: in odd mode every octet
 * becomes a digit or a dot, and texts with an empty component are skipped.
 * Other texts compare characters through atoi and the length rule, which
 * is not transitive on them: "-" equals "\r", "\r" orders after "-1", yet
 * "-" (a prefix of "-1") orders before "-1". */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "pymodule/quorlane.c"

static void fail(const char* what) {
  fprintf(stderr, "property failed: %s\n", what);
  abort();
}

/* hasEmptyComponent tells whether text is empty, starts or ends with a dot
 * or holds two dots in a row. */
static int hasEmptyComponent(OidText text) {
  if (text.length == 0 || text.chars[0] == '.' || text.chars[text.length - 1] == '.') {
    return 1;
  }
  for (size_t i = 1; i < text.length; ++i) {
    if (text.chars[i] == '.' && text.chars[i - 1] == '.') {
      return 1;
    }
  }
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) {
    return 0;
  }
  const int dotted = data[0] & 1;
  ++data;
  --size;
  /* The texts are copies (exactly as long) so that the dotted mode can
   * rewrite them; reads past a text are caught all the same. */
  char* copy = (char*)malloc(size + 1);
  for (size_t i = 0; i < size; ++i) {
    copy[i] = dotted && data[i] != 0 ? "0123456789."[data[i] % 11] : (char)data[i];
  }
  OidText texts[3] = {{"", 0}, {"", 0}, {"", 0}};
  size_t count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= size && count < 3; ++i) {
    if (i == size || copy[i] == 0) {
      texts[count].chars = copy + start;
      texts[count].length = i - start;
      ++count;
      start = i + 1;
    }
  }
  if (dotted) {
    for (size_t t = 0; t < count; ++t) {
      if (hasEmptyComponent(texts[t])) {
        free(copy);
        return 0;
      }
    }
  }
  int order[3][3];
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      order[i][j] = compareOidTexts(texts[i], texts[j]);
      if (order[i][j] < -1 || order[i][j] > 1) {
        fail("result is -1, 0 or 1");
      }
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    if (order[i][i] != 0) {
      fail("a text equals itself");
    }
    for (size_t j = 0; j < 3; ++j) {
      if (order[i][j] != -order[j][i]) {
        fail("swapping the texts negates the order");
      }
      for (size_t k = 0; k < 3 && dotted; ++k) {
        if (order[i][j] <= 0 && order[j][k] <= 0 && order[i][k] > 0) {
          fail("the order is transitive");
        }
      }
    }
  }
  free(copy);
  return 0;
}
