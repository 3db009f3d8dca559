#!/usr/bin/env python3
"""quorlen-report on a folder of lists written here after docs/tel-format.md, with one
damaged list; its CSV read back with Python's csv module and its workbook with openpyxl. Then
a survey of a list and its call-back list counted by number, and the outputs it refuses."""

import csv
import hashlib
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
from datetime import datetime, timezone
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


def local_iso(path):
    """The modification time of a file, to the second, as the exports write the time of a
    version 1 list's codes: ISO 8601 in the local time with its offset."""
    seconds = os.stat(path).st_mtime_ns // 10**9
    return datetime.fromtimestamp(seconds, tz=timezone.utc).astimezone().isoformat()


def tool_environment(config):
    """Quorlen.ini looked for in config (a folder without one when None), so that the
    settings of whoever runs the test never count."""
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = config or os.path.join(tempfile.gettempdir(), "quorlen-no-config")
    return env


def run(tool, *args, cwd=None, config=None):
    return subprocess.run([tool, *args], capture_output=True, text=True, cwd=cwd,
                          env=tool_environment(config))


def run_bytes(tool, *args, cwd=None, config=None):
    return subprocess.run([tool, *args], capture_output=True, cwd=cwd,
                          env=tool_environment(config))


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
            check(book.sheetnames == ["Сводка", "Номера", "Интервьюеры", "a", "b"],
                  f"--xlsx -: sheets {book.sheetnames}")
    # The cases go down the standard output as well, while the lists' CSV goes to its file.
    cases_file = os.path.join(work, "cases-alone.csv")
    alone = run(tool, "--cases", cases_file, lists, cwd=work)
    check(alone.returncode == 1, f"--cases FILE: exit 1 for the damaged list: {alone.stderr!r}")
    csv_file = os.path.join(work, "csv-beside.csv")
    piped = run_bytes(tool, "--cases", "-", "--csv", csv_file, lists, cwd=work)
    check(piped.returncode == 1, f"--cases -: exit 1 for the damaged list, not {piped.returncode}")
    check(not os.path.exists(os.path.join(work, "-")), "--cases -: no file named -")
    with open(cases_file, "rb") as f:
        check(piped.stdout == f.read(), f"--cases -: the cases' CSV, and only it: "
              f"{piped.stdout[:200]!r}")
    with open(csv_file, "rb") as f, open(csv_path, "rb") as g:
        check(f.read() == g.read(), "--cases - beside --csv FILE: the file as it would be alone")
    for args in (["--csv", "-", "--xlsx", "-", lists], ["--json", "--csv", "-", lists],
                 ["--cases", "-", "--csv", "-", lists], ["--json", "--cases", "-", lists]):
        usage = run(tool, *args, cwd=work)
        check(usage.returncode == 2 and "стандартный вывод" in usage.stderr,
              f"{args}: one file at most down the standard output, and no figures beside it: "
              f"{usage.returncode} {usage.stderr!r}")


