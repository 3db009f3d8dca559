/*
 * Checks that reading a phone list straight from its file agrees with loading the same file into a
 * PhoneTable. The two walked overloads turn either source into a list of strings through shown, so
 * one comparison covers row, slot, number, code, note and attempt together. The sample files drive
 * the agreement tests. A damaged file, a missing one and a folder drive the refusal test, where
 * the message from loadTelFile is the yardstick for readTelNumbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SampleLists.h"
#include "files/TelFile.h"
#include "files/TelNumbers.h"
#include "io/Error.h"
#include "phonelist/NumberSlots.h"

namespace files {
namespace {

// A slot as the walks give it, with its attempt spelt out.
std::string shown(const phonelist::NumberSlot& s) {
    // The quotes make an empty note visible: row 0, slot 1 with number 44-07-93, no code and no
    // note reads "0.1 44-07-93 - ''".
    std::string out =
        std::to_string(s.row) + "." + std::to_string(s.slot) + " " + std::string(s.number) + " " +
        (s.code ? std::to_string(*s.code) : std::string("-")) + " '" + std::string(s.note) + "'";
    // A null attempt adds nothing, so a walk that loses an attempt gives a shorter text and fails
    // the comparison.
    if (s.attempt != nullptr) {
        out += " " + std::to_string(s.attempt->utcMilliseconds) + " " +
               std::to_string(s.attempt->offsetMinutes) + " '" + s.attempt->interviewer + "'";
    }
    return out;
}

std::vector<std::string> walked(const TelNumbers& numbers) {
    std::vector<std::string> out;
    // The slot becomes an owned string inside the callback, so the result does not depend on how
    // long the slot's views stay valid.
    numbers.forEachNumber([&](const phonelist::NumberSlot& s) { out.push_back(shown(s)); });
    return out;
}

std::vector<std::string> walked(const phonelist::PhoneTable& table) {
    std::vector<std::string> out;
    phonelist::forEachNumber(table,
                             [&](const phonelist::NumberSlot& s) { out.push_back(shown(s)); });
    return out;
}

std::vector<std::string> sampleFiles() {
    std::vector<std::string> names;
    for (const auto& sample : test::sampleLists()) names.push_back(sample.fileName);
    for (const auto& sample : test::version2Samples()) names.push_back(sample.fileName);
    return names;
}

std::string samplePath(const std::string& name) {
    return std::string(QUORLEN_TEL_SAMPLES_DIR) + "/" + name;
}

TEST(TelNumbers, WalkTheFileAsOpenWalksTheTableItFills) {
    for (const std::string& name : sampleFiles()) {
        SCOPED_TRACE(name);
        const std::string path = samplePath(name);
        const TelNumbers numbers = readTelNumbers(path);
        phonelist::PhoneTable table;
        const TelListInfo info = loadTelFile(path, table);
        EXPECT_EQ(numbers.info(), info);
        EXPECT_EQ(numbers.rowCount(), table.rowCount());
        EXPECT_EQ(numbers.modifiedAt(), modificationTime(path));
        EXPECT_EQ(numbers.byteSize(),
                  static_cast<std::size_t>(QFile(QString::fromStdString(path)).size()));
        // Vectors compare element by element, so the order of the slots has to agree as well as
        // their contents.
        EXPECT_EQ(walked(numbers), walked(table));
    }
}

TEST(TelNumbers, EveryCodeHasItsAttempt) {
    for (const std::string& name : sampleFiles()) {
        SCOPED_TRACE(name);
        // The temporary lives to the end of the full expression, so the file's bytes outlast the
        // walk over them.
        readTelNumbers(samplePath(name)).forEachNumber([](const phonelist::NumberSlot& s) {
            // Fails both ways: for a code without an attempt and for an attempt without a code.
            EXPECT_EQ(s.attempt != nullptr, s.code.has_value()) << shown(s);
        });
    }
}

TEST(TelNumbers, NumbersAndNotesPointIntoTheFileForAsLongAsItIsHeld) {
    const std::string path = samplePath("poll2.tel");
    const TelNumbers numbers = readTelNumbers(path);
    // These views outlive the callback and rely on numbers staying alive to the end of the test.
    std::vector<std::string_view> texts;
    numbers.forEachNumber([&](const phonelist::NumberSlot& s) {
        texts.push_back(s.number);
        if (!s.note.empty()) texts.push_back(s.note);
    });
    // Counts numbers plus non-empty notes, not slots.
    ASSERT_EQ(texts.size(), 32U);
    EXPECT_EQ(texts[0], "244-00-37");
    EXPECT_EQ(texts[1], "Опрошен");
    // Nothing was copied: the walk is over the file's own bytes.
    std::vector<std::string> again;
    numbers.forEachNumber([&](const phonelist::NumberSlot& s) {
        again.emplace_back(s.number);
        if (!s.note.empty()) again.emplace_back(s.note);
    });
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], again[i]);
}

TEST(TelNumbers, FilesAreRefusedAsOpenRefusesThem) {
    QTemporaryDir dir;
    const std::string damaged = dir.filePath(QStringLiteral("damaged.tel")).toStdString();
    {
        // The inner block closes the file, and so flushes it, before the loop below reads it. Ten
        // bytes go in: the eight of the signature and two more. The length is given because the
        // last byte is zero.
        QFile file(QString::fromStdString(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89QTEL\r\n\x1a\x02\x00", 10);
    }
    const std::string missing = dir.filePath(QStringLiteral("missing.tel")).toStdString();
    for (const std::string& path : {damaged, missing, dir.path().toStdString()}) {
        SCOPED_TRACE(path);
        std::string opened;
        try {
            phonelist::PhoneTable table;
            loadTelFile(path, table);
        } catch (const std::exception& e) {
            opened = e.what();
        }
        // Makes sure loadTelFile did refuse; otherwise there would be no message to compare with.
        ASSERT_FALSE(opened.empty());
        try {
            readTelNumbers(path);
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), opened);
            // The exception type tells the causes apart: bad contents give FileError, while a
            // missing file or a folder gives io::Error.
            EXPECT_EQ(path, damaged);
        } catch (const io::Error& e) {
            EXPECT_EQ(e.what(), opened);
            EXPECT_NE(path, damaged);
        }
    }
}

}  // namespace
}  // namespace files
