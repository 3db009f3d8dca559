#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Sampling.h"
#include "settings/KnownStations.h"
#include "settings/ProfileDocument.h"

namespace settings {

class ProfileFile;

/// A key of Quorlen.ini holding an integer, with what a missing or non-integer value reads as.
struct IntegerKey {
    const char* section;
    const char* name;
    std::int32_t defaultValue;
};

/// A key holding text; its default depends on where the program is, so the caller gives it.
struct TextKey {
    const char* section;
    const char* name;
};

// Every key of Quorlen.ini. [Stations] holds one remembered exchange under each key of any
// name (see knownStations and rememberStation).
/// The exchange chosen last in the New dialog.
inline constexpr IntegerKey kStation{kSettingsSection, "Station", 44};
/// The count of numbers chosen last in the New dialog.
inline constexpr IntegerKey kSelect{kSettingsSection, "Select", 100};
/// The folder of the file last saved under a new name, ending in the path separator: where
/// Open, Save and the file drop-down start; the program's folder when unset.
inline constexpr TextKey kDir{kSettingsSection, "DIR"};
/// How New draws its numbers: "Uniform" for the equal-probability draw; absent or anything
/// else is the classic draw.
inline constexpr TextKey kSampling{kSettingsSection, "Sampling"};
/// The [Team] section: work shared with a team's server. Server is a libpq connection string
/// or URI without a password; Survey names the survey; Interviewer, when empty, is the
/// database user the server knows the connection by.
inline constexpr const char* kTeamSection = "Team";
inline constexpr TextKey kTeamServer{kTeamSection, "Server"};
inline constexpr TextKey kTeamSurvey{kTeamSection, "Survey"};
inline constexpr TextKey kTeamInterviewer{kTeamSection, "Interviewer"};
/// The [Codes] section: result codes added to the program's six, a key each, named by the
/// code, with "legend;class" as its value ("7=Автоответчик;NC").
inline constexpr const char* kCodesSection = "Codes";
/// The [Outcomes] section. E is the share of eligible numbers among those of unknown
/// eligibility as a supervisor enters it ("0,62"); unset, the rates estimate it.
inline constexpr const char* kOutcomesSection = "Outcomes";
inline constexpr TextKey kOutcomesE{kOutcomesSection, "E"};
/// The [Recall] section: when a survey's numbers are called again. DelayN (one key per result
/// code N) is the minutes to wait after an attempt with that code; MaxAttempts the most
/// attempts a number gets; Occasions the parts of the week to call in ("Mon-Fri
/// 09:00-17:00; Sat-Sun 10:00-18:00"); Hours when calls are allowed at all ("09:00-21:00");
/// ReservationMinutes how long a re-called number stays a team interviewer's. The text keys
/// read as empty when unset, the rules then keep their defaults.
inline constexpr const char* kRecallSection = "Recall";
inline constexpr const char* kRecallDelayPrefix = "Delay";
inline constexpr IntegerKey kRecallMaxAttempts{kRecallSection, "MaxAttempts", 6};
inline constexpr TextKey kRecallOccasions{kRecallSection, "Occasions"};
inline constexpr TextKey kRecallHours{kRecallSection, "Hours"};
inline constexpr IntegerKey kRecallReservationMinutes{kRecallSection, "ReservationMinutes", 60};
// A new key joins this list with its section, type and default, and gets a typed getter in
// Reading and a setter in ProgramSettings: further [Settings] keys here, a new section's keys
// after them under a section constant of its own.

/// The keys of [Team] as written; team work is off while Server or Survey is empty.
struct TeamKeys {
    std::string server;
    std::string survey;
    std::string interviewer;
    bool operator==(const TeamKeys&) const = default;
};

/// The keys of [Recall] as written.
struct RecallKeys {
    /// Per code, the DelayN keys in file order; a value that is no integer reads as
    /// kNotAnInteger (the least 32-bit integer).
    std::vector<std::pair<std::int32_t, std::int32_t>> delays;
    std::int32_t maxAttempts = kRecallMaxAttempts.defaultValue;
    std::string occasions;  ///< empty when unset
    std::string hours;      ///< empty when unset
    std::int32_t reservationMinutes = kRecallReservationMinutes.defaultValue;

    static constexpr std::int32_t kNotAnInteger = INT32_MIN;
};

/// The program's settings in Quorlen.ini, by what they mean. A view over the profile file:
/// every question reads the file afresh, since another copy of the program may have
/// changed it, and answers from that one reading however many keys it involves.
class ProgramSettings {
public:
    /// The settings as one reading of the file found them.
    class Reading {
    public:
        explicit Reading(ProfileDocument document) : m_document(std::move(document)) {}

        std::int32_t station() const;
        std::int32_t count() const;
        /// DIR, or defaultDirectory when it is not set.
        std::string directory(const std::string& defaultDirectory) const;
        /// The remembered exchanges in file order, without 0s and non-numbers.
        std::vector<std::int32_t> knownStations() const;
        /// Sampling=Uniform is the uniform draw; anything else the classic one.
        base::Sampling sampling() const;
        /// The [Team] section as written: an empty Interviewer stands for the database user.
        TeamKeys team() const;
        /// The keys of [Codes] in file order with their values, as written (report::CodeBook
        /// tells what they mean).
        std::vector<std::pair<std::string, std::string>> codeLines() const;
        /// [Outcomes] E as written; empty when unset.
        std::string enteredE() const;
        /// The [Recall] section as written.
        RecallKeys recall() const;

    private:
        ProfileDocument m_document;
    };

    explicit ProgramSettings(ProfileFile& file) : m_file(file) {}

    /// One reading of the file, for a question of several keys.
    Reading read() const { return readFrom(m_file); }
    /// The same where only a read-only handle is at hand.
    static Reading readFrom(const ProfileFile& file);

    std::int32_t station() const { return read().station(); }
    std::int32_t count() const { return read().count(); }
    std::string directory(const std::string& defaultDirectory) const {
        return read().directory(defaultDirectory);
    }
    std::vector<std::int32_t> knownStations() const { return read().knownStations(); }
    base::Sampling sampling() const { return read().sampling(); }
    TeamKeys team() const { return read().team(); }
    RecallKeys recall() const { return read().recall(); }

    /// The setters throw WriteError when the file cannot be written.
    void setStation(std::int32_t station);
    void setCount(std::int32_t count);
    void setDirectory(const std::string& directory);
    void setSampling(base::Sampling sampling);
    /// Writes the three keys of [Team]. The caller checks the server first: the file is no
    /// place for a password.
    void setTeam(const TeamKeys& team);
    /// Adds the exchange to the remembered ones unless it is 0 or among them already, as
    /// settings::rememberStation does; returns whether it wrote.
    bool rememberStation(std::int32_t station);

private:
    ProfileFile& m_file;
};

}  // namespace settings