def check_many_lists(tool, work):
    """Up to 250 lists a sheet each; beyond, one sheet of every number with the list's name,
    and the summary says so."""
    for count in (250, 251):
        folder = os.path.join(work, f"many{count}")
        os.mkdir(folder)
        for k in range(count):
            # Each list its own: copies of one file would count once.
            with open(os.path.join(folder, f"list{k:03}.tel"), "wb") as f:
                f.write(tel_file([[("44-00-01", 1, "n" if k == 0 else f"n{k}"),
                                   ("44-00-02", None, None)]]))
        path = os.path.join(work, f"many{count}.xlsx")
        result = run(tool, "--xlsx", path, folder)
        check(result.returncode == 0, f"{count} lists: exit {result.returncode} {result.stderr}")
        book = openpyxl.load_workbook(path)
        note, by_name = summary_of(book["Сводка"])
        check(len(by_name) == count + 2 and by_name["Итого"]["Номеров"] == 2 * count
              and by_name["Опрос по номерам"]["Номеров"] == 2
              and by_name["Опрос по номерам"]["Попыток"] == count,
              f"{count} lists: summary of {len(by_name)} lines")
        if count == 250:
            check(len(book.sheetnames) == 253 and note is None,
                  f"250 lists: a sheet each, no note: {len(book.sheetnames)} {note!r}")
            continue
        check(book.sheetnames == ["Сводка", "Номера", "Интервьюеры", "Все списки"],
              f"251 lists: {book.sheetnames[:5]}")
        check(note is not None and "Все списки" in note and "251" in note, f"the note {note!r}")
        check(book["Сводка"].freeze_panes == "A3", "the summary's header stays in view")
        sheet = book["Все списки"]
        rows = list(sheet.iter_rows(values_only=True))
        check(rows[0] == ("Список", "Строка", "Место", "Телефон", "Код", "Расшифровка",
                          "Примечание", "Время", "Интервьюер"), f"the sheet's header {rows[0]}")
        when = datetime.fromisoformat(local_iso(os.path.join(folder, "list000.tel")))
        when = when.replace(tzinfo=None)
        check(rows[1:3] == [("list000.tel", 1, 1, "44-00-01", 1, "Опрошен", "n", when, None),
                            ("list000.tel", 1, 2, "44-00-02", None, "Не обработан", None, None,
                             None)]
              and len(rows) == 1 + 2 * count and rows[-1][0] == "list250.tel",
              f"the sheet's lines: {rows[1:3]} ... {len(rows)}")


def check_survey(tool, work):
    """A list of five and the call-back list of its three no-answers are five numbers."""
    folder = os.path.join(work, "survey")
    os.mkdir(folder)
    first = [[("44-00-01", 3, ""), ("44-00-02", 3, "в 18"), ("44-00-03", 3, ""),
              ("44-00-04", 1, ""), ("44-00-05", 2, "")]]
    call_back = [[("44-00-01", 1, ""), ("44-00-02", 1, "в 18"), ("44-00-03", 2, "")]]
    for name, rows, at in (("a.tel", first, 1_719_824_400), ("cb.tel", call_back, 1_719_910_800)):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(tel_file(rows))
        os.utime(path, (at, at))
    cases_path = os.path.join(work, "cases.csv")
    # The folder, one of its files and the folder spelt again: each file once.
    result = run(tool, "--json", "--by-interviewer", "--cases", cases_path, folder,
                 os.path.join(folder, "a.tel"), folder + "/")
    check(result.returncode == 0, f"survey: exit {result.returncode}, {result.stderr}")
    summary = json.loads(result.stdout)
    check([l["name"] for l in summary["lists"]] == ["a.tel", "cb.tel"],
          f"each file read once: {[l['name'] for l in summary['lists']]}")
    check(summary["total"]["numbers"] == 8, f"the lists' places {summary['total']['numbers']}")
    survey = summary["survey"]
    check((survey["cases"], survey["attempts"]) == (5, 8), f"survey {survey}")
    check(survey["classes"] == {"I": 3, "P": 0, "R": 2, "NC": 0, "O": 0, "NE": 0, "UH": 0,
                                "UO": 0},
          f"survey classes {survey['classes']}")
    check(abs(survey["rates"]["RR1"] - 0.6) < 1e-12 and survey["rates"]["REF1"] is not None,
          f"survey rates {survey['rates']}")
    check(abs(summary["total"]["rates"]["RR1"] - 3 / 8) < 1e-12, "the lists' RR1 stays 37,5 %")
    days = summary["interviewers"]
    check(sum(d["attempts"] for d in days) == 8 and sum(d["interviews"] for d in days) == 3
          and sum(d["refusals"] for d in days) == 2, f"interviewers' days sum up: {days}")
    check(all(d["interviewer"] == "" for d in days), "a version 1 list's interviewer is unknown")

    table = run(tool, folder)
    check("по номерам" in table.stdout and "по местам" in table.stdout,
          f"the table says which figures count numbers: {table.stdout}")

    with open(cases_path, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f, delimiter=";"))
    check(rows[0] == ["Телефон", "Итоговый код", "Расшифровка", "Класс", "Попыток",
                      "Первая попытка", "Последняя попытка", "Списки", "Примечание"],
          f"cases CSV header {rows[0]}")
    got = [(r[0], r[1], r[3], r[4], r[7], r[8]) for r in rows[1:]]
    want = [("44-00-01", "1", "I", "2", "a.tel, cb.tel", ""),
            ("44-00-02", "1", "I", "2", "a.tel, cb.tel", "в 18"),
            ("44-00-03", "2", "R", "2", "a.tel, cb.tel", ""),
            ("44-00-04", "1", "I", "1", "a.tel", ""),
            ("44-00-05", "2", "R", "1", "a.tel", "")]
    check(got == want, f"cases CSV lines {got}")


