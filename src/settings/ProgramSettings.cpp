/*
 * Turns the profile's text into typed settings and back. A Reading keeps the one parsed document
 * that readFrom took from the file, so its answers agree with each other and a later write does
 * not show in it. The setters bypass the Reading and write to the profile file at once, under the
 * same key constants the getters use.
 */
#include "settings/ProgramSettings.h"

#include <cctype>
#include <string_view>

#include "settings/ProfileFile.h"

namespace settings {

namespace {

std::int32_t integer(const ProfileDocument& document, const IntegerKey& key) {
    return document.readInteger(key.section, key.name, key.defaultValue);
}

// Written by setSampling and compared by sampling(): with another spelling here, files that hold
// the old word would read as the classic draw.
const char* const kUniformSampling = "Uniform";
const char* const kClassicSampling = "Classic";

}  // namespace

std::int32_t ProgramSettings::Reading::station() const { return integer(m_document, kStation); }

std::int32_t ProgramSettings::Reading::count() const { return integer(m_document, kSelect); }

std::string ProgramSettings::Reading::directory(const std::string& defaultDirectory) const {
    return m_document.readString(kDir.section, kDir.name, defaultDirectory);
}

std::vector<std::int32_t> ProgramSettings::Reading::knownStations() const {
    // The qualifier is needed: inside this method the bare name finds the member itself, not the
    // free function.
    return settings::knownStations(m_document);
}

base::Sampling ProgramSettings::Reading::sampling() const {
    // The value is compared with regard to case, unlike key names: "uniform" gives the classic
    // draw.
    return m_document.readString(kSampling.section, kSampling.name, {}) == kUniformSampling
               ? base::Sampling::Uniform
               : base::Sampling::Classic;
}

TeamKeys ProgramSettings::Reading::team() const {
    TeamKeys team;
    team.server = m_document.readString(kTeamServer.section, kTeamServer.name, {});
    team.survey = m_document.readString(kTeamSurvey.section, kTeamSurvey.name, {});
    team.interviewer = m_document.readString(kTeamInterviewer.section, kTeamInterviewer.name, {});
    return team;
}

std::vector<std::pair<std::string, std::string>> ProgramSettings::Reading::codeLines() const {
    std::vector<std::pair<std::string, std::string>> lines;
    // A code that occurs twice is listed twice, both times with its first value, since readString
    // looks the key up by name.
    for (std::string& key : m_document.sectionKeys(kCodesSection)) {
        std::string value = m_document.readString(kCodesSection, key, {});
        lines.emplace_back(std::move(key), std::move(value));
    }
    return lines;
}

std::string ProgramSettings::Reading::enteredE() const {
    return m_document.readString(kOutcomesE.section, kOutcomesE.name, {});
}

RecallKeys ProgramSettings::Reading::recall() const {
    RecallKeys recall;
    const std::vector<std::string> names = m_document.sectionKeys(kRecallSection);
    // Both lists come from the same document in file order, so names[k] and values[k] belong to
    // the same line.
    const std::vector<std::int32_t> values =
        m_document.sectionIntegers(kRecallSection, RecallKeys::kNotAnInteger);
    const std::string_view prefix = kRecallDelayPrefix;
    for (std::size_t k = 0; k < names.size() && k < values.size(); ++k) {
        const std::string& name = names[k];
        // The prefix has 5 characters, so names of 6 to 8 pass: one to three digits, which keeps
        // code at 999 or less.
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 3) continue;
        bool matches = true;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(name[i])) !=
                std::tolower(static_cast<unsigned char>(prefix[i]))) {
                matches = false;
            }
        }
        std::int32_t code = 0;
        // "Delay12" gives 1, then 1 * 10 + 2 = 12. "Delay1x" clears matches at the x, and the
        // number spoiled by that character is dropped below.
        for (std::size_t i = prefix.size(); i < name.size() && matches; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) matches = false;
            code = code * 10 + (name[i] - '0');
        }
        // A value that is no integer is kept as kNotAnInteger, so the caller can tell a bad delay
        // from a missing one.
        if (matches) recall.delays.emplace_back(code, values[k]);
    }
    recall.maxAttempts = integer(m_document, kRecallMaxAttempts);
    recall.occasions = m_document.readString(kRecallOccasions.section, kRecallOccasions.name, {});
    recall.hours = m_document.readString(kRecallHours.section, kRecallHours.name, {});
    recall.reservationMinutes = integer(m_document, kRecallReservationMinutes);
    return recall;
}

ProgramSettings::Reading ProgramSettings::readFrom(const ProfileFile& file) {
    return Reading(file.read());
}

void ProgramSettings::setStation(std::int32_t station) {
    m_file.writeInteger(kStation.section, kStation.name, station);
}

void ProgramSettings::setCount(std::int32_t count) {
    m_file.writeInteger(kSelect.section, kSelect.name, count);
}

void ProgramSettings::setDirectory(const std::string& directory) {
    m_file.writeString(kDir.section, kDir.name, directory);
}

void ProgramSettings::setSampling(base::Sampling sampling) {
    m_file.writeString(kSampling.section, kSampling.name,
                       sampling == base::Sampling::Uniform ? kUniformSampling : kClassicSampling);
}

// These are three separate writes: when a later one throws, the earlier keys are already changed
// in the file.
void ProgramSettings::setTeam(const TeamKeys& team) {
    m_file.writeString(kTeamServer.section, kTeamServer.name, team.server);
    m_file.writeString(kTeamSurvey.section, kTeamSurvey.name, team.survey);
    m_file.writeString(kTeamInterviewer.section, kTeamInterviewer.name, team.interviewer);
}

bool ProgramSettings::rememberStation(std::int32_t station) {
    return settings::rememberStation(m_file, station);
}

}  // namespace settings
