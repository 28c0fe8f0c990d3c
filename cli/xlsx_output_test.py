#!/usr/bin/env python3
"""The .xlsx output against the CSV output of the same run, cell by cell,
read back with openpyxl; and the xlsx2csv pipe for workbook input.

usage: xlsx_output_test.py CECALC_CLI CECALC_GEN_COMPOSITIONS
"""

import codecs
import csv
import io
import os
import re
import subprocess
import sys
import tempfile
from decimal import Decimal

import openpyxl
from openpyxl.utils.escape import unescape

CLI, GEN = sys.argv[1], sys.argv[2]
failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 20:
        print("FAIL:", message)


def run(args, stdin=None, env_extra=None):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.update(env_extra or {})
    return subprocess.run([CLI] + args, input=stdin, capture_output=True, env=env, check=False)


# Windows-1252's five unassigned bytes stand for the control characters of
# their numbers.
codecs.register_error("c1_controls", lambda error: (chr(error.object[error.start]),
                                                    error.start + 1))


def as_text(field):
    """What a CSV field (read as Latin-1, a byte a character) is as a
    workbook's text: its UTF-8, or else Windows-1252."""
    raw = field.encode("latin-1")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252", errors="c1_controls")


def shown(value, code):
    """What the number format code shows for value: the two kinds the
    program writes, "0", "0.000" and "0.00E-0"."""
    match = re.fullmatch(r"0(?:\.(0+))?(E-0)?", code)
    if not match:
        raise AssertionError("unexpected number format " + repr(code))
    digits = len(match.group(1) or "")
    if not match.group(2):
        return "%.*f" % (digits, value)
    mantissa, exponent = ("%.*E" % (digits, value)).split("E")
    return mantissa + "E" + str(int(exponent))


def compare(name, args, text, separator=".", windows_1252=False):
    with tempfile.TemporaryDirectory() as folder:
        book = os.path.join(folder, "out.xlsx")
        env = {"LC_ALL": "de_DE.UTF-8"} if separator == "," else None
        as_csv = run(["--csv"] + args, text, env)
        as_xlsx = run(["--csv", "--xlsx", book] + args, text, env)
        if as_csv.returncode != as_xlsx.returncode:
            fail("%s: exit %d for CSV, %d for xlsx (%s)" % (name, as_csv.returncode,
                 as_xlsx.returncode, as_xlsx.stderr.decode()))
        if as_xlsx.returncode > 1:
            fail("%s: %s" % (name, as_xlsx.stderr.decode()))
            return
        if as_xlsx.stdout:
            fail(name + ": the xlsx run wrote to standard output")
        # Said once, and only where it is so.
        notes = as_xlsx.stderr.decode().count("was read as Windows-1252")
        if notes != (1 if windows_1252 else 0):
            fail("%s: %d notes of Windows-1252: %r" % (name, notes, as_xlsx.stderr.decode()))
        rows = [[as_text(field) for field in row] for row in
                csv.reader(io.StringIO(as_csv.stdout.decode("latin-1"), newline=""))]
        sheet = openpyxl.load_workbook(book, read_only=True).worksheets[0]
        cells = [list(row) for row in sheet.iter_rows()]
        if len(cells) != len(rows):
            fail("%s: %d rows in the workbook, %d in the CSV" % (name, len(cells), len(rows)))
        header = rows[0]
        inputs = header.index("CE_IIW")
        numbers = 0
        for r, (expected, got) in enumerate(zip(rows, cells)):
            # Trailing empty cells are not stored.
            got = got + [None] * (len(expected) - len(got))
            if len(got) != len(expected):
                fail("%s row %d: %d cells, CSV has %d" % (name, r + 1, len(got), len(expected)))
                continue
            for c, (text, cell) in enumerate(zip(expected, got)):
                where = "%s row %d column %s" % (name, r + 1, header[c])
                value = None if cell is None else cell.value
                is_number = isinstance(value, float) or (
                    isinstance(value, int) and not isinstance(value, bool))
                if r == 0 or c < inputs or header[c] in ("error", "PREHEAT_NOTE",
                                                        "T85_HEAT_FLOW"):
                    # "_xHHHH_" stands for the character U+HHHH.
                    if is_number or unescape(value or "") != text:
                        fail("%s: %r, CSV %r" % (where, value, text))
                    continue
                if text == "":
                    if value is not None:
                        fail("%s: %r where the CSV is empty" % (where, value))
                    continue
                if not is_number:
                    fail("%s: %r is no number cell; CSV %r" % (where, value, text))
                    continue
                numbers += 1
                printed = text.replace(separator, ".")
                # The cell holds the double nearest to the printed digits, as
                # the workbook's 16 significant digits keep it: within a unit
                # of the 16th digit of them.
                exact = Decimal(value)
                unit = Decimal(1).scaleb(exact.adjusted() - 15) if exact else Decimal(1)
                if abs(exact - Decimal(printed)) > unit:
                    fail("%s: %r, CSV %r" % (where, value, text))
                    continue
                # And the cell shows just those digits.
                if shown(value, cell.number_format) != printed:
                    fail("%s: shows %r (%s), CSV %r" % (where, shown(value, cell.number_format),
                         cell.number_format, text))
        if numbers == 0:
            fail(name + ": no number cells compared")


