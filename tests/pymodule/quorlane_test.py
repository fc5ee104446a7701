"""Tests of the quorlane extension module: numeric ordering of dotted OID texts."""

import functools
import itertools
import os
import random
import subprocess
import sys
import unittest

import quorlane

# (a, b, expected compareOids(a, b)); every row is also checked reversed.
ORDER_CASES = [
    # Equal and empty texts.
    ("1.3.6.1", "1.3.6.1", 0),
    ("", "", 0),
    ("", "1", -1),
    # Components compare as numbers, not as characters.
    ("1.3.6.1.2.1.1.9.0", "1.3.6.1.2.1.1.10.0", -1),
    ("1.3.6.1.2", "1.3.6.1.10", -1),
    ("1.3.10", "1.3.9", 1),
    ("2.1", "10.1", -1),
    ("1.3.6.1.4.1.9", "1.3.6.1.4.1.311", -1),
    # A strict prefix orders first.
    ("1.3.6", "1.3.6.1", -1),
    ("1.3.6.1.4", "1.3.6.1.4.1", -1),
    ("1.5", "1.5.0", -1),
    ("1.3", "1.35", -1),
    # The differing character decides between 50 and 5.
    ("1.50", "1.5.0", 1),
    # Equal numbers written with leading zeros fall back to the length rule.
    ("1.01", "1.1", 1),
    ("1.001.5", "1.1.5", 1),
    ("01.5", "1.5", 1),
    ("1.01", "01.1", 0),
    ("1.0", "1.00", -1),
    # Once equal numbers of different text length put the two texts out of step,
    # the comparison goes on with matching components.
    ("1.005", "1.5.0", -1),
    ("01.10", "1.9", 1),
    # The same goes when the characters after the leading zeros happen to agree:
    # 003.7 is 3.7, which orders after 3.3.7 (a single position for both texts
    # would read 003.7 and 3.3.7 as equal).
    ("003.7", "3.3.7", 1),
    ("3.3.7", "3.7", -1),
    ("003.7", "3.7", 1),
    ("1.02.5", "1.2.2.5", 1),
    # A leading dot is an empty first component, which reads as 0.
    (".1.3", "1.3", -1),
    (".1.3", ".1.3", 0),
    (".1.3", ".1.4", -1),
    (".5", "0.5", -1),
    # Non-numeric characters read as atoi reads them.
    ("1.x", "1.0", 0),
    # "1x5" is the single component 1 (atoi stops at x), so 1.5 orders after it.
    ("1.5", "1x5", 1),
    ("1.x", "1.1", -1),
    ("1.3x", "1.3y", 0),
    ("1.3x.5", "1.3y.4", 1),
    ("1.2x", "1.10", -1),
    ("1. 7", "1.7", 1),
    ("1.+7", "1.7", 1),
    ("1.-1", "1.0", -1),
    ("1.-5", "1.-3", -1),
    ("1.-", "1.-5", -1),
    ("1.\u00e9", "1.1", -1),
    # Components beyond 32 bits compare exactly instead of wrapping around.
    ("1.4294967296", "1.1", 1),
    ("1.2147483648", "1.2147483647", 1),
    ("1.4294967297.0", "1.2.0", 1),
    ("1.99999999999999999999", "1.100000000000000000000", -1),
    ("1.-2147483649", "1.-2147483648", -1),
]

# Argument lists that PyArg_ParseTuple with "ss" rejects with a TypeError.
BAD_ARGUMENTS = [
    (),
    ("1.3",),
    ("1.3", "1.3", "1.3"),
    (1, "1.3"),
    ("1.3", 1),
    ("1.3", None),
    (b"1.3", "1.3"),
    (1.3, 1.3),
]


def _start(text, i):
    while i > 0 and text[i - 1] != ord("."):
        i -= 1
    return i


def _atoi(text, start):
    pos = start
    while pos < len(text) and text[pos] in b" \t\n\v\f\r":
        pos += 1
    sign = 1
    if pos < len(text) and text[pos] in b"+-":
        sign = -1 if text[pos] == ord("-") else 1
        pos += 1
    digits = b""
    while pos < len(text) and text[pos] in b"0123456789":
        digits += text[pos:pos + 1]
        pos += 1
    return sign * int(digits) if digits else 0


def _end(text, i):
    while i < len(text) and text[i] != ord("."):
        i += 1
    return i


def _character_scan(a, b):
    """Runs the plain character scan over two byte texts.

    Returns None once equal numbers of different text length have put the
    texts out of step, because one position then no longer points into
    matching components of the two texts.
    """
    for i in range(min(len(a), len(b))):
        if a[i] == b[i]:
            continue
        value_a, value_b = _atoi(a, _start(a, i)), _atoi(b, _start(b, i))
        if value_a != value_b:
            return -1 if value_a < value_b else 1
        if _end(a, i) != _end(b, i):
            return None
    return (len(a) > len(b)) - (len(a) < len(b))


