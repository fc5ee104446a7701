/* quorlane: orders dotted object identifiers numerically for Python programs.
 *
 * compareOids(a, b) scans the two texts character by character. At the first
 * difference it compares the components that hold it as numbers (read the way
 * atoi reads them), so 1.3.6.1.9 orders before 1.3.6.1.10. Texts that read as
 * equal numbers fall back to their lengths: 1.01 orders after 1.1.
 *
 * The module stands alone: it links nothing of the tool and keeps no state. */

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stddef.h>
#include <string.h>

/* One dotted text with its length, so that every read can be checked against it. */
typedef struct {
  const char* chars;
  size_t length;
} OidText;

/* The number a component reads as: a sign and its significant decimal digits.
 * Keeping the digits instead of an int lets components of any length compare
 * exactly, where atoi's 32-bit arithmetic would overflow. */
typedef struct {
  int negative;
  const char* digits; /* first significant digit */
  size_t count;       /* number of significant digits; 0 stands for zero */
} ComponentValue;

static int isAtoiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

static int signOf(int value) { return (value > 0) - (value < 0); }

/* componentStart returns the position just after the nearest "." before pos, or 0. */
static size_t componentStart(OidText text, size_t pos) {
  while (pos > 0 && text.chars[pos - 1] != '.') {
    --pos;
  }
  return pos;
}

/* componentEnd returns the position of the first "." at or after pos, or the text's length. */
static size_t componentEnd(OidText text, size_t pos) {
  while (pos < text.length && text.chars[pos] != '.') {
    ++pos;
  }
  return pos;
}

/* readComponent reads the component text [start, end) as atoi would: leading
 * white space, an optional sign, then decimal digits up to the first other character. */
static ComponentValue readComponent(OidText text, size_t start, size_t end) {
  size_t cursor = start;
  ComponentValue value = {0, text.chars + cursor, 0};
  while (cursor < end && isAtoiSpace(text.chars[cursor])) {
    ++cursor;
  }
  if (cursor < end && (text.chars[cursor] == '+' || text.chars[cursor] == '-')) {
    value.negative = text.chars[cursor] == '-';
    ++cursor;
  }
  while (cursor < end && text.chars[cursor] == '0') {
    ++cursor;
  }
  value.digits = text.chars + cursor;
  while (cursor < end && isDecimalDigit(text.chars[cursor])) {
    ++cursor;
    ++value.count;
  }
  if (value.count == 0) {
    value.negative = 0; /* "-0", "-" and no digits all read as zero */
  }
  return value;
}

/* compareMagnitudes orders two digit runs without leading zeros: more digits is larger. */
static int compareMagnitudes(ComponentValue a, ComponentValue b) {
  if (a.count != b.count) {
    return a.count < b.count ? -1 : 1;
  }
  return signOf(memcmp(a.digits, b.digits, a.count));
}

static int compareComponentValues(ComponentValue a, ComponentValue b) {
  if (a.negative != b.negative) {
    return a.negative ? -1 : 1;
  }
  int order = compareMagnitudes(a, b);
  return a.negative ? -order : order;
}

/* compareComponentsAt compares, as numbers, the components holding posA in a and posB in b. */
static int compareComponentsAt(OidText a, size_t posA, OidText b, size_t posB) {
  ComponentValue valueA = readComponent(a, componentStart(a, posA), componentEnd(a, posA));
  ComponentValue valueB = readComponent(b, componentStart(b, posB), componentEnd(b, posB));
  return compareComponentValues(valueA, valueB);
}

static int compareLengths(OidText a, OidText b) {
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

/* The character scan cannot decide: the texts no longer agree on where a component starts. */
enum { kPositionsDiverged = 2 };

/* scanCharacters walks both texts at the same position. At a difference it compares
 * the components holding it; equal numbers of the same text length (+1 and 01) let
 * the scan go on. When none decides, the shorter text orders first. Equal numbers of
 * different text length (01 and 1) end the scan with kPositionsDiverged: from there
 * on one position no longer points into matching components of the two texts, and
 * going on would compare characters of unrelated components (003.7 would equal
 * 3.3.7). */
static int scanCharacters(OidText a, OidText b) {
  size_t shorter = a.length < b.length ? a.length : b.length;
  for (size_t i = 0; i < shorter; ++i) {
    if (a.chars[i] == b.chars[i]) {
      continue;
    }
    int order = compareComponentsAt(a, i, b, i);
    if (order != 0) {
      return order;
    }
    if (componentEnd(a, i) != componentEnd(b, i)) {
      return kPositionsDiverged;
    }
  }
  return compareLengths(a, b);
}

/* scanComponents walks each text with its own position, so that matching components
 * stay paired even when equal numbers are written with different lengths. At a
 * difference the components holding it are compared; when they are equal, both
 * positions move to their components' ends. A text that runs out first orders
 * first; when both run out together, the shorter text orders first. */
static int scanComponents(OidText a, OidText b) {
  size_t posA = 0;
  size_t posB = 0;
  while (posA < a.length && posB < b.length) {
    if (a.chars[posA] == b.chars[posB]) {
      ++posA;
      ++posB;
      continue;
    }
    int order = compareComponentsAt(a, posA, b, posB);
    if (order != 0) {
      return order;
    }
    posA = componentEnd(a, posA);
    posB = componentEnd(b, posB);
  }
  if (posA < a.length) {
    return 1; /* b ran out first */
  }
  if (posB < b.length) {
    return -1; /* a ran out first */
  }
  return compareLengths(a, b);
}

/* compareOidTexts returns -1, 0 or 1 as a orders before, with or after b. */
static int compareOidTexts(OidText a, OidText b) {
  int order = scanCharacters(a, b);
  return order == kPositionsDiverged ? scanComponents(a, b) : order;
}

/* compareOids(a, b) is the Python entry: two str arguments, an int result. */
static PyObject* compareOids(PyObject* self, PyObject* args) {
  (void)self;
  const char* a = NULL;
  const char* b = NULL;
  if (!PyArg_ParseTuple(args, "ss", &a, &b)) {
    return NULL;
  }
  OidText left = {a, strlen(a)};
  OidText right = {b, strlen(b)};
  return Py_BuildValue("i", compareOidTexts(left, right));
}

static PyMethodDef quorlaneMethods[] = {
    {"compareOids", compareOids, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef quorlaneModule = {
    PyModuleDef_HEAD_INIT,
    "quorlane",      /* m_name */
    NULL,            /* m_doc */
    0,               /* m_size: the module keeps no state */
    quorlaneMethods, /* m_methods */
    NULL,            /* m_slots */
    NULL,            /* m_traverse */
    NULL,            /* m_clear */
    NULL,            /* m_free */
};

/* PyInit_quorlane creates the module object when Python imports quorlane. */
PyMODINIT_FUNC PyInit_quorlane(void) { return PyModule_Create(&quorlaneModule); }
