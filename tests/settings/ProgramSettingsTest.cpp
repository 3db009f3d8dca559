/*
 * Checks how ProgramSettings turns the sections and keys of an INI file into values, and what it
 * writes back. Each test takes a path in the fixture's fresh directory, puts raw bytes there or
 * leaves the file absent, wraps the path in a ProfileFile and asks ProgramSettings over it.
 * Written files are compared byte for byte through take(), so the order of sections and keys is
 * pinned along with the values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProfileFixture.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"

namespace settings {
namespace {

using Stations = std::vector<std::int32_t>;

class ProgramSettingsTest : public testing::ProfileFixture {};

TEST_F(ProgramSettingsTest, NoFileGivesTheDefaults) {
    ProfileFile file(pathOf("Quorlen.ini"));
    const ProgramSettings::Reading reading = ProgramSettings(file).read();
    EXPECT_EQ(reading.knownStations(), Stations{});
    EXPECT_EQ(reading.station(), 44);
    EXPECT_EQ(reading.count(), 100);
    EXPECT_EQ(reading.directory("/opt/quorlen/"), "/opt/quorlen/");
}

TEST_F(ProgramSettingsTest, WritesTheSampleFileFromNothingAndReadsItBack) {
    ProfileFile file(pathOf("Quorlen.ini"));
    ProgramSettings programSettings(file);
    EXPECT_TRUE(programSettings.rememberStation(44));
    // Stations are stored under numbered keys in the order they are remembered, so 44 gets key 0
    // and 244 gets key 1.
    EXPECT_TRUE(programSettings.rememberStation(244));
    programSettings.setStation(244);
    programSettings.setCount(100);
    programSettings.setDirectory("/home/u/Polls/");
    EXPECT_EQ(take(file.path()),
              "[Stations]\n0=44\n1=244\n[Settings]\nStation=244\nSelect=100\nDIR=/home/u/Polls/\n");
    EXPECT_EQ(programSettings.knownStations(), (Stations{44, 244}));
    EXPECT_EQ(programSettings.station(), 244);
    EXPECT_EQ(programSettings.count(), 100);
    EXPECT_EQ(programSettings.directory("/opt/quorlen/"), "/home/u/Polls/");
}

TEST_F(ProgramSettingsTest, OnlyUniformChoosesTheUniformDraw) {
    // The value must match "Uniform" exactly, letter case included, and must stand under
    // [Settings]. Anything else falls back to Classic, even the right key and value under
    // [Stations].
    const struct {
        const char* file;
        base::Sampling expected;
    } cases[] = {
        {"", base::Sampling::Classic},
        {"[Settings]\nSampling=Uniform\n", base::Sampling::Uniform},
        {"[Settings]\nSampling=uniform\n", base::Sampling::Classic},
        {"[Settings]\nSampling=Classic\n", base::Sampling::Classic},
        {"[Settings]\nSampling=1\n", base::Sampling::Classic},
        {"[Stations]\nSampling=Uniform\n", base::Sampling::Classic},
    };
    for (const auto& c : cases) {
        // Every case reuses the default file name. put() truncates, so nothing of the previous
        // case is left for the new ProfileFile to read.
        ProfileFile file(fileWith(c.file));
        EXPECT_EQ(ProgramSettings(file).sampling(), c.expected) << c.file;
    }
}

TEST_F(ProgramSettingsTest, CodesAreReadInFileOrderAsWrittenAndEAsText) {
    ProfileFile file(
        fileWith("[codes]\n8=Назначен звонок;O\n6 = Частичное интервью;P\n"
                 "; a comment\nx=bad\n[Outcomes]\nE=0,62\n"));
    const ProgramSettings::Reading reading = ProgramSettings(file).read();
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // The order 8, 6, x is the file's, not a sorted one. The spaces round "=" are dropped, the
    // comment line is skipped, and a key that is no number is passed on as it stands.
    EXPECT_EQ(reading.codeLines(),
              (Lines{{"8", "Назначен звонок;O"}, {"6", "Частичное интервью;P"}, {"x", "bad"}}));
    EXPECT_EQ(reading.enteredE(), "0,62");
    ProfileFile none(pathOf("Other.ini"));
    EXPECT_EQ(ProgramSettings(none).read().codeLines(), Lines{});
    EXPECT_EQ(ProgramSettings(none).read().enteredE(), "");
}

TEST_F(ProgramSettingsTest, SamplingWrittenIsReadBack) {
    ProfileFile file(pathOf("Quorlen.ini"));
    ProgramSettings programSettings(file);
    programSettings.setSampling(base::Sampling::Uniform);
    EXPECT_EQ(take(file.path()), "[Settings]\nSampling=Uniform\n");
    programSettings.setSampling(base::Sampling::Classic);
    EXPECT_EQ(programSettings.sampling(), base::Sampling::Classic);
}

TEST_F(ProgramSettingsTest, RecallKeysAreReadAsWritten) {
    ProfileFile none(pathOf("Quorlen.ini"));
    const RecallKeys defaults = ProgramSettings(none).recall();
    EXPECT_TRUE(defaults.delays.empty());
    EXPECT_EQ(defaults.maxAttempts, 6);
    EXPECT_EQ(defaults.occasions, "");
    EXPECT_EQ(defaults.reservationMinutes, 60);

    ProfileFile file(
        fileWith("[Recall]\nDelay3=90\ndelay5=x\nDelayed=1\nDelay=2\nDelay1234=5\n"
                 "MaxAttempts=4\nOccasions=Mon-Fri 10:00-18:00\nHours=08:00-22:00\n"
                 "ReservationMinutes=15\n[Settings]\nDelay4=7\n"));
    const RecallKeys recall = ProgramSettings(file).recall();
    // Only Delay3 and delay5 count as delays. Delayed, Delay and Delay1234 are passed over, and so
    // is Delay4, which stands under [Settings]. A value that is no integer keeps its entry, marked
    // kNotAnInteger.
    EXPECT_EQ(recall.delays, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                 {3, 90}, {5, RecallKeys::kNotAnInteger}}));
    EXPECT_EQ(recall.maxAttempts, 4);
    EXPECT_EQ(recall.occasions, "Mon-Fri 10:00-18:00");
    EXPECT_EQ(recall.hours, "08:00-22:00");
    EXPECT_EQ(recall.reservationMinutes, 15);
}

TEST_F(ProgramSettingsTest, AReadingKeepsWhatItReadAndTheNextReadsAfresh) {
    const std::string path = fileWith("[Settings]\nStation=1\n");
    ProfileFile file(path);
    const ProgramSettings programSettings(file);
    const ProgramSettings::Reading before = programSettings.read();
    // The rewrite also lowers the case of the section and keys, which must still match. "abc" is
    // not a number, so count() gives the default of 100.
    put(path, "[settings]\nstation=2\nselect=abc\n");
    EXPECT_EQ(before.station(), 1);
    EXPECT_EQ(programSettings.station(), 2);
    EXPECT_EQ(programSettings.count(), 100);
}

}  // namespace
}  // namespace settings
