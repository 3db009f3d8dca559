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
    guarded += '\'';
    guarded += field;
    appendCsvField(out, guarded);
}

template <typename Integer>
void appendNumber(std::string& out, Integer number) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    out.append(text, end);
}

}  // namespace

std::string csvText(const std::vector<NamedTable>& lists) {
    std::size_t slotCount = 0;
    for (const NamedTable& list : lists) {
        slotCount += static_cast<std::size_t>(list.table->rowCount()) * phonelist::kSlotCount;
    }
    std::string out;
    // About what a number with a legend and a short note takes, so the text grows rarely.
    out.reserve(64 * slotCount + 128);
    out += "\xEF\xBB\xBF";
    out += "Список;Строка;Место;Телефон;Код;Расшифровка;Примечание\r\n";
    LegendTexts legends;
    std::vector<std::pair<Code, std::string>> quotedLegends;
    auto legendField = [&](Code code) -> const std::string& {
        for (const auto& [known, text] : quotedLegends) {
            if (known == code) return text;
        }
        std::string field;
        appendCsvField(field, legends.of(code));
        return quotedLegends.emplace_back(code, std::move(field)).second;
    };
    for (const NamedTable& list : lists) {
        std::string name;
        appendCsvText(name, list.name);
        forEachExportLine(*list.table, [&](int row, int slot, std::string_view tel, Code code,
                                           std::string_view note) {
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
            out += legendField(code);
            out += ';';
            appendCsvText(out, note);
            out += "\r\n";
        });
    }
    return out;
}

void exportCsv(const ExportTarget& target, const std::vector<NamedTable>& lists, io::FileOps& ops) {
    writeExportFile(target, csvText(lists), ops);
}

}  // namespace report
