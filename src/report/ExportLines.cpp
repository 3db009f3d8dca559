#include "ExportLines.h"

#include "files/FileError.h"
#include "io/Error.h"
#include "io/ReplaceFile.h"

namespace report {

const std::string& LegendTexts::of(Code code) {
    for (const auto& [known, text] : m_texts) {
        if (known == code) return text;
    }
    return m_texts.emplace_back(code, legendOf(code)).second;
}

void writeExportFile(const std::string& path, std::string_view bytes, io::FileOps& ops) {
    try {
        io::replaceFile(path, bytes, ops);
    } catch (const io::Error& e) {
        throw files::FileError(e.what());
    }
}

}  // namespace report