def plan_file(strata, replicates, handed_out):
    """A drawn plan file after docs/sample-plan.md: strata are (exchange, frame, indexes), the
    indexes dealt into the replicates in turn as the draw deals them."""
    numbers = [(h, index) for h, (_, _, indexes) in enumerate(strata) for index in indexes]
    n = len(numbers)
    dealt = [numbers[k::replicates] for k in range(replicates)]
    out = bytearray(b"\x89QSMP\r\n\x1a" + struct.pack("<HIHQI", 1, n, replicates, 7,
                                                           len(strata)))
    for exchange, _, _ in strata:
        out += struct.pack("<iH", exchange, 10000)
    out += b"\x01"
    for _, frame, indexes in strata:
        out += struct.pack("<IHI", frame, 0, len(indexes))
    for replicate in dealt:
        for h, index in replicate:
            out += struct.pack("<IH", h, index)
    out += struct.pack("<H", len(handed_out))
    for count in handed_out:
        out += struct.pack("<I", count)
    out += struct.pack("<I", zlib.crc32(bytes(out)))
    return bytes(out)


def check_sample(tool, work):
    """With a plan beside the lists, the survey counts the released replicate's numbers only,
    shows each replicate and exchange, and the case export ends in replicate, exchange, weight."""
    folder = os.path.join(work, "sampled")
    os.mkdir(folder)
    # Replicate 1: 44-00-01, 45-00-01; replicate 2 (not released): 44-00-02, 45-00-02.
    with open(os.path.join(folder, "sample.qsp"), "wb") as f:
        f.write(plan_file([(44, 10000, [1, 2]), (45, 10000, [1, 2])], 2, [2]))
    rows = [[("44-00-01", 1, ""), ("45-00-01", 2, ""), ("44-00-02", 1, ""), ("46-00-05", 1, "")]]
    with open(os.path.join(folder, "a.tel"), "wb") as f:
        f.write(tel_file(rows))
    cases_path = os.path.join(work, "sampled.csv")
    xlsx_path = os.path.join(work, "sampled.xlsx")
    result = run(tool, "--json", "--cases", cases_path, "--xlsx", xlsx_path, folder)
    check(result.returncode == 0, f"sample: exit {result.returncode}, {result.stderr}")
    summary = json.loads(result.stdout)
    survey = summary["survey"]
    check(survey["cases"] == 2 and survey["classes"]["I"] == 1 and survey["classes"]["R"] == 1,
          f"the survey counts the released replicate only: {survey}")
    check(abs(survey["rates"]["RR1"] - 0.5) < 1e-12, f"RR1 over the sample {survey['rates']}")
    sample = summary["sample"]
    check((sample["replicates_released"], sample["replicates_drawn"],
           sample["cases_outside_sample"], sample["cases_unreleased"]) == (1, 2, 1, 1),
          f"sample counts {sample}")
    check([(r["name"], r["drawn"], r["released"], r["numbers"], r["completes"])
           for r in sample["replicates"]] == [("1", 2, True, 2, 1), ("2", 2, False, 1, 1)],
          f"replicate lines {sample['replicates']}")
    check([(s["name"], s["drawn"], s["numbers"], s["completes"]) for s in sample["strata"]]
          == [("44", 1, 1, 1), ("45", 1, 1, 0)], f"exchange lines {sample['strata']}")

    table = run(tool, folder)
    check("По частям выборки" in table.stdout and "По станциям" in table.stdout
          and "выпущенных частей" in table.stdout, f"the table's sample lines: {table.stdout}")

    with open(cases_path, newline="", encoding="utf-8-sig") as f:
        lines = list(csv.reader(f, delimiter=";"))
    check(lines[0][-4:] == ["Примечание", "Часть выборки", "Станция", "Вес"],
          f"sample columns at the end {lines[0]}")
    got = [(r[0], r[-3], r[-2], r[-1]) for r in lines[1:]]
    want = [("44-00-01", "1", "44", "5000"), ("45-00-01", "1", "45", "5000"),
            ("44-00-02", "2", "44", "5000"), ("46-00-05", "", "", "")]
    check(got == want, f"sample columns {got}")

    # The workbook's cases sheet carries the same three columns, the weight as a number, and
    # its survey line counts the released replicate as the summary does.
    book = openpyxl.load_workbook(xlsx_path)
    cases_sheet = list(book["Номера"].iter_rows(values_only=True))
    check(cases_sheet[0][-4:] == ("Примечание", "Часть выборки", "Станция", "Вес"),
          f"workbook sample columns at the end {cases_sheet[0]}")
    got = [(r[0], r[-3], r[-2], r[-1]) for r in cases_sheet[1:]]
    want = [("44-00-01", 1, "44", 5000), ("45-00-01", 1, "45", 5000),
            ("44-00-02", 2, "44", 5000), ("46-00-05", None, None, None)]
    check(got == want, f"workbook sample columns {got}")
    summary_lines = list(book["Сводка"].iter_rows(values_only=True))
    by_name = {line[0]: dict(zip(summary_lines[0], line)) for line in summary_lines[1:]}
    check(by_name["Опрос по номерам"]["Номеров"] == 2 and by_name["Итого"]["Номеров"] == 4
          and abs(by_name["Опрос по номерам"]["RR1"] - 0.5) < 1e-12,
          f"workbook survey line over the released replicate {by_name}")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_refusals(tool, work, lists):
    """An export never takes the place of a list, and an output is named once."""
    a_tel = os.path.join(lists, "a.tel")
    b_tel = os.path.join(lists, "b.tel")
    other = os.path.join(work, "other.tel")
    with open(other, "wb") as f:
        f.write(tel_file(B_ROWS))
    before = {path: digest(path) for path in (a_tel, b_tel, other)}
    refused = [
        # What a shell makes of "--csv *.tel": the first list is taken for the output.
        (["--csv", a_tel, b_tel], a_tel),
        (["--xlsx", b_tel, lists], b_tel),
        (["--cases", os.path.join(lists, ".", "a.tel"), lists], os.path.join(lists, ".", "a.tel")),
        # A list that is not read is a list all the same.
        (["--csv", other, b_tel], other),
        (["--cases", other, b_tel], other),
    ]
    for args, named in refused:
        result = run(tool, *args)
        check(result.returncode == 1, f"{args}: exit 1, not {result.returncode}")
        check(os.path.basename(named) in result.stderr and result.stdout == "",
              f"{args}: the message names the file and nothing is counted: {result.stderr!r}")
    check({path: digest(path) for path in before} == before, "the refused outputs are untouched")

    out = os.path.join(work, "twice.csv")
    for args in (["--csv", out, "--csv", os.path.join(work, "again.csv"), b_tel],
                 ["--cases", out, "--cases", os.path.join(work, "again.csv"), b_tel],
                 ["--xlsx", out + ".xlsx", "--xlsx", out + ".xlsx", b_tel],
                 ["--csv", out, "--cases", out, b_tel]):
        result = run(tool, *args)
        check(result.returncode == 2 and "Использование" in result.stderr,
              f"{args}: a repeated output is a usage error, got {result.returncode}")
        check(not os.path.exists(out) and not os.path.exists(out + ".xlsx"),
              f"{args}: nothing written")


