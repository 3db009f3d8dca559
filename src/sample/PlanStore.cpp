/*
 * Runs each change to a survey's plan file as one cycle under the file lock: read, alter the
 * PlanFile in memory, save, and only then return. The helpers differ over an absent file, which is
 * nothing to readIfAny and a PlanError to existing. Counting out replicates and numbers is left to
 * the Release functions, which work on the PlanFile in memory and leave saving to the methods
 * here.
 */
#include "PlanStore.h"

#include "Draw.h"
#include "PlanError.h"
#include "Release.h"
#include "io/FileLock.h"
#include "io/ReadFile.h"

namespace sample {

namespace {

std::optional<PlanFile> readIfAny(const std::string& path) {
    const std::optional<std::string> bytes =
        io::readFileIfExists(path, {kMaxPlanFileSize, "плана выборки"});
    if (!bytes) return std::nullopt;
    return planFileFromBytes(*bytes, path);
}

PlanFile existing(const std::string& path) {
    std::optional<PlanFile> file = readIfAny(path);
    if (!file) throw PlanError("Выборка опроса ещё не сделана.");
    return std::move(*file);
}

}  // namespace

std::optional<PlanFile> PlanStore::read() const { return readIfAny(m_path); }

PlanFile PlanStore::drawAndSave(const SamplePlan& plan, std::string_view blacklistText,
                                const phonelist::DoNotCallList& doNotCall) const {
    const io::FileLock lock(m_path);
    // One entry in handedOut, even a 0, means a replicate is released and bars a redraw; a sample
    // with none released may be replaced. A damaged file makes readIfAny throw, so it is not
    // overwritten either.
    if (const std::optional<PlanFile> old = readIfAny(m_path); old && !old->handedOut.empty()) {
        throw PlanError(
            "Части выборки этого опроса уже выпущены, и её номера розданы: новую "
            "выборку для него сделать нельзя.");
    }
    PlanFile file;
    file.plan = plan;
    file.sample = drawSample(plan, blacklistText, doNotCall);
    savePlanFile(m_path, file);
    return file;
}

PlanFile PlanStore::releaseNext() const {
    const io::FileLock lock(m_path);
    PlanFile file = existing(m_path);
    releaseNextReplicate(file);
    savePlanFile(m_path, file);
    return file;
}

std::vector<std::string> PlanStore::handOut(std::uint32_t count) const {
    const io::FileLock lock(m_path);
    PlanFile file = existing(m_path);
    const std::vector<SampledNumber> taken = handOutNumbers(file, count);
    // Saved before the numbers are formatted: if saving throws, the caller gets none of them, and
    // a failure after it loses numbers rather than giving them out twice.
    savePlanFile(m_path, file);
    std::vector<std::string> numbers;
    numbers.reserve(taken.size());
    // The sample is present here, because handOutNumbers throws without one.
    for (const SampledNumber& number : taken) numbers.push_back(file.sample->writtenForm(number));
    return numbers;
}

std::vector<phonelist::Row> listRows(const std::vector<std::string>& numbers) {
    std::vector<phonelist::Row> rows;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i % phonelist::kSlotCount == 0) rows.emplace_back();
        // Slots count from 1: with five to a row, index 7 goes to the second row, slot 3.
        const int slot = static_cast<int>(i % phonelist::kSlotCount) + 1;
        rows.back()[static_cast<std::size_t>(phonelist::telField(slot))] = numbers[i];
    }
    return rows;
}

}  // namespace sample
