/*
 * Keeps the account of a sample's release in handedOut, whose length is the number of replicates
 * released and whose entries tell how far each is used up. Releasing appends an entry and handing
 * out advances the entries, both in memory only, so the caller has to save the file.
 */
#include "Release.h"

#include <algorithm>

#include "PlanError.h"

namespace sample {

std::uint32_t numbersLeft(const PlanFile& file) {
    if (!file.sample) return 0;
    std::uint32_t left = 0;
    for (std::size_t r = 0; r < file.handedOut.size(); ++r) {
        // The subtraction is unsigned and needs handedOut[r] to be no more than the replicate's
        // size; handOutNumbers keeps to that by stopping at the size.
        left +=
            static_cast<std::uint32_t>(file.sample->replicateSize(static_cast<std::uint16_t>(r))) -
            file.handedOut[r];
    }
    return left;
}

void releaseNextReplicate(PlanFile& file) {
    if (!file.sample) throw PlanError("Выборка опроса ещё не сделана: выпускать нечего.");
    if (file.handedOut.size() >= file.plan.replicates) {
        throw PlanError("Все части выборки уже выпущены.");
    }
    file.handedOut.push_back(0);
}

std::vector<SampledNumber> handOutNumbers(PlanFile& file, std::uint32_t count) {
    if (numbersLeft(file) == 0) {
        throw PlanError(file.sample && file.handedOut.size() < file.plan.replicates
                            ? "Номера выпущенных частей выборки кончились. Попросите "
                              "руководителя опроса выпустить следующую часть."
                            : "Номеров в выборке опроса не осталось.");
    }
    std::vector<SampledNumber> taken;
    // With replicates of 4 and 3 released, handedOut {3, 0} and count 3, this takes the last
    // number of the first and two of the second, leaving {4, 2}.
    for (std::size_t r = 0; r < file.handedOut.size() && taken.size() < count; ++r) {
        const auto replicate = static_cast<std::uint16_t>(r);
        const std::size_t begin = file.sample->replicateBegin(replicate);
        const std::size_t size = file.sample->replicateSize(replicate);
        while (file.handedOut[r] < size && taken.size() < count) {
            taken.push_back(file.sample->numbers[begin + file.handedOut[r]]);
            ++file.handedOut[r];
        }
    }
    return taken;
}

}  // namespace sample