class CompareOidsTest(unittest.TestCase):
    def test_order_table(self):
        for a, b, expected in ORDER_CASES:
            with self.subTest(a=a, b=b):
                self.assertEqual(quorlane.compareOids(a, b), expected)
            with self.subTest(a=b, b=a):
                self.assertEqual(quorlane.compareOids(b, a), -expected)

    def test_result_is_int(self):
        self.assertIs(type(quorlane.compareOids("1.2", "1.10")), int)

    def test_bad_arguments_raise_type_error(self):
        for args in BAD_ARGUMENTS:
            with self.subTest(args=args):
                with self.assertRaises(TypeError):
                    quorlane.compareOids(*args)
        with self.assertRaises(TypeError):
            quorlane.compareOids(a="1.3", b="1.4")

    def test_embedded_nul_is_rejected(self):
        # "s" hands over a NUL-terminated text, so a str holding NUL cannot pass.
        with self.assertRaises(ValueError):
            quorlane.compareOids("1.3\x00.5", "1.3")

    def test_agrees_with_character_scan_on_small_texts(self):
        # Every text of up to four characters from a small alphabet, in every pair.
        texts = [
            "".join(chars)
            for length in range(5)
            for chars in itertools.product("10.-x", repeat=length)
        ]
        for a, b in itertools.product(texts, repeat=2):
            result = quorlane.compareOids(a, b)
            if result != -quorlane.compareOids(b, a):
                self.fail(f"compareOids({a!r}, {b!r}) is not the reverse of the swapped call")
            expected = _character_scan(a.encode(), b.encode())
            if expected is not None and result != expected:
                self.fail(f"compareOids({a!r}, {b!r}) = {result}, character scan gives {expected}")

    def test_order_of_dotted_numbers_is_transitive(self):
        # Dotted decimal texts of up to four characters, leading zeros included:
        # a sort relies on a <= b and b <= c giving a <= c.
        texts = [
            "".join(chars)
            for length in range(1, 5)
            for chars in itertools.product("10.", repeat=length)
            if "".join(chars).split(".").count("") == 0
        ]
        order = {(a, b): quorlane.compareOids(a, b) for a in texts for b in texts}
        for a, b, c in itertools.product(texts, repeat=3):
            if order[a, b] <= 0 and order[b, c] <= 0 and order[a, c] > 0:
                self.fail(f"{a!r} <= {b!r} <= {c!r} but {a!r} orders after {c!r}")

    def test_sorting_gives_numeric_order(self):
        oids = [
            "1.3.6.1",
            "1.3.6.1.2.1.1.1.0",
            "1.3.6.1.2.1.1.2.0",
            "1.3.6.1.2.1.1.9.0",
            "1.3.6.1.2.1.1.10.0",
            "1.3.6.1.2.1.1.11.0",
            "1.3.6.1.2.1.2.2.1.10.1",
            "1.3.6.1.2.1.2.2.1.10.2",
            "1.3.6.1.2.1.2.2.1.10.10",
            "1.3.6.1.2.1.2.2.1.10.100",
            "1.3.6.1.4.1.9",
            "1.3.6.1.4.1.311.1",
            "1.3.6.1.4.1.2021",
            "1.3.6.1.4.1.4294967296",
            "1.3.6.2",
            "2.5",
            "10.1",
        ]
        shuffled = list(oids)
        random.Random(2477).shuffle(shuffled)
        self.assertNotEqual(shuffled, oids)
        ordered = sorted(shuffled, key=functools.cmp_to_key(quorlane.compareOids))
        self.assertEqual(ordered, oids)
        self.assertEqual(ordered, sorted(oids, key=lambda oid: [int(c) for c in oid.split(".")]))

    def test_loads_in_fresh_interpreter_from_build_tree_alone(self):
        module_dir = os.path.dirname(os.path.abspath(quorlane.__file__))
        # -I and -S keep the environment, user and site directories out; the
        # search path then holds nothing but the module's directory.
        program = (
            "import sys\n"
            "sys.path[:] = [sys.argv[1]]\n"
            "import quorlane\n"
            "print(quorlane.__name__, quorlane.__file__)\n"
            "print(quorlane.compareOids('1.3.6.1.9', '1.3.6.1.10'))\n"
        )
        run = subprocess.run(
            [sys.executable, "-I", "-S", "-c", program, module_dir],
            capture_output=True,
            text=True,
            timeout=60,
            check=False,
        )
        self.assertEqual(run.returncode, 0, run.stderr)
        name_line, result_line = run.stdout.splitlines()
        name, path = name_line.split(" ", 1)
        self.assertEqual(name, "quorlane")
        self.assertEqual(os.path.dirname(path), module_dir)
        self.assertEqual(result_line, "-1")


if __name__ == "__main__":
    unittest.main()
