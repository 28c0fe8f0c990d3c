#!/usr/bin/env python3
"""The workbook as a spreadsheet shows it: LibreOffice Calc, headless, saves
the worksheet of a run as CSV with every cell as shown, and that is the CSV
output of the same run, cell for cell.

The same for the rows of the mill certificates of CERTIFICATES (a folder).

usage: xlsx_libreoffice_test.py CECALC_CLI CECALC_GEN_COMPOSITIONS SOFFICE CERTIFICATES
"""

import codecs
import csv
import io
import os
import subprocess
import sys
import tempfile
import time

CLI, GEN, SOFFICE, CERTIFICATES = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]

# Every kind of column: the extras, the preheat with its note, the cooling
# time with its heat flow, the transition thickness and the window.
CONDITIONS = ["--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "1",
              "--working-temperature", "100", "--joint", "tee", "--shape-factor", "0.5",
              "--t85-target", "5:15"]

# Comma-separated, quoted with '"', UTF-8, from the first line; no text
# quoted that needs no quotes, and each cell as shown (the ninth token).
EXPORT = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"

# Rows beside the generated ones: failing rows, texts that need quotes in
# CSV, results written with an exponent, negative ones, and texts that the
# workbook holds otherwise than the CSV: Windows-1252 (what a Western
# spreadsheet saves as CSV), control characters, what reads as an escape,
# characters XML cannot hold. (Calc makes a line of a CR, so there is none.)
OTHER_ROWS = (
    b'H1,x,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
    b'H2,"a, ""b""",0.16,1.40\n'
    b'H3,tiny,1e-9,0,0,0,0,0,0,0,0,0,0,0\n'
    b'H4,tinier,1.2345678901234e-20,0,0,0,0,0,0,0,0,0,0,0\n'
    b'H5,big,90000000000000000,0,0,0,0,0,0,0,0,0,0,0\n'
    b'H6,"multi\nline",-0.5,0,0,0,0,0,0,0,0,0,0,0\n'
    b'H7,long,0.2,1,0,0,0,0,0,0,0,0,0,0,extra,"more, here"\n'
    b'caf\xe9,\x80 \x85 \x81 \x9f \xff,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
    b'H9,"\x01\x1f\ttab _x000D_ _x005F_ _X0041_ \xef\xbf\xbf nul\x00end",0.16,1.40,0.35,0.20,0.10,'
    b'0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
    b'H10,bad,0.16,x\xe9,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
)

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


def main():
    started = time.monotonic()
    generated = subprocess.run([GEN, "3000", "5"], capture_output=True, check=True).stdout
    text = generated + OTHER_ROWS
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        book = os.path.join(folder, "heats.xlsx")
        env = dict(os.environ, LC_ALL="C.UTF-8")
        as_csv = subprocess.run([CLI, "--csv"] + CONDITIONS, input=text, capture_output=True,
                                env=env, check=False)
        as_xlsx = subprocess.run([CLI, "--csv", "--xlsx", book] + CONDITIONS, input=text,
                                 capture_output=True, env=env, check=False)
        for name, run in (("CSV", as_csv), ("xlsx", as_xlsx)):
            # Some rows fail on purpose: exit status 1.
            if run.returncode != 1:
                print("FAIL: the %s run: exit %d: %s" % (name, run.returncode,
                                                        run.stderr.decode()))
                return 1
        # A profile of its own, so that runs side by side share none.
        profile = "-env:UserInstallation=file://" + os.path.join(folder, "profile")
        converted = subprocess.run([SOFFICE, profile, "--headless", "--convert-to", EXPORT,
                                    "--outdir", folder, book],
                                   capture_output=True, env=env, check=False, timeout=600)
        shown_path = os.path.join(folder, "heats.csv")
        if converted.returncode != 0 or not os.path.exists(shown_path):
            print("FAIL: LibreOffice: exit %d: %s %s" % (converted.returncode,
                  converted.stdout.decode(), converted.stderr.decode()))
            return 1
        with open(shown_path, "rb") as shown_file:
            shown = shown_file.read()
        # The certificates' rows, their notes among them.
        certificates_csv = subprocess.run([CLI, "--certificates", CERTIFICATES] + CONDITIONS,
                                          capture_output=True, env=env, check=False)
        certificates_book = os.path.join(folder, "certificates.xlsx")
        certificates_xlsx = subprocess.run(
            [CLI, "--certificates", "--xlsx", certificates_book, CERTIFICATES] + CONDITIONS,
            capture_output=True, env=env, check=False)
        for name, run in (("certificates CSV", certificates_csv),
                          ("certificates xlsx", certificates_xlsx)):
            if run.returncode != 0:
                print("FAIL: the %s run: exit %d: %s" % (name, run.returncode,
                                                        run.stderr.decode()))
                return 1
        converted = subprocess.run([SOFFICE, profile, "--headless", "--convert-to", EXPORT,
                                    "--outdir", folder, certificates_book],
                                   capture_output=True, env=env, check=False, timeout=600)
        with open(os.path.join(folder, "certificates.csv"), "rb") as shown_file:
            certificates_shown = shown_file.read()
        want = list(csv.reader(io.StringIO(certificates_csv.stdout.decode("utf-8"), newline="")))
        got = list(csv.reader(io.StringIO(certificates_shown.decode("utf-8"), newline="")))
        if len(want) < 2 or "CERT_NOTE" not in want[0]:
            failures.append("certificates: no rows with CERT_NOTE in the CSV")
        if got != want:
            for r, (expected, row) in enumerate(zip(want, got)):
                if row != expected:
                    failures.append("certificates row %d: shows %r, CSV %r" % (r + 1, row,
                                                                              expected))
            if len(got) != len(want):
                failures.append("certificates: %d rows shown, %d in the CSV" % (len(got),
                                                                               len(want)))

    want = [[as_text(field) for field in row] for row in
            csv.reader(io.StringIO(as_csv.stdout.decode("latin-1"), newline=""))]
    got = list(csv.reader(io.StringIO(shown.decode("utf-8"), newline="")))
    if len(got) != len(want):
        failures.append("%d rows shown, %d in the CSV" % (len(got), len(want)))
    header = want[0]
    results = header.index("CE_IIW")
    numbers = 0
    for r, (expected, row) in enumerate(zip(want, got)):
        if len(row) != len(expected):
            failures.append("row %d: %d cells shown, %d in the CSV" % (r + 1, len(row),
                                                                        len(expected)))
            continue
        for c, (text_cell, shown_cell) in enumerate(zip(expected, row)):
            if r > 0 and c >= results and text_cell and header[c] not in (
                    "PREHEAT_NOTE", "T85_HEAT_FLOW", "error"):
                numbers += 1
            if shown_cell != text_cell:
                failures.append("row %d column %s: shows %r, CSV %r" % (r + 1, header[c],
                                                                      shown_cell, text_cell))
    if numbers < 3000 * 17:
        failures.append("only %d number cells compared" % numbers)
    for message in failures[:20]:
        print("FAIL:", message)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("every cell shown as in the CSV: %d rows, %d numbers; %.1f s" % (
        len(want), numbers, time.monotonic() - started))
    return 0


sys.exit(main())
