#!/usr/bin/env python3
"""Reference values for the cooling time t8/5 and the heat-input window.

An independent model of the calculator's arithmetic, on the rounding model of
extras_reference.py: every value an exact fraction, every operation followed
by one rounding to the 64-bit significand of the extended format, each result
rounded once to a double. The square root of the transition thickness is
rounded correctly from the exact fraction with integer square roots.

The window is found differently from the calculator: each end starts from the
exact solution of the formula in rationals (the 2-D one with a 60-digit
square root), and the neighbouring doubles are stepped through one by one
with the modelled t8/5 until the boundary is found. The heat flow changes at
the exact heat input where d = d_t, stepped the same way.

Writes JSON Lines to standard output:
  python3 tools/cooling_time_reference.py > calc/testdata/cooling_time.jsonl
"""
import decimal
import json
import math
import os
import struct
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extras_reference import X, bits, floor_log2, format_number, narrow, parse  # noqa: E402

LEAST = 1
LARGEST = 0x7FEFFFFFFFFFFFFF
DBL_MAX = Fraction(struct.unpack(">d", LARGEST.to_bytes(8, "big"))[0])

D = decimal.Context(prec=60)


def sqrt_x(q):
    """sqrt(q) correctly rounded to the extended format, ties to even."""
    if q == 0:
        return Fraction(0)
    lsb = floor_log2(q) // 2 - 63
    s = q / Fraction(2) ** (2 * lsb)
    n = math.isqrt(s.numerator // s.denominator)
    half = Fraction(2 * n + 1, 2) ** 2
    if s > half or (s == half and n % 2 == 1):
        n += 1
    return n * Fraction(2) ** lsb


def from_bits(b):
    return Fraction(struct.unpack(">d", b.to_bytes(8, "big"))[0])


def to_bits(q):
    """The bits of the double nearest to q > 0, inside the positive doubles."""
    if q <= 0:
        return LEAST
    if q >= DBL_MAX:
        return LARGEST
    return max(LEAST, int.from_bytes(struct.pack(">d", float(q)), "big"))


def stored(q):
    """The double, or None beyond the range (which no target reaches)."""
    return narrow(q)


JOINTS = {"bead": (100, 100, None), "butt": (90, 90, None),
          "corner": (None, 67, ("0.67", "0.9")), "tee": (None, 67, ("0.45", "0.67"))}


class Model:
    def __init__(self, t0, d, f2, f3):
        self.d = d
        self.f2 = f2
        self.f3 = f3
        to500 = X(1 / X(500 - t0))
        to800 = X(1 / X(800 - t0))
        k2 = X(4300 - X(X(Fraction(43, 10)) * t0))
        self.d2 = X(d * d)
        self.k3 = X(6700 - X(5 * t0))
        self.k2s = X(k2 * 100000)
        self.ratio = X(X(k2 / self.k3) * 100000)
        self.diff = X(to500 - to800)
        self.squares = X(X(to500 * to500) - X(to800 * to800))
        self.sum = X(to500 + to800)
        # The same quantities exactly, for the first guesses.
        self.exact_k3 = 6700 - 5 * t0
        self.exact_k2 = 4300 - Fraction(43, 10) * t0
        self.exact_a = 1 / (500 - t0)
        self.exact_b = 1 / (800 - t0)

    def transition(self, q):
        return sqrt_x(X(X(self.ratio * q) * self.sum))

    def three(self, q):
        return X(X(X(self.k3 * q) * self.diff) * self.f3)

    def two(self, q):
        return X(X(X(self.k2s * X(X(q * q) / self.d2)) * self.squares) * self.f2)

    def is_3d(self, q):
        return self.d >= self.transition(q)

    def time(self, q):
        return self.three(q) if self.is_3d(q) else self.two(q)


def first_where(lo, hi, guess, pred):
    """The least bits in [lo, hi] where pred holds (false, then true), by single steps."""
    if not pred(hi):
        return None
    if pred(lo):
        return lo
    g = min(max(guess, lo), hi)
    steps = 0
    if pred(g):
        while pred(g - 1):
            g -= 1
            steps += 1
            assert steps < 5000, "guess too far from the boundary"
        return g
    while not pred(g + 1):
        g += 1
        steps += 1
        assert steps < 5000, "guess too far from the boundary"
    return g + 1


def span(model, lo, hi, formula, guess1, guess2, t1, t2):
    def value(b):
        return stored(formula(from_bits(b)))

    # A value beyond the double range is infinite: above every target.
    first = first_where(lo, hi, guess1, lambda b: value(b) is None or value(b) >= t1)
    if first is None:
        return None
    beyond = first_where(lo, hi, guess2, lambda b: value(b) is None or value(b) > t2)
    last = hi if beyond is None else beyond - 1
    if beyond == lo or first > last:
        return None
    return first, last


def decimal_sqrt(q):
    return Fraction(D.sqrt(D.divide(decimal.Decimal(q.numerator), decimal.Decimal(q.denominator))))


def window(m, t1, t2):
    # The exact heat input where d = d_t, and the exact solutions of each formula.
    star = m.d * m.d / (m.exact_k2 / m.exact_k3 * 100000 * (m.exact_a + m.exact_b))
    first_2d = first_where(LEAST, LARGEST, to_bits(star), lambda b: not m.is_3d(from_bits(b)))

    def solve3(t):
        per_q = m.exact_k3 * (m.exact_a - m.exact_b) * m.f3
        return to_bits(t / per_q) if per_q > 0 else LEAST

    def solve2(t):
        per_q2 = m.exact_k2 * 100000 * (m.exact_a ** 2 - m.exact_b ** 2) * m.f2
        return to_bits(m.d * decimal_sqrt(t / per_q2)) if per_q2 > 0 else LEAST

    s3 = s2 = None
    if first_2d != LEAST:
        last3 = LARGEST if first_2d is None else first_2d - 1
        s3 = span(m, LEAST, last3, m.three, solve3(t1), solve3(t2), t1, t2)
    if first_2d is not None:
        s2 = span(m, first_2d, LARGEST, m.two, solve2(t1), solve2(t2), t1, t2)
    if s3 is None and s2 is None:
        top = m.two(DBL_MAX) if first_2d is not None else m.three(DBL_MAX)
        top = stored(top)
        if top is not None and top < t1:
            return {"window_error": "overflow"}
        return {"window_error": "none"}
    q_min = (s3 or s2)[0]
    q_max = (s2 or s3)[1]
    row = {}
    # The ends as printed: rounded inward, so that each read back is inside;
    # in a window narrower than a printed digit, where no text is, the
    # nearest texts.
    lo, hi = bound_text(from_bits(q_min), True), bound_text(from_bits(q_max), False)
    crossed = lo is not None and hi is not None and narrow(parse(lo)) > narrow(parse(hi))
    with_text(row, "q_min", from_bits(q_min), lower=None if crossed else True)
    with_text(row, "q_max", from_bits(q_max), lower=None if crossed else False)
    if s3 and s2 and s2[0] - s3[1] > 1:
        with_text(row, "gap_after", from_bits(s3[1]), lower=False)
        with_text(row, "gap_before", from_bits(s2[0]), lower=True)
    return row


def text_of(q):
    """The 15-digit text where the model covers the magnitude, else None."""
    try:
        return format_number(q)
    except AssertionError:
        return None


def bound_text(q, lower):
    """The text of a bound: the 15-digit text where it reads back on the
    bound's side of q (not below for a lower bound, not above for an upper
    one), else the text one unit in its 15th digit further out; None where
    the model does not cover the magnitude."""
    t = text_of(q)
    if t is None:
        return None
    back = narrow(parse(t))
    if (back >= q) if lower else (back <= q):
        return t
    d = decimal.Decimal(t.replace("E", "e"))
    digits, exponent = d.as_tuple().digits, d.as_tuple().exponent
    mantissa = int("".join(map(str, digits)))
    while len(str(mantissa)) < 15:
        mantissa *= 10
        exponent -= 1
    if lower != (d < 0):
        mantissa += 1
    elif mantissa == 10**14:
        # below a power of ten the printed digits are a tenth as far apart
        mantissa, exponent = 10**15 - 1, exponent - 1
    else:
        mantissa -= 1
    stepped = format_number(parse(("-" if d < 0 else "") + f"{mantissa}E{exponent}"))
    back = narrow(parse(stepped))
    assert (back >= q) if lower else (back <= q), (q, stepped)
    return stepped


def with_text(row, key, q, lower=None):
    """The value's bits and its text, or with lower given the text it
    prints as a bound (bound_text)."""
    row[key] = bits(q)
    t = text_of(q) if lower is None else bound_text(q, lower)
    if t is not None:
        row[key + "_text"] = t


def read(text):
    """A field text by the calculator's text rules where the model covers it
    (one exact power of ten); beyond that the double nearest to it, which the
    calculator's reading gives for these plain texts too (the test reads the
    bits, not the text)."""
    try:
        return narrow(parse(text))
    except AssertionError:
        return Fraction(float(text))


def factors(joint, f2_text):
    f2_hundredths, f3_hundredths, _ = JOINTS[joint]
    f3 = X(Fraction(f3_hundredths, 100))
    f2 = X(Fraction(f2_hundredths, 100)) if f2_text is None else read(f2_text)
    return f2, f3


CASES = [
    # name, T0, d, Q, joint, F2 or None, target (t1, t2) or None
    ("S355 plate 20 mm, 1.0 kJ/mm, T0 100, fill passes of a butt weld",
     "100", "20", "1.0", "butt", None, ("5", "15")),
    ("bead on plate, 20 mm, 1.0 kJ/mm, T0 20", "20", "20", "1.0", "bead", None, ("10", "20")),
    ("thin plate: 2-D", "20", "8", "1.0", "bead", None, ("5", "15")),
    ("thick plate: 3-D", "150", "60", "2.5", "butt", None, ("10", "20")),
    # d on both sides of d_t (about 15.66 mm at T0 100, 1.0 kJ/mm)
    ("d just below d_t", "100", "15.65", "1.0", "butt", None, None),
    ("d just above d_t", "100", "15.66", "1.0", "butt", None, None),
    ("Q just below the change to 2-D", "100", "20", "1.63", "bead", None, None),
    ("Q just above the change to 2-D", "100", "20", "1.64", "bead", None, None),
    # each joint
    ("corner joint, F2 0.67", "20", "10", "1.2", "corner", "0.67", ("5", "15")),
    ("corner joint, F2 0.8", "20", "10", "1.2", "corner", "0.8", ("5", "15")),
    ("corner joint, F2 0.9, 3-D", "20", "30", "1.2", "corner", "0.9", ("3", "6")),
    ("tee joint, F2 0.45", "20", "10", "1.2", "tee", "0.45", ("5", "15")),
    ("tee joint, F2 0.5, 3-D", "80", "40", "1.5", "tee", "0.5", ("5", "8")),
    ("tee joint, F2 0.67", "20", "10", "1.2", "tee", "0.67", ("5", "15")),
    # the drop at the change of heat flow leaves a gap in a tee joint's window
    ("tee joint, 20 mm: the window has a gap", "20", "20", "1.5", "tee", "0.45", ("5", "15")),
    # working temperatures
    ("T0 0", "0", "20", "1.0", "butt", None, ("5", "15")),
    ("T0 below zero", "-20", "12", "0.8", "bead", None, ("5", "15")),
    ("T0 near 500, 499", "499", "20", "1.0", "bead", None, ("100", "200")),
    ("T0 499.999999", "499.999999", "20", "1.0", "bead", None, ("1E6", "1E9")),
    ("T0 the largest double below 500", "499.99999999999994", "20", "1.0", "bead", None,
     ("1E12", "1E15")),
    ("T0 near 500, thin plate", "499.9", "3", "0.5", "butt", None, ("1000", "100000")),
    # targets
    ("a single target time", "100", "20", "1.0", "butt", None, ("8", "8")),
    ("a short target range on a thick plate", "20", "50", "0.6", "butt", None, ("1", "2")),
    ("a long target range on a thin plate", "20", "5", "0.5", "butt", None, ("30", "100")),
    ("a corner joint's target inside the jump: no heat input", "20", "20", "1.0", "corner",
     "0.9", ("7", "8")),
    # overflow and the far ends of the double range
    ("a huge heat input on a thin plate: t8/5 overflows", "20", "1", "1E300", "bead", None,
     None),
    ("a huge target on a thick plate", "20", "1E200", "1.0", "bead", None, ("1E300", "1E305")),
    ("the coldest start on a thick plate: a window far up the range", "-273.15", "1E200", "1",
     "bead", None, ("1E300", "1E301")),
    ("a tiny heat input", "20", "20", "1E-300", "bead", None, ("1E-300", "1E-290")),
    # no plate is colder; below it the working temperature is an error
    ("a start at absolute zero", "-273.15", "20", "1.0", "bead", None, ("5", "15")),
]


def main():
    for name, t0_text, d_text, q_text, joint, f2_text, target in CASES:
        t0 = read(t0_text)
        d = read(d_text)
        q = read(q_text)
        f2, f3 = factors(joint, f2_text)
        m = Model(t0, d, f2, f3)
        row = {"name": name, "working_temperature": t0_text, "thickness": d_text,
               "heat_input": q_text, "joint": joint,
               "inputs": [bits(t0), bits(d), bits(q)]}
        if f2_text is not None:
            row["shape_factor"] = f2_text
        flow = "3D" if m.is_3d(q) else "2D"
        t85 = stored(m.time(q))
        dt = stored(m.transition(q))
        with_text(row, "transition", dt)
        row["heat_flow"] = flow
        if t85 is None:
            row["error"] = "overflow"
        else:
            with_text(row, "t85", t85)
        if target is not None:
            t1 = read(target[0])
            t2 = read(target[1])
            row["target"] = list(target)
            row["target_bits"] = [bits(t1), bits(t2)]
            row.update(window(m, t1, t2))
        print(json.dumps(row, ensure_ascii=False))


if __name__ == "__main__":
    main()