def number_or_text(text):
    try:
        return float(text)
    except ValueError:
        return text


def main():
    generated = subprocess.run([GEN, "2000", "7"], capture_output=True, check=True).stdout
    compare("generated", [], generated)
    compare("generated, --jobs 2, --extras", ["--jobs", "2", "--extras"], generated)
    # Failing rows among good ones, and texts that need quotes in CSV.
    bad = (b'heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,note\n'
           b'H1,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,"a, ""b"""\n'
           b'H2,x,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,\n'
           b'H3,0.16,1.40\n'
           b'H4,1e-9,0,0,0,0,0,0,0,0,0,0,0,tiny\n'
           b'H5,90000000000000000,0,0,0,0,0,0,0,0,0,0,0,big\n')
    compare("failing rows", [], bad)
    preheat = ["--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "1.0",
               "--working-temperature", "150", "--joint", "butt", "--t85-target", "5:20"]
    compare("cooling time", preheat, bad)
    # What a Western spreadsheet saves as CSV (Windows-1252), beside texts
    # that a workbook holds escaped: control characters, line ends inside
    # quotes, what reads as an escape, characters XML cannot hold.
    texts = (b'heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,note\n'
             b'caf\xe9,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,'
             b'\x80 \x85 \x81 \x9f \xff\n'
             b'H2,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,'
             b'"cr\rlf\r\nlf\n \x01\x1f\ttab _x000D_ _x005F_ _X0041_ \xef\xbf\xbf nul\x00end"\n'
             b'H3,0.16,x\xe9,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,\xc3\xa9\n')
    compare("texts", [], texts, windows_1252=True)

    # A cell holds 32,767 characters, not bytes: 11,000 Chinese ones (33,000
    # bytes) fit. A row whose error is longer fails alone, its error cut to
    # fit with an ellipsis.
    typical = b'0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0'
    header = b'heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,note\n'
    chinese = "\u4e2d" * 11000
    for name, row, status in (
            ("11,000 Chinese characters", b'H1,' + typical + b',' + chinese.encode(), 0),
            ("an error of 40,000 characters", b'H2,' + typical + b',' + b','.join([b'x'] * 20000),
             1)):
        with tempfile.TemporaryDirectory() as folder:
            book = os.path.join(folder, "out.xlsx")
            as_csv = run(["--csv"], header + row + b'\n')
            as_xlsx = run(["--csv", "--xlsx", book], header + row + b'\n')
            if as_csv.returncode != status or as_xlsx.returncode != status:
                fail("%s: exit %d for CSV, %d for xlsx (%s)" % (
                    name, as_csv.returncode, as_xlsx.returncode, as_xlsx.stderr.decode()))
                continue
            rows = list(csv.reader(io.StringIO(as_csv.stdout.decode("utf-8"), newline="")))
            sheet = openpyxl.load_workbook(book, read_only=True).worksheets[0]
            cells = [[cell.value for cell in row] for row in sheet.iter_rows()]
            note, error = rows[0].index("note"), rows[0].index("error")
            if status == 0 and cells[1][note] != chinese:
                fail(name + ": the note is not as read")
            if status == 1:
                want = rows[1][error][:32766] + "\u2026"
                got = cells[1][error] or ""
                if len(rows[1][error]) <= 32767 or got != want:
                    fail("%s: the error cell has %d characters, ends %r" % (name, len(got),
                                                                           got[-20:]))

    # A workbook in: through xlsx2csv, and the same results as from CSV.
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "heats.xlsx")
        book = openpyxl.Workbook()
        sheet = book.active
        lines = list(csv.reader(io.StringIO(generated.decode())))[:200]
        for r, line in enumerate(lines):
            sheet.append(line if r == 0 else [number_or_text(x) for x in line])
        book.save(source)
        piped = subprocess.run("xlsx2csv %s | %s --csv" % (source, CLI), shell=True,
                               capture_output=True, check=False)
        if piped.returncode != 0:
            fail("xlsx2csv pipe: exit %d: %s" % (piped.returncode, piped.stderr.decode()))
        direct = run(["--csv"], "\n".join(",".join(line) for line in lines).encode() + b"\n")
        got = list(csv.reader(io.StringIO(piped.stdout.decode())))
        want = list(csv.reader(io.StringIO(direct.stdout.decode())))
        if len(got) != len(want) or len(got) < 2:
            fail("xlsx2csv pipe: %d rows, %d from CSV" % (len(got), len(want)))
        first = want[0].index("CE_IIW")
        for r, (a, b) in enumerate(zip(got, want)):
            if a[first:] != b[first:]:
                fail("xlsx2csv pipe row %d: %r, from CSV %r" % (r + 1, a[first:], b[first:]))

    # Where the workbook cannot go.
    for args, status in ((["--xlsx", "-"], 2), (["--xlsx", "/nonexistent/out.xlsx"], 2),
                         (["--json", "--xlsx", "x.xlsx"], 2)):
        result = run(["--csv"] + args, bad)
        if result.returncode != status or not result.stderr:
            fail("%s: exit %d, %r" % (args, result.returncode, result.stderr))

    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all cells equal")
    return 0


sys.exit(main())
