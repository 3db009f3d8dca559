#!/usr/bin/env python3
"""quorlen-report on a folder of lists written here after docs/tel-format.md, with one
damaged list; its CSV read back with Python's csv module and its workbook with openpyxl."""

import csv
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib
import zipfile
from xml.etree import ElementTree

import openpyxl

FIELDS = ([(f"Tel{k}", 1, 20) for k in range(1, 6)] + [(f"Mark{k}", 2, 0) for k in range(1, 6)]
          + [(f"Note{k}", 1, 10) for k in range(1, 6)])


def tel_file(rows):
    """A tel file of rows, each a list of up to five (number, code, note) slots."""
    out = bytearray(b"\x89QTEL\r\n\x1a" + struct.pack("<HH", 1, 15))
    for name, kind, width in FIELDS:
        out += bytes([len(name)]) + name.encode() + struct.pack("<BH", kind, width)
    out += struct.pack("<I", len(rows))
    for slots in rows:
        slots = slots + [(None, None, None)] * (5 - len(slots))
        values = [s[0] for s in slots] + [s[1] for s in slots] + [s[2] for s in slots]
        for value in values:
            if value is None:
                out += b"\x00"
            elif isinstance(value, int):
                out += b"\x02" + struct.pack("<i", value)
            else:
                data = value.encode()
                out += b"\x01" + struct.pack("<H", len(data)) + data
    out += struct.pack("<I", zlib.crc32(bytes(out)))
    return bytes(out)


A_ROWS = [
    [("44-07-93", 1, 'a;b "c"'), ("44-07-94", 2, "Нет\nда"), ("44-07-95", 42, "x\r\ny"),
     ("44-07-96", None, None), ("44-07-97", 99, 'ё;"')],
    # The last row is not full: its empty slots are no numbers.
    [("44-07-98", 3, "")],
]
# A note that reads like Excel's escape of a control character must stay as it is.
B_ROWS = [[("44-08-01", 1, "_x0041_"), ("44-08-02", 5, "Офис")]]

# (list, row, slot, number, code, legend, note) of every number, as the exports hold them.
EXPECTED = [
    ("a.tel", 1, 1, "44-07-93", 1, "Опрошен", 'a;b "c"'),
    ("a.tel", 1, 2, "44-07-94", 2, "Отказ", "Нет\nда"),
    ("a.tel", 1, 3, "44-07-95", 42, "", "x\r\ny"),
    ("a.tel", 1, 4, "44-07-96", None, "Не обработан", ""),
    ("a.tel", 1, 5, "44-07-97", 99, "Не существует телефон", 'ё;"'),
    ("a.tel", 2, 1, "44-07-98", 3, "Не взяли трубку/занято", ""),
    ("b.tel", 1, 1, "44-08-01", 1, "Опрошен", "_x0041_"),
    ("b.tel", 1, 2, "44-08-02", 5, "Не квартира", "Офис"),
]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def record_ends(raw):
    """The line breaks of a CSV file outside its quoted fields."""
    ends, quoted, k = [], False, 0
    while k < len(raw):
        c = raw[k:k + 1]
        if c == b'"':
            quoted = not quoted
        elif not quoted and c in (b"\r", b"\n"):
            end = raw[k:k + 2] if raw[k:k + 2] == b"\r\n" else c
            ends.append(end)
            k += len(end)
            continue
        k += 1
    return ends


ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def excel_reads(stored):
    """The text Excel shows for a stored string: each _xHHHH_ is that character."""
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), stored)


def cell_shows(value):
    """What Excel shows for a cell as openpyxl reads it: openpyxl leaves the escapes of an
    inline string (the workbook is written in constant memory) as they are stored."""
    return excel_reads(value) if isinstance(value, str) else value


