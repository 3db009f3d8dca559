/*
 * Checks the list of stations kept in the [Stations] section of the settings file. Reading takes
 * the values of the section and ignores the key names, while remembering a station adds a line
 * whose key is the number of names already there. The tests compare the bytes of the file as well
 * as the stations read, because a station that is already known must leave the file as it is.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProfileFixture.h"
#include "settings/KnownStations.h"
#include "settings/ProfileFile.h"

namespace settings {
namespace {

using Stations = std::vector<std::int32_t>;

class KnownStationsTest : public testing::ProfileFixture {
protected:
    Stations stationsOf(const ProfileFile& file) const { return knownStations(file.read()); }
};

TEST_F(KnownStationsTest, NoFileOrEmptySectionHasNoStations) {
    EXPECT_EQ(stationsOf(ProfileFile(pathOf("missing.ini"))), Stations{});
    // A station under [Settings] does not count as a known one.
    EXPECT_EQ(stationsOf(ProfileFile(fileWith("[Stations]\n[Settings]\nStation=5\n"))), Stations{});
}

TEST_F(KnownStationsTest, ValuesInFileOrderWithoutZerosAndNonNumbers) {
    const ProfileFile file(
        fileWith("[stations]\n9=244\n0=44\nzero=0\ntext=abc\nhex=0x2C\nempty=\n; 5=5\n77=77\n"));
    // The order is that of the lines, not of the keys: 9 comes before 0. Zero, text, hexadecimal,
    // an empty value and a commented line give no station.
    EXPECT_EQ(stationsOf(file), (Stations{244, 44, 77}));
}

TEST_F(KnownStationsTest, KnownStationAddsNoKey) {
    const std::string before = "[Stations]\n0=44\n1=244\n";
    ProfileFile file(fileWith(before));
    EXPECT_FALSE(rememberStation(file, 244));
    EXPECT_EQ(take(file.path()), before);
}

TEST_F(KnownStationsTest, ZeroIsNeverWritten) {
    ProfileFile file(fileWith("[Stations]\n0=0\n"));
    // Zero is not reported as a new station, even though knownStations would not list it.
    EXPECT_FALSE(rememberStation(file, 0));
    EXPECT_EQ(take(file.path()), "[Stations]\n0=0\n");
}

TEST_F(KnownStationsTest, NewStationGoesUnderTheKeyCountedFromTheNames) {
    ProfileFile file(pathOf("Quorlen.ini"));
    // An empty section counts 0 names, so the first key is 0 and the next is 1.
    EXPECT_TRUE(rememberStation(file, 44));
    EXPECT_TRUE(rememberStation(file, 244));
    EXPECT_FALSE(rememberStation(file, 44));
    EXPECT_EQ(take(file.path()), "[Stations]\n0=44\n1=244\n");
    EXPECT_EQ(stationsOf(file), (Stations{44, 244}));
}

TEST_F(KnownStationsTest, ZeroAndTextValuesCountAsNamesButNotAsStations) {
    ProfileFile file(fileWith("[Stations]\na=0\nb=xyz\n"));
    EXPECT_TRUE(rememberStation(file, 44));
    // Two names are present, so the new key is 2, although neither of them holds a usable station.
    EXPECT_EQ(take(file.path()), "[Stations]\na=0\nb=xyz\n2=44\n");
}

TEST_F(KnownStationsTest, HandEditedSectionHavingTheCountedKeyIsReplaced) {
    ProfileFile file(fileWith("[Stations]\r\n1=44\r\n[Settings]\r\nStation=44\r\n"));
    EXPECT_TRUE(rememberStation(file, 244));
    // One name is present, so the counted key is 1, which already exists. Its value 44 gives way
    // to 244, and no second line is added.
    EXPECT_EQ(take(file.path()), "[Stations]\r\n1=244\r\n[Settings]\r\nStation=44\r\n");
    EXPECT_EQ(stationsOf(file), Stations{244});
}

TEST_F(KnownStationsTest, RefusedWriteReachesTheCaller) {
    put(pathOf("plain"), "");
    ProfileFile file(pathOf("plain/Quorlen.ini"));
    EXPECT_THROW(rememberStation(file, 44), WriteError);
}

}  // namespace
}  // namespace settings
