#!/usr/bin/env python3
"""Generates jet/src/index/general_legacy_codes.inc, the character table of
Access's "General" (legacy, Access 2000-2007) text sort order used in index keys.

Input: the character tables published with Jackcess (Apache License 2.0):
  index_codes_genleg.txt      one line per character U+0000-U+00FF
  index_codes_ext_genleg.txt  one line per character U+0100-U+FFFF, surrogates
                              (U+D800-U+DFFF) left out
A line is a class letter followed by hex codes (an odd number of digits has
a leading 0 dropped):
  S<inline>                simple: inline bytes only
  I<inline>,<extra>        international: inline bytes and an extra code
  U<code>                  unprintable: a code in the unprintable part
  X                        ignored
  P<modifier>              (above U+00FF) adds to the previous extra code
  Z<inline>,<extra>,<flag> (above U+00FF) inline bytes, an optional extra
                           code, and a flag: "1" gives 2, anything else 3

Written: kLatin1Codes, one entry per character U+0000-U+00FF, and
kExtendedCodeRuns, the characters above U+00FF as runs of neighbours of one
class whose inline bytes, read as one big-endian number, grow by a fixed step
(0 or 1) from one character to the next. The generator expands the runs again
and checks them against every line of the input.

Usage: tools/gen_sortorder.py SORTORDER_DIR > jet/src/index/general_legacy_codes.inc
"""
import os
import sys


def parse_hex(codes):
    if len(codes) % 2:
        codes = "0" + codes
    return [int(codes[i:i + 2], 16) for i in range(0, len(codes), 2)]


def parse_line(line):
    """(class, inline bytes, extra bytes, flag) of one input line."""
    kind, rest = line[0], line[1:]
    parts = rest.split(",")
    if kind == "X":
        assert rest == "", line
        return kind, [], [], 0
    if kind in "SU":
        assert len(parts) == 1 and parts[0], line
        return kind, parse_hex(parts[0]), [], 0
    if kind == "I":
        assert len(parts) == 2 and parts[0] and parts[1], line
        return kind, parse_hex(parts[0]), parse_hex(parts[1]), 0
    if kind == "P":
        assert len(parts) == 1 and parts[0], line
        modifier = parse_hex(parts[0])
        assert len(modifier) == 1, line
        return kind, [], modifier, 0
    if kind == "Z":
        assert len(parts) == 3 and parts[0], line
        extra = parse_hex(parts[1]) if parts[1] else []
        return kind, parse_hex(parts[0]), extra, 2 if parts[2] == "1" else 3
    raise ValueError("class %s not known to the generator: %s" % (kind, line))


def read_lines(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def hex_list(values, size):
    return "{" + ", ".join("0x%02X" % b for b in values + [0] * (size - len(values))) + "}"


def as_number(inline):
    value = 0
    for b in inline:
        value = value << 8 | b
    return value


def as_bytes(value, length):
    return [(value >> (8 * (length - 1 - i))) & 0xFF for i in range(length)]


def make_runs(codes):
    """codes: list of (code point, (kind, inline, extra, flag)), ascending."""
    runs = []
    for cp, (kind, inline, extra, flag) in codes:
        value = as_number(inline)
        if runs:
            run = runs[-1]
            same = (run["last"] + 1 == cp and run["kind"] == kind and
                    run["length"] == len(inline) and run["extra"] == extra and
                    run["flag"] == flag)
            if same:
                step = value - run["last_value"]
                if run["step"] is None and step in (0, 1):
                    run["step"] = step
                if run["step"] == step:
                    run["last"] = cp
                    run["last_value"] = value
                    continue
        runs.append({"first": cp, "last": cp, "kind": kind, "length": len(inline),
                     "value": value, "last_value": value, "step": None, "extra": extra,
                     "flag": flag})
    for run in runs:
        if run["step"] is None:
            run["step"] = 0
    return runs


def check_runs(runs, codes):
    expanded = {}
    for run in runs:
        for cp in range(run["first"], run["last"] + 1):
            value = run["value"] + run["step"] * (cp - run["first"])
            assert value < 256 ** run["length"] or run["length"] == 0, run
            inline = as_bytes(value, run["length"])
            expanded[cp] = (run["kind"], inline, run["extra"], run["flag"])
    assert expanded == dict(codes), "runs do not reproduce the table"


def main():
    folder = sys.argv[1]
    base = read_lines(os.path.join(folder, "index_codes_genleg.txt"))
    ext = read_lines(os.path.join(folder, "index_codes_ext_genleg.txt"))
    assert len(base) == 0x100, len(base)
    ext_points = [cp for cp in range(0x100, 0x10000) if not 0xD800 <= cp <= 0xDFFF]
    assert len(ext) == len(ext_points), len(ext)

    out = []
    out.append("// Generated by tools/gen_sortorder.py; do not edit.")
    out.append("// Character codes of Access's General (legacy) text sort order.")
    out.append("// Derived from index_codes_genleg.txt and index_codes_ext_genleg.txt of")
    out.append("// Jackcess (github.com/jahlborn/jackcess, Apache License 2.0); see NOTICE.")
    out.append("")
    out.append("// U+0000-U+00FF, indexed by the character: class, inline length,")
    out.append("// inline bytes (U: the unprintable code), extra length, extra bytes, flag.")
    out.append("inline constexpr SortCode kLatin1Codes[256] = {")
    for cp in range(0x100):
        kind, inline, extra, flag = parse_line(base[cp])
        assert kind in "SIUX", (cp, kind)
        assert len(inline) <= 4 and len(extra) <= 2, cp
        out.append("    {'%s', %d, %s, %d, %s, %d},  // U+%04X" %
                   (kind, len(inline), hex_list(inline, 4), len(extra), hex_list(extra, 2),
                    flag, cp))
    out.append("};")
    out.append("")

    codes = [(cp, parse_line(line)) for cp, line in zip(ext_points, ext)]
    runs = make_runs(codes)
    check_runs(runs, codes)
    out.append("// U+0100-U+FFFF without the surrogates, in runs: first, last, class,")
    out.append("// inline length, inline bytes of the first character as a big-endian")
    out.append("// number, step of that number per character, extra length, extra bytes,")
    out.append("// flag.")
    out.append("inline constexpr SortCodeRun kExtendedCodeRuns[] = {")
    for run in runs:
        assert run["length"] <= 4 and len(run["extra"]) <= 2, run
        out.append("    {0x%04X, 0x%04X, '%s', %d, 0x%X, %d, %d, %s, %d}," %
                   (run["first"], run["last"], run["kind"], run["length"], run["value"],
                    run["step"], len(run["extra"]), hex_list(run["extra"], 2), run["flag"]))
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
