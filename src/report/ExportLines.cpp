#include "ExportLines.h"

#include "io/ReplaceFile.h"

namespace report {

const std::string& LegendTexts::of(Code code) {
    for (const auto& [known, text] : m_texts) {
        if (known == code) return text;
    }
    return m_texts.emplace_back(code, legendOf(code)).second;
}

void writeExportFile(const std::string& path, std::string_view bytes, io::FileOps& ops) {
    io::replaceFile(path, bytes, ops);
}

}  // namespace report