def stored_strings(path):
    """Every text of a workbook as Excel reads it: shared strings and, as a workbook written
    in constant memory holds them, the strings inline in its sheets."""
    ns = {"s": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    texts = set()
    with zipfile.ZipFile(path) as book:
        for name in book.namelist():
            if name == "xl/sharedStrings.xml":
                items = ElementTree.fromstring(book.read(name)).iterfind("s:si", ns)
            elif name.startswith("xl/worksheets/sheet"):
                items = ElementTree.fromstring(book.read(name)).iterfind(".//s:is", ns)
            else:
                continue
            texts |= {excel_reads("".join(t.text or "" for t in item.iterfind(".//s:t", ns)))
                      for item in items}
    return texts


def run(tool, *args, cwd=None):
    return subprocess.run([tool, *args], capture_output=True, text=True, cwd=cwd)


def run_bytes(tool, *args, cwd=None):
    return subprocess.run([tool, *args], capture_output=True, cwd=cwd)


def summary_of(sheet):
    """The summary sheet's note above its table (or None), and its lines by list name."""
    lines = list(sheet.iter_rows(values_only=True))
    note = None
    if lines[0][0] != "Список":
        note, lines = lines[0][0], lines[1:]
    return note, {line[0]: dict(zip(lines[0], line)) for line in lines[1:]}


def check_standard_output(tool, work, lists, csv_path):
    """"-" names the standard output for every export: its bytes go down the pipe, no file
    "-" is made, and the figures stay off it."""
    for option in ("--csv", "--xlsx"):
        piped = run_bytes(tool, option, "-", lists, cwd=work)
        check(piped.returncode == 1, f"{option} -: exit 1 for the damaged list, not "
              f"{piped.returncode}: {piped.stderr!r}")
        check(not os.path.exists(os.path.join(work, "-")), f"{option} -: no file named -")
        if option == "--csv":
            with open(csv_path, "rb") as f:
                check(piped.stdout == f.read(), "--csv -: the CSV file's bytes, and only them")
        else:
            book = openpyxl.load_workbook(io.BytesIO(piped.stdout))
            check(book.sheetnames == ["Сводка", "a", "b"], f"--xlsx -: sheets {book.sheetnames}")
    for args in (["--csv", "-", "--xlsx", "-", lists], ["--json", "--csv", "-", lists]):
        usage = run(tool, *args, cwd=work)
        check(usage.returncode == 2 and "стандартный вывод" in usage.stderr,
              f"{args}: one file at most down the standard output, and no figures beside it: "
              f"{usage.returncode} {usage.stderr!r}")


def check_many_lists(tool, work):
    """Up to 250 lists a sheet each; beyond, one sheet of every number with the list's name,
    and the summary says so."""
    one = tel_file([[("44-00-01", 1, "n"), ("44-00-02", None, None)]])
    for count in (250, 251):
        folder = os.path.join(work, f"many{count}")
        os.mkdir(folder)
        for k in range(count):
            with open(os.path.join(folder, f"list{k:03}.tel"), "wb") as f:
                f.write(one)
        path = os.path.join(work, f"many{count}.xlsx")
        result = run(tool, "--xlsx", path, folder)
        check(result.returncode == 0, f"{count} lists: exit {result.returncode} {result.stderr}")
        book = openpyxl.load_workbook(path)
        note, by_name = summary_of(book["Сводка"])
        check(len(by_name) == count + 1 and by_name["Итого"]["Номеров"] == 2 * count,
              f"{count} lists: summary of {len(by_name)} lines")
        if count == 250:
            check(len(book.sheetnames) == 251 and note is None,
                  f"250 lists: a sheet each, no note: {len(book.sheetnames)} {note!r}")
            continue
        check(book.sheetnames == ["Сводка", "Все списки"], f"251 lists: {book.sheetnames[:5]}")
        check(note is not None and "Все списки" in note and "251" in note, f"the note {note!r}")
        check(book["Сводка"].freeze_panes == "A3", "the summary's header stays in view")
        sheet = book["Все списки"]
        rows = list(sheet.iter_rows(values_only=True))
        check(rows[0] == ("Список", "Строка", "Место", "Телефон", "Код", "Расшифровка",
                          "Примечание"), f"the sheet's header {rows[0]}")
        check(rows[1:3] == [("list000.tel", 1, 1, "44-00-01", 1, "Опрошен", "n"),
                            ("list000.tel", 1, 2, "44-00-02", None, "Не обработан", None)]
              and len(rows) == 1 + 2 * count and rows[-1][0] == "list250.tel",
              f"the sheet's lines: {rows[1:3]} ... {len(rows)}")


def main():
    tool = os.path.abspath(sys.argv[1])
    if sys.argv[2:] == ["--large"]:
        return main_large(tool)
    with tempfile.TemporaryDirectory() as work:
        lists = os.path.join(work, "lists")
        os.mkdir(lists)
        for name, rows in (("a.tel", A_ROWS), ("b.tel", B_ROWS)):
            with open(os.path.join(lists, name), "wb") as f:
                f.write(tel_file(rows))
        damaged = bytearray(tel_file(B_ROWS))
        damaged[150] ^= 0xFF
        with open(os.path.join(lists, "c.tel"), "wb") as f:
            f.write(damaged)
        csv_path = os.path.join(work, "out.csv")
        xlsx_path = os.path.join(work, "out.xlsx")

        result = run(tool, "--csv", csv_path, "--xlsx", xlsx_path, "--json", lists)
        check(result.returncode == 1, f"a damaged list gives exit 1, not {result.returncode}")
        check("c.tel" in result.stderr and "повреждён" in result.stderr,
              f"stderr names the damaged file: {result.stderr!r}")
        summary = json.loads(result.stdout)
        check([l["name"] for l in summary["lists"]] == ["a.tel", "b.tel"], "both lists counted")
        total = summary["total"]
        check((total["numbers"], total["worked"], total["completes"]) == (8, 7, 2),
              f"totals {total['numbers']}, {total['worked']}, {total['completes']}")
        # I = 2, R = 1, UH = 1 + 1, UO = 1, NE = 2.
        check(abs(total["rates"]["RR1"] - 2 / 6) < 1e-12, f"RR1 {total['rates']['RR1']}")
        check(abs(total["rates"]["RR3"] - 2 / (3 + 0.6 * 3)) < 1e-12,
              f"RR3 {total['rates']['RR3']}")

        table = run(tool, os.path.join(lists, "b.tel"))
        check(table.returncode == 0, f"one good list gives exit 0, not {table.returncode}")
        check("Не квартира" in table.stdout and "COOP1  100,0 %" in table.stdout,
              f"the table: {table.stdout}")

        with open(csv_path, "rb") as f:
            raw = f.read()
        check(raw.startswith(b"\xef\xbb\xbf"), "CSV begins with a byte order mark")
        check(record_ends(raw) == [b"\r\n"] * (len(EXPECTED) + 1),
              f"every line of the CSV ends in CR LF: {record_ends(raw)}")
        with open(csv_path, newline="", encoding="utf-8-sig") as f:
            rows = list(csv.reader(f, delimiter=";"))
        check(rows[0] == ["Список", "Строка", "Место", "Телефон", "Код", "Расшифровка",
                          "Примечание"], f"CSV header {rows[0]}")
        want = [[str(v) if v is not None else "" for v in line] for line in EXPECTED]
        check(rows[1:] == want, f"CSV lines {rows[1:]}")

        book = openpyxl.load_workbook(xlsx_path)
        check(book.sheetnames == ["Сводка", "a", "b"], f"sheets {book.sheetnames}")
        for name in ("a", "b"):
            sheet = book[name]
            check(sheet.freeze_panes == "A2", f"sheet {name}: header row frozen")
            got = [tuple(cell_shows(v) for v in row)
                   for row in sheet.iter_rows(min_row=2, values_only=True)]
            want = [tuple(None if v in ("", None) else v for v in line[1:7])
                    for line in EXPECTED if line[0] == f"{name}.tel"]
            check(got == want, f"sheet {name}: {got}")
            check(all(isinstance(row[3], int) for row in got if row[3] is not None),
                  f"sheet {name}: codes are numbers")
            shown = [tuple(cell_shows(v) for v in row) for row in sheet.iter_rows(values_only=True)]
            for column, values in zip("ABCDEF", zip(*shown)):
                widest = max(max(map(len, str(v).split("\n"))) for v in values if v is not None)
                check(sheet.column_dimensions[column].width >= widest,
                      f"sheet {name}: column {column} wide enough for {widest} characters")
        texts = stored_strings(xlsx_path)
        missing = [line[6] for line in EXPECTED if line[6] and line[6] not in texts]
        check(not missing, f"notes Excel would not show as they are: {missing}")
        summary_sheet = book["Сводка"]
        lines = list(summary_sheet.iter_rows(values_only=True))
        header = lines[0]
        by_name = {line[0]: dict(zip(header, line)) for line in lines[1:]}
        check(set(by_name) == {"a.tel", "b.tel", "Итого"}, f"summary lines {list(by_name)}")
        check(by_name["Итого"]["Номеров"] == 8 and by_name["a.tel"]["5 Не квартира"] == 0
              and by_name["b.tel"]["5 Не квартира"] == 1 and by_name["a.tel"]["Другие коды"] == 1,
              f"summary counts {by_name}")
        check(abs(by_name["b.tel"]["COOP1"] - 1.0) < 1e-12, f"summary COOP1 {by_name['b.tel']}")

        for args in ([], ["--bogus", lists], ["--csv"], ["--json"]):
            usage = run(tool, *args)
            check(usage.returncode == 2 and "Использование" in usage.stderr,
                  f"{args}: usage error exit 2, got {usage.returncode}")

        check_standard_output(tool, work, lists, csv_path)
        check_many_lists(tool, work)

    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


def main_large(tool):
    """More numbers than a sheet's 1,048,576 rows go on in a sheet of the same name with
    " (2)", under the same header: 260 lists of 4,050 numbers, 1,053,000 in all."""
    rows = [[(f"44-{(r * 5 + s) // 100 % 100:02}-{(r * 5 + s) % 100:02}", 3, None)
             for s in range(5)] for r in range(810)]
    one = tel_file(rows)
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "lists")
        os.mkdir(folder)
        for k in range(260):
            with open(os.path.join(folder, f"list{k:03}.tel"), "wb") as f:
                f.write(one)
        path = os.path.join(work, "large.xlsx")
        result = run(tool, "--xlsx", path, folder)
        check(result.returncode == 0, f"exit {result.returncode} {result.stderr}")
        book = openpyxl.load_workbook(path, read_only=True)
        check(book.sheetnames == ["Сводка", "Все списки", "Все списки (2)"],
              f"sheets {book.sheetnames}")
        first, second = book["Все списки"], book["Все списки (2)"]
        check(first.max_row == 1048576, f"the first sheet is full: {first.max_row} rows")
        check(second.max_row == 1 + 260 * 4050 - 1048575,
              f"the rest go on: {second.max_row} rows")
        header = next(second.iter_rows(max_row=1, values_only=True))
        check(header[:3] == ("Список", "Строка", "Место"), f"under the same header: {header}")
        line = next(second.iter_rows(min_row=2, max_row=2, values_only=True))
        # Line 1,048,576 of the survey: list 258 (from 0), its number 3,675 (from 0).
        check(line[:4] == ("list258.tel", 736, 1, "44-36-75"), f"where it goes on: {line}")
    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
