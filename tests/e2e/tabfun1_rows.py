#!/usr/bin/env python3
"""Expected rows of tabfun1, computed apart from the program.

Usage: tabfun1_rows.py xn xk hx yn yk hy

Reads the six values as the program does (decimal text to double, then to
single), walks the grid with every extended operation modelled at 64 bits
(mpmath), evaluates u at 200 bits and rounds it to single once, and lays the
values out as free-form real texts. Prints one C++ initializer per row,
{"x", "y", "u"}, then how the run ends: "end", "overflow" or "guard hx|hy".
"""
import struct
import sys
from decimal import ROUND_HALF_UP, Decimal, localcontext

import mpmath

FLT_MAX = struct.unpack("f", struct.pack("I", 0x7F7FFFFF))[0]


def single_of_text(t):
    return struct.unpack("f", struct.pack("f", float(t)))[0]


def to_single(v):
    """Rounds an mpf to single precision, to nearest with ties to even."""
    with mpmath.workprec(24):
        r = +v
    if abs(r) > FLT_MAX:
        return None  # the store overflows
    # Warn when the value lies so close to a rounding midpoint that an
    # extended-precision evaluation could round the other way.
    if r != 0:
        with mpmath.workprec(200):
            ulp = mpmath.ldexp(1, int(mpmath.floor(mpmath.log(abs(r), 2))) - 23)
            frac = abs((v - r) / ulp)
            if abs(frac - 0.5) < mpmath.mpf(2) ** -30:
                sys.stderr.write(f"warning: {v} is near a single midpoint\n")
    return float(r)


def ext(op, *args):
    """One extended operation: exact inputs, result rounded to 64 bits."""
    with mpmath.workprec(64):
        return op(*[mpmath.mpf(a) for a in args])


def u_of(x, y):
    s = ext(lambda a, b: a + b, x, y)
    with mpmath.workprec(200):
        X, Y = mpmath.mpf(x), mpmath.mpf(y)
        if s <= 7:
            v = mpmath.exp(-Y) + X
        elif s < 11:
            v = X * mpmath.sin(X) ** 5
        else:
            v = mpmath.exp(X) + mpmath.cos(X)
    return to_single(v)


def text(v):
    """Free-form real text: fixed form for 1 <= |v| < 10^7, else exponent form."""
    if v == 0:
        return "0.000000E+00"
    d = abs(Decimal(v))
    sign = "-" if v < 0 else ""
    e = d.adjusted() + 1  # 10^(e-1) <= |v| < 10^e
    n = min(6 + e, 7) if 1 <= e <= 7 else 7
    with localcontext() as ctx:
        ctx.prec = 200
        r = d.quantize(Decimal(1).scaleb(d.adjusted() - n + 1), rounding=ROUND_HALF_UP)
    if 1 <= e <= 7:
        return sign + f"{r:.6f}"
    digits = ("".join(map(str, r.as_tuple().digits)) + "000000")[:7]
    exp10 = r.adjusted()
    return f"{sign}{digits[0]}.{digits[1:7]}E{'+' if exp10 >= 0 else '-'}{abs(exp10):02d}"


def main():
    xn, xk, hx, yn, yk, hy = (single_of_text(t) for t in sys.argv[1:7])
    bound_x = ext(lambda k, h: k + h / 1000, xk, hx)
    bound_y = ext(lambda k, h: k + h / 1000, yk, hy)
    x = xn
    while True:
        y = yn
        while True:
            u = u_of(x, y)
            if u is None:
                print("overflow")
                return
            print(f'{{"{text(x)}", "{text(y)}", "{text(u)}"}},')
            before = y
            y = to_single(ext(lambda a, b: a + b, y, hy))
            if not y <= bound_y:
                break
            if not y > before:
                print("guard hy")
                return
        before = x
        x = to_single(ext(lambda a, b: a + b, x, hx))
        if not x <= bound_x:
            break
        if not x > before:
            print("guard hx")
            return
    print("end")


if __name__ == "__main__":
    main()
