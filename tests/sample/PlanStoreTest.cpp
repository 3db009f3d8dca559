/*
 * Checks the plan as it is kept on disk and shared by several running copies of the program.
 * Drawing, releasing and handing out go through PlanStore, and the file is the only state the
 * copies have in common. One test lets forked processes compete for the released numbers, and the
 * other follows a plan from no file, through a second draw, to the point where drawing again is
 * refused.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "phonelist/DoNotCallList.h"
#include "sample/PlanError.h"
#include "sample/PlanStore.h"

using namespace sample;

namespace {

// 600 numbers in 3 replicates give 200 in each, which the counts below depend on.
const SamplePlan kPlan{{{44, kWholeExchange}, {45, kWholeExchange}}, 600, 3, 11};

}  // namespace

TEST(PlanStore, CopiesOfTheProgramTakingNumbersAtOnceNeverShareOne) {
    testing_support::ScratchDir dir("quorlen-plan-store");
    const PlanStore store(planFilePath(dir.dir("")));
    store.drawAndSave(kPlan, "", phonelist::DoNotCallList());
    store.releaseNext();
    store.releaseNext();  // 400 numbers out

    constexpr int kCopies = 4;
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
        // Each child has its own copy of the store object, so taking turns can only work through
        // the file.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::ofstream out(dir.file("taken-" + std::to_string(copy)));
            try {
                // Runs until handOut throws for want of numbers. 400 numbers in batches of 7 make
                // 57 full batches and a last one of 1, spread over the children as they happen to
                // run.
                while (true) {
                    for (const std::string& number : store.handOut(7)) out << number << '\n';
                    // The child leaves through _exit, which destroys no objects, so lines still in
                    // the stream's buffer would be lost and look like numbers that nobody got.
                    out.flush();
                }
            } catch (const PlanError&) {
                // None left.
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Waits for the children before their files are read, so the lists are complete. A child that
    // met anything but PlanError ends with status 2.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // A multiset keeps repeats, so a number taken by two copies makes the comparison fail; a set
    // would hide it.
    std::multiset<std::string> taken;
    for (int copy = 0; copy < kCopies; ++copy) {
        std::ifstream in(dir.file("taken-" + std::to_string(copy)));
        for (std::string line; std::getline(in, line);) taken.insert(line);
    }
    const PlanFile file = *store.read();
    std::multiset<std::string> released;
    // The first 400 numbers of the sample are the two released replicates.
    for (std::size_t i = 0; i < 400; ++i) {
        released.insert(file.sample->writtenForm(file.sample->numbers[i]));
    }
    EXPECT_EQ(taken, released);
    EXPECT_EQ(file.handedOut, (std::vector<std::uint32_t>{200, 200}));
}

TEST(PlanStore, NeverReplacesAPlanWhoseNumbersAreOut) {
    testing_support::ScratchDir dir("quorlen-plan-store");
    const PlanStore store(dir.file("sample.qsp"));
    // Without a file, reading gives an empty result, while releasing and handing out throw.
    EXPECT_FALSE(store.read());
    EXPECT_THROW(store.releaseNext(), PlanError);
    EXPECT_THROW(store.handOut(5), PlanError);

    const PlanFile first = store.drawAndSave(kPlan, "", phonelist::DoNotCallList());
    SamplePlan other = kPlan;
    other.seed = 12;
    // Drawn again before anything is released: the new sample replaces the old.
    const PlanFile second = store.drawAndSave(other, "", phonelist::DoNotCallList());
    EXPECT_NE(second.sample, first.sample);
    EXPECT_EQ(store.read(), second);

    store.releaseNext();
    const std::vector<std::string> numbers = store.handOut(12);
    ASSERT_EQ(numbers.size(), 12U);
    EXPECT_EQ(numbers[0], second.sample->writtenForm(second.sample->numbers[0]));
    EXPECT_THROW(store.drawAndSave(kPlan, "", phonelist::DoNotCallList()), PlanError);
    // The refused draw has left the file as it was, with the 12 numbers still counted as out.
    EXPECT_EQ(store.read()->handedOut, std::vector<std::uint32_t>{12});

    // A row holds five numbers: 12 fill two rows and two fields of the third. The last number,
    // index 11, is thus in row 2, field 2, and field 3 stays empty.
    const std::vector<phonelist::Row> rows = listRows(numbers);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(std::get<std::string>(rows[0][phonelist::telField(1)]), numbers[0]);
    EXPECT_EQ(std::get<std::string>(rows[2][phonelist::telField(2)]), numbers[11]);
    EXPECT_TRUE(phonelist::isEmpty(rows[2][phonelist::telField(3)]));
    EXPECT_TRUE(phonelist::isEmpty(rows[0][phonelist::markField(1)]));
}
