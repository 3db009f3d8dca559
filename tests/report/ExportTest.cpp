/*
 * Checks the export of phone lists as CSV and XLSX: the sheet names, the exact CSV bytes, where
 * the output goes and what is left behind on failure. Most tests take a small table, wrap it with
 * a list name and pass it to csvText, exportCsv, exportXlsx or writeExport. File calls go through
 * io::FileOps, and two subclasses here replace one call each, so that a full disk or a closed pipe
 * can be played without either. A failure has to arrive as an io::Error whose text names the
 * target.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "io/Error.h"
#include "report/CsvExport.h"
#include "report/Export.h"
#include "report/XlsxExport.h"

namespace report {
namespace {

using phonelist::markField;
using phonelist::noteField;
using phonelist::telField;

// A sheet name has at most 31 characters, none of those Excel forbids, and differs from the others
// even when letter case is ignored. The suffix counts towards the limit: a repeated name of 40
// letters becomes 27 letters and " (2)", 31 together.
TEST(Export, SheetNamesAreValidAndUnique) {
    struct Case {
        std::vector<std::string> lists;
        std::vector<std::string> sheets;
    };
    const std::string long40(40, 'x');
    std::string cyr35;
    // Appended one by one because the letter takes two bytes in UTF-8. The limit counts
    // characters, so the expected 31 letters are the first 62 bytes.
    for (int k = 0; k < 35; ++k) cyr35 += "ж";
    const std::vector<Case> cases{
        {{"poll.tel", "b[1]:*?.TEL"}, {"poll", "b_1____"}},
        {{long40 + ".tel"}, {std::string(31, 'x')}},
        {{cyr35}, {cyr35.substr(0, 31 * 2)}},
        // The same name in another letter case, twice over, and names Excel keeps.
        {{"Опрос.tel", "опрос.tel", "ОПРОС.tel"}, {"Опрос", "опрос (2)", "ОПРОС (3)"}},
        {{"сводка.tel", "history.tel"}, {"сводка (2)", "history (2)"}},
        // A repeated long name gives up characters for its suffix.
        {{long40, long40}, {std::string(31, 'x'), std::string(27, 'x') + " (2)"}},
        {{"'quoted'.tel", ".tel", "a\nb"}, {"_quoted_", "Список", "a_b"}},
        // A character outside the BMP is two of Excel's 31 and is never cut in half.
        {{std::string(30, 'y') + "\xF0\x9F\x98\x80"}, {std::string(30, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lists));
        EXPECT_EQ(sheetNames(c.lists), c.sheets);
    }
}

// One row with three numbers, one for each way a code can look: 1 with a legend, 42 without one,
// and no code at all. The notes hold a semicolon, quotes and a line break, the characters that
// force quoting in CSV.
phonelist::PhoneTable sampleTable() {
    phonelist::PhoneTable table;
    table.create();
    table.append();
    table.setValue(telField(1), std::string("44-07-93"));
    table.setValue(markField(1), 1);
    table.setValue(noteField(1), std::string("a;b \"c\""));
    table.setValue(telField(2), std::string("44-07-94"));
    table.setValue(markField(2), 42);
    table.setValue(telField(3), std::string("44-07-95"));
    table.setValue(noteField(3), std::string("Нет\r\nда"));
    table.post();
    return table;
}

// Compares the whole text, so order, line ends and quoting are all fixed. A field with a
// semicolon, quote or line break is put in quotes and its own quotes are doubled: a;b "c" becomes
// "a;b ""c""". Code 42 has an empty legend, while a missing code reads "Не обработан".
TEST(Export, CsvIsUtf8WithBomSemicolonsCrLfAndQuotedFields) {
    const phonelist::PhoneTable table = sampleTable();
    const std::string csv = csvText({{"Опрос;1.tel", &table}});
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "Список;Строка;Место;Телефон;Код;Расшифровка;Примечание\r\n"
              "\"Опрос;1.tel\";1;1;44-07-93;1;Опрошен;\"a;b \"\"c\"\"\"\r\n"
              "\"Опрос;1.tel\";1;2;44-07-94;42;;\r\n"
              "\"Опрос;1.tel\";1;3;44-07-95;;Не обработан;\"Нет\r\nда\"\r\n");
}

// A field that starts with =, +, - or @ gets an apostrophe in front; "a=b" only contains the sign
// and stays as it is. The apostrophe is added before quoting, so it stands inside the quotes. The
// list name is treated like the note.
TEST(Export, CsvTextThatExcelWouldRunAsAFormulaIsShownAsText) {
    struct Case {
        const char* note;
        const char* field;
    };
    const Case cases[] = {
        {"=CMD(\"x\")", "\"'=CMD(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-перезвон", "'-перезвон"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a=b", "a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        phonelist::PhoneTable table;
        table.create();
        table.append();
        table.setValue(telField(1), std::string("44-07-93"));
        table.setValue(noteField(1), std::string(c.note));
        table.post();
        const std::string csv = csvText({{"=list.tel", &table}});
        EXPECT_NE(
            csv.find(std::string("\r\n'=list.tel;1;1;44-07-93;;Не обработан;") + c.field + "\r\n"),
            std::string::npos)
            << csv;
    }
}

/// The real system calls, except that the final rename fails as on a full disk.
class FailingRename : public io::FileOps {
public:
    // Follows the contract of the system call, -1 with the reason in errno, and never touches the
    // files, so the old target can survive only if the export wrote its bytes somewhere else
    // first.
    int rename(const std::string&, const std::string&) override {
        errno = ENOSPC;
        return -1;
    }
};

// Both formats have to write beside the target and rename at the end: if the rename fails, the old
// file still holds its bytes and no temporary file stays.
TEST(Export, AFailedExportNamesTheFileAndLeavesTheOldOne) {
    QTemporaryDir dir;
    const phonelist::PhoneTable table = sampleTable();
    for (const QString& name : {QStringLiteral("out.csv"), QStringLiteral("out.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        // Closed so that "old" is on disk before the export; the same object is opened again below
        // to read the file back.
        old.close();
        FailingRename ops;
        try {
            if (name.endsWith(QLatin1String("csv"))) {
                exportCsv(path.toStdString(), {{"a.tel", &table}}, ops);
            } else {
                exportXlsx(path.toStdString(), {{"a.tel", &table}}, ops);
            }
            ADD_FAILURE() << "no error";
        } catch (const io::Error& e) {
            EXPECT_NE(std::string(e.what()).find(name.toStdString()), std::string::npos)
                << e.what();
        }
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        old.close();
        // Hidden files are counted so that a leftover temporary file would show. Both passes share
        // the folder: after the second it holds out.csv from the first as well as out.xlsx, hence
        // 2.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  name.endsWith(QLatin1String("csv")) ? 1 : 2);
    }
}

/// The standard output as a pipe that takes a few bytes a call, then fails as a pipe whose
/// reader went away; nothing reaches the real standard output.
class PipeOut : public io::FileOps {
public:
    explicit PipeOut(std::size_t capacity) : m_capacity(capacity) {}
    ssize_t write(int fd, const char* data, std::size_t size) override {
        // Other descriptors get the real call; only the standard output is caught.
        if (fd != STDOUT_FILENO) return io::FileOps::write(fd, data, size);
        if (m_taken.size() == m_capacity) {
            errno = EPIPE;
            return -1;
        }
        // Takes at most 3 bytes a call and never more than still fit. With a capacity of 10 and
        // larger requests the calls take 3, 3, 3 and 1, and the next one fails. A full pipe has
        // already returned above, so a request for some bytes is never answered with 0.
        const std::size_t n = std::min({size, std::size_t{3}, m_capacity - m_taken.size()});
        m_taken.append(data, n);
        return static_cast<ssize_t>(n);
    }
    const std::string& taken() const { return m_taken; }

private:
    std::size_t m_capacity;
    std::string m_taken;
};

TEST(Export, TheStandardOutputTakesTheBytesAsTheyAreAndAFailureNamesIt) {
    const phonelist::PhoneTable table = sampleTable();
    const std::vector<NamedTable> lists{{"a.tel", &table}};
    // A mebibyte is far more than the sample needs, so this pipe only shortens the writes and
    // never fails.
    PipeOut pipe(std::size_t{1} << 20);
    exportCsv(ExportTarget::standardOutput(), lists, pipe);
    EXPECT_EQ(pipe.taken(), csvText(lists)) << "every byte, however few each write takes";

    for (ExportFormat format : kExportFormats) {
        SCOPED_TRACE(std::string(formatInfo(format).name));
        // A new pipe for each format, since the bytes taken add up. Ten bytes are less than either
        // format writes, so the failure is sure to come.
        PipeOut closing(10);
        try {
            writeExport(format, ExportTarget::standardOutput(), lists, closing);
            ADD_FAILURE() << "no error";
        } catch (const io::Error& e) {
            EXPECT_NE(std::string(e.what()).find("стандартный вывод"), std::string::npos)
                << e.what();
        }
        // Exactly the capacity: the writer went on after each short write and stopped only at the
        // error.
        EXPECT_EQ(closing.taken().size(), 10u);
    }
}

// The temporary folder is new and has no subfolder of that name, so the file cannot be created.
// The real file calls are used here.
TEST(Export, AnXlsxIntoAMissingFolderNamesTheFile) {
    QTemporaryDir dir;
    const phonelist::PhoneTable table = sampleTable();
    const QString path = dir.filePath(QStringLiteral("нет/out.xlsx"));
    try {
        exportXlsx(path.toStdString(), {{"a.tel", &table}});
        ADD_FAILURE() << "no error";
    } catch (const io::Error& e) {
        EXPECT_NE(std::string(e.what()).find("out.xlsx"), std::string::npos) << e.what();
    }
}

// The windows and quorlen-report offer every format by these; each is told apart by its
// option and its suffix, and writes its own kind of file.
TEST(Export, EveryFormatIsOfferedOnceAndWritesItsKindOfFile) {
    QTemporaryDir dir;
    const phonelist::PhoneTable table = sampleTable();
    std::set<std::string_view> options;
    std::set<std::string_view> suffixes;
    for (ExportFormat format : kExportFormats) {
        const ExportFormatInfo& info = formatInfo(format);
        SCOPED_TRACE(std::string(info.name));
        // The insert reports false for a text already in the set, which is how a shared option or
        // suffix is noticed. The sets hold views, so the text behind them has to outlive the turn
        // of the loop.
        EXPECT_TRUE(options.insert(info.option).second);
        EXPECT_TRUE(suffixes.insert(info.suffix).second);
        EXPECT_EQ(info.option.substr(0, 2), "--");
        // The closing bracket belongs to the search: without it a suffix that is merely the
        // beginning of a longer one would match too.
        EXPECT_NE(info.fileFilter.find("*." + std::string(info.suffix) + ")"), std::string::npos);
        EXPECT_FALSE(info.choice.empty());
        EXPECT_FALSE(info.optionHelp.empty());

        const std::string path =
            dir.filePath(QStringLiteral("out.") +
                         QString::fromUtf8(info.suffix.data(), info.suffix.size()))
                .toStdString();
        writeExport(format, path, {{"a.tel", &table}});
        std::ifstream written(path, std::ios::binary);
        // Starts as three zero bytes, so a file that is missing or too short cannot pass the
        // comparison.
        std::string start(3, '\0');
        written.read(start.data(), 3);
        // A CSV text begins with its byte order mark, a workbook is a zip archive.
        EXPECT_EQ(start, format == ExportFormat::Csv ? "\xEF\xBB\xBF" : std::string("PK\x03", 3));
    }
}

}  // namespace
}  // namespace report
