/*
 * Exercises the plan file format and the release of replicates. A drawn plan is turned into bytes,
 * read back, cut short, altered or saved to disk, and the reader has to return an equal PlanFile
 * or throw PlanError. The tests on damage share one drawn plan and one helper that turns a refusal
 * into its text. The release test then walks a plan through its states in order: nothing released,
 * one replicate out and used up, the rest released and handed out.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "ScratchDir.h"
#include "io/Crc32.h"
#include "io/Error.h"
#include "phonelist/DoNotCallList.h"
#include "sample/Draw.h"
#include "sample/PlanError.h"
#include "sample/PlanFile.h"
#include "sample/Release.h"

using namespace sample;

namespace {

// Three strata, one of them a quarter of its exchange (2500 of 10000), and 50 numbers in 4
// replicates. Nothing is released yet, so tests that need numbers out call releaseNextReplicate on
// the result. The fixed seed lets separate calls stand for the same plan.
PlanFile drawnPlan() {
    PlanFile file;
    file.plan = {{{44, kWholeExchange}, {45, 2500}, {146, kWholeExchange}}, 50, 4, 77};
    file.sample = drawSample(file.plan, "44-00-00\r\n", phonelist::DoNotCallList());
    return file;
}

// An empty result means the bytes were accepted. Only PlanError is turned into text; another
// exception leaves the helper and fails the test that called it.
std::string refusalOf(std::string_view bytes) {
    try {
        planFileFromBytes(bytes, "/опрос/sample.qsp");
    } catch (const PlanError& error) {
        return error.what();
    }
    return {};
}

}  // namespace

TEST(PlanFile, ReadsBackWhatItWrote) {
    PlanFile undrawn;
    // Values at the ends of their ranges: exchange 0 with the smallest share, the largest 32-bit
    // exchange number, a single number in a single replicate and a seed with all 64 bits set.
    // There is no sample, so the form without one is covered too.
    undrawn.plan = {{{0, 1}, {2147483647, kWholeExchange}}, 1, 1, ~std::uint64_t{0}};
    PlanFile released = drawnPlan();
    releaseNextReplicate(released);
    releaseNextReplicate(released);
    // The first replicate of 13 is used up and the second has given 5, so the counters differ from
    // each other and from zero.
    released.handedOut = {13, 5};
    for (const PlanFile& file : {undrawn, drawnPlan(), released}) {
        EXPECT_EQ(planFileFromBytes(planFileBytes(file), "sample.qsp"), file);
    }
}

TEST(PlanFile, RefusesEveryFileCutShortAndEveryByteChanged) {
    PlanFile file = drawnPlan();
    releaseNextReplicate(file);
    const std::string bytes = planFileBytes(file);
    // Starts at size 0, so the empty file has to give the same message as one that lacks its last
    // byte.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::string refusal = refusalOf(bytes.substr(0, size));
        EXPECT_NE(refusal.find("«/опрос/sample.qsp» не файл плана выборки или повреждён"),
                  std::string::npos)
            << size << ": " << refusal;
    }
    // One byte past the end is refused as well: the contents have to fill the file exactly.
    EXPECT_NE(refusalOf(bytes + '\0'), "");
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        // Flips a single bit per byte, which a CRC-32 is certain to notice. Just some refusal is
        // asked for, since a change in the version bytes may give another message than damage
        // does.
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        EXPECT_NE(refusalOf(changed), "") << at;
    }
}

TEST(PlanFile, RefusesContentsThatDoNotFitThePlanEvenWithAGoodChecksum) {
    struct Case {
        const char* name;
        void (*spoil)(PlanFile&);
        const char* says;
    };
    // Each entry breaks one rule in an otherwise good plan. The indices written to rely on
    // drawnPlan having three strata and at least two numbers.
    const Case cases[] = {
        {"a number twice",
         [](PlanFile& f) {
             f.sample->numbers[1].index = f.sample->numbers[0].index,
             f.sample->numbers[1].stratum = f.sample->numbers[0].stratum;
         },
         "номер выбран дважды"},
        {"a stratum with more than its part",
         [](PlanFile& f) { f.sample->numbers[0].stratum = (f.sample->numbers[0].stratum + 1) % 3; },
         "номеров не столько"},
        {"a frame larger than the exchange less its empty banks",
         [](PlanFile& f) { f.sample->strata[0].emptyBanks = 1; }, "основа выборки больше станции"},
        {"more handed out than the replicate holds", [](PlanFile& f) { f.handedOut = {14}; },
         "выдано больше номеров"},
        {"a number outside the exchange", [](PlanFile& f) { f.sample->numbers[0].index = 10000; },
         "вне станции"},
        {"a plan the program refuses", [](PlanFile& f) { f.plan.exchanges[1].share = 0; },
         "Доля станции 45"},
    };
    for (const Case& c : cases) {
        // A fresh plan per case, so that one spoiled field does not carry over into the next case.
        PlanFile file = drawnPlan();
        c.spoil(file);
        EXPECT_THROW(planFileBytes(file), std::logic_error) << c.name;
    }
    // The same contents as a file: a checksum of their own does not make them acceptable.
    // The writer refuses them, so they are written as it would, from the good file's bytes.
    const PlanFile goodFile = drawnPlan();
    const std::string good = planFileBytes(goodFile);
    const std::vector<SampledNumber>& numbers = goodFile.sample->numbers;
    // Looks for a later number of the same stratum as the first. Overwriting that one keeps the
    // count per stratum right, so the repeated number is what the reader has to object to.
    std::size_t same = 1;
    while (numbers[same].stratum != numbers[0].stratum) ++same;
    // Offset of the first number record: 28 bytes of fixed fields, 3 exchanges of 6 bytes, 1 byte,
    // and 3 strata of 10 bytes, 77 in all. It has to follow any change of the layout or of the
    // number of exchanges in drawnPlan.
    const std::size_t numbersAt = 8 + 2 + 4 + 2 + 8 + 4 + 3 * 6 + 1 + 3 * 10;
    // Drops the old checksum, the last 4 bytes, so that a new one can be computed over the altered
    // contents.
    std::string twice = good.substr(0, good.size() - 4);
    twice.replace(numbersAt + 6 * same, 6, twice.substr(numbersAt, 6));
    std::uint32_t crc = io::crc32(twice);
    // The checksum is stored with its lowest byte first.
    for (int i = 0; i < 4; ++i, crc >>= 8U) twice += static_cast<char>(crc & 0xFFU);
    EXPECT_NE(refusalOf(twice).find("номер выбран дважды"), std::string::npos) << refusalOf(twice);
}

TEST(PlanFile, TellsAFileOfANewerVersionFromADamagedOne) {
    std::string bytes = planFileBytes(drawnPlan());
    // The version follows the first 8 bytes, low byte first. The checksum is not renewed here, so
    // the version has to be judged before the checksum, or a newer file would be reported as
    // damaged.
    bytes[8] = 2;
    EXPECT_NE(refusalOf(bytes).find("записан более новой версией программы (версия формата 2)"),
              std::string::npos);
}

TEST(PlanFile, IsSavedBesideTheListsAndLoaded) {
    testing_support::ScratchDir dir("quorlen-plan");
    const std::string path = planFilePath(dir.dir("опрос"));
    EXPECT_EQ(path, dir.dir("опрос") + "sample.qsp");
    // A file that is not there is an io::Error, while one with bad contents, as at the end of this
    // test, is a PlanError.
    EXPECT_THROW(loadPlanFile(path), io::Error);
    std::filesystem::create_directory(dir.file("опрос"));
    PlanFile file = drawnPlan();
    savePlanFile(path, file);
    EXPECT_EQ(loadPlanFile(path), file);
    releaseNextReplicate(file);
    savePlanFile(path, file);
    EXPECT_EQ(loadPlanFile(path), file);
    // The temporary stream is closed at the end of the statement, so the extra byte is on disk
    // before the file is loaded.
    std::ofstream(path, std::ios::app) << "x";
    EXPECT_THROW(loadPlanFile(path), PlanError);
}

TEST(Release, HandsOutTheReleasedReplicatesInTurnAndEachNumberOnce) {
    PlanFile file = drawnPlan();  // 50 numbers in replicates of 13, 13, 12, 12
    EXPECT_EQ(numbersLeft(file), 0U);
    EXPECT_THROW(handOutNumbers(file, 1), PlanError);
    releaseNextReplicate(file);
    EXPECT_EQ(numbersLeft(file), 13U);
    std::vector<SampledNumber> taken = handOutNumbers(file, 10);
    EXPECT_EQ(taken.size(), 10U);
    // Asking for more than is left gives what there is: 13 - 10 = 3. Only a request that finds
    // nothing left throws, as the next one does.
    const std::vector<SampledNumber> rest = handOutNumbers(file, 10);
    EXPECT_EQ(rest.size(), 3U);
    taken.insert(taken.end(), rest.begin(), rest.end());
    // Numbers go out in the order of the sample, whose first 13 form the first replicate.
    EXPECT_EQ(taken, std::vector<SampledNumber>(file.sample->numbers.begin(),
                                                file.sample->numbers.begin() + 13));
    try {
        handOutNumbers(file, 1);
        FAIL();
    } catch (const PlanError& error) {
        EXPECT_NE(std::string(error.what()).find("выпустить следующую часть"), std::string::npos);
    }
    // Releases replicates 2 to 4; a fifth release has nothing to give and throws.
    for (int r = 1; r < 4; ++r) releaseNextReplicate(file);
    EXPECT_THROW(releaseNextReplicate(file), PlanError);
    // One request runs across replicates: 13 + 12 + 12 = 37.
    EXPECT_EQ(handOutNumbers(file, 100).size(), 37U);
    EXPECT_EQ(file.handedOut, (std::vector<std::uint32_t>{13, 13, 12, 12}));
    EXPECT_EQ(planFileFromBytes(planFileBytes(file), "f"), file);

    PlanFile undrawn;
    undrawn.plan = file.plan;
    EXPECT_THROW(releaseNextReplicate(undrawn), PlanError);
}
