/*
 * Writes a survey as semicolon-separated text, either one line for each export line of its lists
 * or one line for each case, with three more columns when a sample is given. Numbers, notes and
 * the names of lists and interviewers pass through a formula guard and then through quoting.
 * Missing values leave empty fields with their separators kept, so the columns stay in step with
 * the header. The whole text is built in memory, and the export functions then hand it to
 * writeExportFile.
 */
#include "CsvExport.h"

#include <charconv>
#include <utility>

#include "ExportLines.h"
#include "phonelist/Fields.h"

namespace report {

namespace {

bool needsQuotes(std::string_view field) {
    // One pass over the bytes instead of a search per special character.
    for (char c : field) {
        if (c == ';' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

void appendCsvField(std::string& out, std::string_view field) {
    if (!needsQuotes(field)) {
        out += field;
        return;
    }
    // Quotes inside the field are doubled: a"b;c becomes "a""b;c".
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Excel runs a field that begins with one of these as a formula, so a note typed as
// "=HYPERLINK(…)" would act on the supervisor's machine; a leading apostrophe makes Excel
// show the text as it was typed.
bool looksLikeFormula(std::string_view field) {
    // The test looks at the first character alone, so plain data is caught too: a phone number +79
    // is written as '+79.
    return !field.empty() &&
           std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

/// A field of text that came from a user: a list's name, a number, a note.
void appendCsvText(std::string& out, std::string_view field) {
    if (!looksLikeFormula(field)) {
        appendCsvField(out, field);
        return;
    }
    std::string guarded;
    guarded.reserve(field.size() + 1);
    // The apostrophe goes in before quoting so that it lands inside the quotes: =A1;B1 becomes
    // "'=A1;B1".
    guarded += '\'';
    guarded += field;
    appendCsvField(out, guarded);
}

template <typename Integer>
void appendNumber(std::string& out, Integer number) {
    // The longest 64-bit value with its sign takes 20 characters, so to_chars has room. It writes
    // no terminator, hence the append up to end.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    out.append(text, end);
}

/// Finds each code's legend field once, quoted as it must be.
class LegendFields {
public:
    // A linear search over the codes met so far, with the none code cached like the others. The
    // reference is good only until the next call, since adding a code may reallocate the vector;
    // callers append the text at once.
    const std::string& of(Code code) {
        for (const auto& [known, text] : m_fields) {
            if (known == code) return text;
        }
        std::string field;
        appendCsvField(field, m_legends.of(code));
        return m_fields.emplace_back(code, std::move(field)).second;
    }

private:
    LegendTexts m_legends;
    std::vector<std::pair<Code, std::string>> m_fields;
};

/// The case's replicate (from 1), exchange and weight, each after a separator.
void appendSampleFields(std::string& out, const SampleFigures& sample, std::uint32_t place) {
    const std::optional<SampleMark>& mark =
        place < sample.marks.size() ? sample.marks[place] : std::nullopt;
    if (!mark) {
        // One separator for each of the three empty fields, for a case without a mark or beyond
        // the end of marks.
        out += ";;;";
        return;
    }
    out += ';';
    appendNumber(out, mark->replicate + 1);
    out += ';';
    if (mark->stratum < sample.strataLines.size()) out += sample.strataLines[mark->stratum].name;
    out += ';';
    out += weightText(mark->weight);
}

}  // namespace

std::string csvText(const SurveyCases& survey) {
    std::size_t bytes = 0;
    for (const SurveyList& list : survey.lists()) bytes += list.numbers->byteSize();
    std::string out;
    // About what a line takes beside what its number takes in the list, so the text grows
    // rarely.
    out.reserve(2 * bytes + 128);
    // The UTF-8 byte order mark, without which Excel may read the Cyrillic text in a legacy code
    // page.
    out += "\xEF\xBB\xBF";
    out += "Список;Строка;Место;Телефон;Код;Расшифровка;Примечание;Время;Интервьюер\r\n";
    LegendFields legends;
    for (const SurveyList& list : survey.lists()) {
        std::string name;
        // The list's name is the same on each of its lines, so it is guarded and quoted once here.
        appendCsvText(name, list.name);
        forEachExportLine(list, [&](int row, int slot, std::string_view tel, Code code,
                                    std::string_view note, const phonelist::Attempt* attempt) {
            out += name;
            out += ';';
            appendNumber(out, row);
            out += ';';
            appendNumber(out, slot);
            out += ';';
            appendCsvText(out, tel);
            out += ';';
            if (code) appendNumber(out, *code);
            out += ';';
            out += legends.of(code);
            out += ';';
            appendCsvText(out, note);
            out += ';';
            if (attempt != nullptr) {
                out += timeOf(*attempt).isoText();
                out += ';';
                appendCsvText(out, attempt->interviewer);
            } else {
                // The separator after the note is already written, so this one leaves both the
                // time and the interviewer empty and keeps the line at nine columns.
                out += ';';
            }
            out += "\r\n";
        });
    }
    return out;
}

std::string csvText(const std::vector<NamedTable>& lists) {
    // The temporary shared_ptr lives until the end of the full expression, so the survey outlasts
    // the building of the text.
    return csvText(*SurveyCases::ofTables(lists));
}

namespace {

std::string casesCsvText(const SurveyCases& survey, const SampleFigures* sample) {
    std::string out;
    out.reserve(96 * survey.caseCount() + 256);
    out += "\xEF\xBB\xBF";
    out +=
        "Телефон;Итоговый код;Расшифровка;Класс;Попыток;Первая попытка;Последняя попытка;"
        "Списки;Примечание";
    out += sample != nullptr ? ";Часть выборки;Станция;Вес\r\n" : "\r\n";
    LegendFields legends;
    // Follows the order of forEachCase, which is also the order of the case places that index the
    // sample's marks. It therefore has to advance for cases without a mark too.
    std::uint32_t place = 0;
    survey.forEachCase([&](const CaseLine& line) {
        appendCsvText(out, line.number);
        out += ';';
        if (line.code) appendNumber(out, *line.code);
        out += ';';
        out += legends.of(line.code);
        out += ';';
        out += className(classOf(dispositionOf(line.code)));
        out += ';';
        appendNumber(out, line.attempts);
        out += ';';
        // A case never attempted has neither time, and its two fields stay empty.
        if (line.first) out += line.first->isoText();
        out += ';';
        if (line.last) out += line.last->isoText();
        out += ';';
        appendCsvText(out, listNamesOf(survey, line));
        out += ';';
        appendCsvText(out, line.note);
        if (sample != nullptr) appendSampleFields(out, *sample, place);
        ++place;
        out += "\r\n";
    });
    return out;
}

}  // namespace

std::string casesCsvText(const SurveyCases& survey) { return casesCsvText(survey, nullptr); }

// Passing the address selects the pointer overload in the unnamed namespace; passing sample itself
// would call this function again without end.
std::string casesCsvText(const SurveyCases& survey, const SampleFigures& sample) {
    return casesCsvText(survey, &sample);
}

void exportCsv(const ExportTarget& target, const SurveyCases& survey, io::FileOps& ops) {
    writeExportFile(target, csvText(survey), ops);
}

void exportCsv(const ExportTarget& target, const std::vector<NamedTable>& lists, io::FileOps& ops) {
    writeExportFile(target, csvText(lists), ops);
}

// The text is complete before writeExportFile is entered, so an exception while building it comes
// before any writing.
void exportCasesCsv(const ExportTarget& target, const SurveyCases& survey, io::FileOps& ops) {
    writeExportFile(target, casesCsvText(survey), ops);
}

void exportCasesCsv(const ExportTarget& target, const SurveyCases& survey,
                    const SampleFigures& sample, io::FileOps& ops) {
    writeExportFile(target, casesCsvText(survey, sample), ops);
}

}  // namespace report