def check_added_codes(tool, work, lists):
    """Codes added in Quorlen.ini's [Codes] and e entered in [Outcomes] reach the figures and
    the workbook; a bad line is told on stderr and leaves the rest."""
    config = os.path.join(work, "config")
    os.mkdir(config)
    with open(os.path.join(config, "Quorlen.ini"), "w", encoding="utf-8") as f:
        f.write("[Codes]\n42=Автоответчик;NC\n43=Без класса\n44=Частичное интервью;P\n"
                "[Outcomes]\nE=0,5\n")
    xlsx_path = os.path.join(work, "codes.xlsx")
    result = run(tool, "--json", "--xlsx", xlsx_path, os.path.join(lists, "a.tel"),
                 os.path.join(lists, "b.tel"), config=config)
    check(result.returncode == 0, f"a bad settings line fails nothing: {result.returncode}")
    check("[Codes] 43=Без класса" in result.stderr, f"the bad line is told: {result.stderr!r}")
    total = json.loads(result.stdout)["total"]
    check([c["code"] for c in total["codes"]] == [1, 2, 3, 4, 5, 99, 42, 44, None],
          f"the added codes follow the six: {[c['code'] for c in total['codes']]}")
    check(total["codes"][6]["legend"] == "Автоответчик", f"legend {total['codes'][6]}")
    # I = 2, R = 1, NC = 1 (code 42), UH = 2, NE = 2; e entered as 0.5.
    classes = total["classes"]
    check((classes["I"], classes["R"], classes["NC"], classes["UH"], classes["UO"],
           classes["NE"], classes["P"]) == (2, 1, 1, 2, 0, 2, 0), f"classes {classes}")
    check(total["e"] == {"value": 0.5, "method": "entered"}, f"e {total['e']}")
    check(abs(total["rates"]["RR1"] - 2 / 6) < 1e-12, f"RR1 {total['rates']['RR1']}")
    check(abs(total["rates"]["RR3"] - 2 / (4 + 0.5 * 2)) < 1e-12, f"RR3 {total['rates']}")
    check(abs(total["rates"]["CON2"] - 3 / (4 + 0.5 * 2)) < 1e-12, f"CON2 {total['rates']}")
    header = list(openpyxl.load_workbook(xlsx_path)["Сводка"].iter_rows(values_only=True))[0]
    at = header.index("99 Не существует телефон")
    check(header[at + 1:at + 3] == ("42 Автоответчик", "44 Частичное интервью"),
          f"the workbook's code columns {header}")
    check(header[-2:] == ("e", "Как найдено e"), f"the workbook's e columns {header}")

    table = run(tool, os.path.join(lists, "a.tel"), config=config)
    check("e = 0,50 (задано)" in table.stdout and "Автоответчик" in table.stdout,
          f"the table: {table.stdout}")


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

        unlisted = run(tool, os.path.join(lists, "a.tel"))
        check("(код не из легенды)" in unlisted.stdout,
              f"a code the legend does not name is named as the window names it: {unlisted.stdout}")

        table = run(tool, os.path.join(lists, "b.tel"))
        check(table.returncode == 0, f"one good list gives exit 0, not {table.returncode}")
        check("Не квартира" in table.stdout and "COOP1  100,0 %" in table.stdout,
              f"the table: {table.stdout}")
        check("Опрос по номерам" in table.stdout, "one list's table has the survey by number too")

        with open(csv_path, "rb") as f:
            raw = f.read()
        check(raw.startswith(b"\xef\xbb\xbf"), "CSV begins with a byte order mark")
        check(record_ends(raw) == [b"\r\n"] * (len(EXPECTED) + 1),
              f"every line of the CSV ends in CR LF: {record_ends(raw)}")
        with open(csv_path, newline="", encoding="utf-8-sig") as f:
            rows = list(csv.reader(f, delimiter=";"))
        check(rows[0] == ["Список", "Строка", "Место", "Телефон", "Код", "Расшифровка",
                          "Примечание", "Время", "Интервьюер"], f"CSV header {rows[0]}")
        # A version 1 list's codes were set when its file was written, by nobody known.
        times = {name: local_iso(os.path.join(lists, name)) for name in ("a.tel", "b.tel")}
        want = [[str(v) if v is not None else "" for v in line]
                + [times[line[0]] if line[4] is not None else "", ""] for line in EXPECTED]
        check(rows[1:] == want, f"CSV lines {rows[1:]}")

        book = openpyxl.load_workbook(xlsx_path)
        check(book.sheetnames == ["Сводка", "Номера", "Интервьюеры", "a", "b"],
              f"sheets {book.sheetnames}")
        for name in ("a", "b"):
            sheet = book[name]
            check(sheet.freeze_panes == "A2", f"sheet {name}: header row frozen")
            check(next(sheet.iter_rows(max_row=1, values_only=True))[6:] == ("Время",
                                                                            "Интервьюер"),
                  f"sheet {name}: time and interviewer columns")
            got = [tuple(cell_shows(v) for v in row)
                   for row in sheet.iter_rows(min_row=2, values_only=True)]
            # A version 1 list's codes: at its file's time, to the second, local, by nobody.
            when = datetime.fromisoformat(times[f"{name}.tel"]).replace(tzinfo=None)
            want = [tuple(None if v in ("", None) else v for v in line[1:7])
                    + (when if line[4] is not None else None, None)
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
        check(list(by_name) == ["a.tel", "b.tel", "Итого", "Опрос по номерам"],
              f"summary lines {list(by_name)}")
        check(by_name["Опрос по номерам"]["Номеров"] == 8
              and by_name["Опрос по номерам"]["Попыток"] == 7, f"survey line {by_name}")
        cases_sheet = list(book["Номера"].iter_rows(values_only=True))
        check(cases_sheet[0][:5] == ("Телефон", "Итоговый код", "Расшифровка", "Класс", "Попыток")
              and cases_sheet[0][-1] == "Примечание" and len(cases_sheet) == 9,
              f"cases sheet {cases_sheet}")
        interviewers = list(book["Интервьюеры"].iter_rows(values_only=True))
        check(interviewers[1][0] == "неизвестен" and interviewers[-1][0] == "Всего"
              and interviewers[-1][2] == 7, f"interviewers sheet {interviewers}")
        check(by_name["Итого"]["Номеров"] == 8 and by_name["a.tel"]["5 Не квартира"] == 0
              and by_name["b.tel"]["5 Не квартира"] == 1 and by_name["a.tel"]["Другие коды"] == 1,
              f"summary counts {by_name}")
        check(abs(by_name["b.tel"]["COOP1"] - 1.0) < 1e-12, f"summary COOP1 {by_name['b.tel']}")

        check_added_codes(tool, work, lists)

        for args in ([], ["--bogus", lists], ["--csv"], ["--json"]):
            usage = run(tool, *args)
            check(usage.returncode == 2 and "Использование" in usage.stderr,
                  f"{args}: usage error exit 2, got {usage.returncode}")

        check_survey(tool, work)
        check_sample(tool, work)
        check_refusals(tool, work, lists)
        check_standard_output(tool, work, lists, csv_path)
        check_many_lists(tool, work)

    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


def main_large(tool):
    """More numbers than a sheet's 1,048,576 rows go on in a sheet of the same name with
    " (2)", under the same header: 260 lists of 4,050 numbers, 1,053,000 in all."""
    rows = [[(f"44-{(r * 5 + s) // 100 % 100:02}-{(r * 5 + s) % 100:02}", 3, None)
             for s in range(5)] for r in range(810)]
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "lists")
        os.mkdir(folder)
        for k in range(260):
            # Each list its own, by a note on its first number: copies of one file count once.
            rows[0][0] = (rows[0][0][0], 3, f"{k}")
            with open(os.path.join(folder, f"list{k:03}.tel"), "wb") as f:
                f.write(tel_file(rows))
        path = os.path.join(work, "large.xlsx")
        result = run(tool, "--xlsx", path, folder)
        check(result.returncode == 0, f"exit {result.returncode} {result.stderr}")
        book = openpyxl.load_workbook(path, read_only=True)
        check(book.sheetnames == ["Сводка", "Номера", "Интервьюеры", "Все списки",
                                  "Все списки (2)"],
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
