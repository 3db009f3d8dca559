#include "PhoneDocument.h"

#include <clocale>

#include "Clock.h"
#include "Error.h"
#include "Generator.h"
#include "PhoneNumber.h"
#include "RandomSource.h"

namespace phonelist {

namespace {

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string GenerateResult::message() const {
    if (complete()) return {};
    return "Получено номеров: " + std::to_string(produced) + " из " + std::to_string(requested) +
           ". Новые номера перестали выпадать; попробуйте создать список ещё раз.";
}

PhoneDocument::PhoneDocument(DocumentObserver* observer) : m_observer(observer) {
    m_table.setAfterPost([this] { SetModified(true); });
}

void PhoneDocument::SetFileName(const std::string& path) {
    if (path == FFileName) return;
    FFileName = path;
    m_caption = lastPathComponent(path);
    if (m_observer) m_observer->captionChanged(m_caption);
}

void PhoneDocument::SetModified(bool value) {
    if (value == FModified) return;
    FModified = value;
    if (m_observer) m_observer->saveEnabledChanged(value);
}

GenerateResult PhoneDocument::Generate(std::int32_t count, std::string_view blacklistText,
                                       const GenerateEnvironment& environment) {
    if (count == FCount) return {count, count};

    const std::bitset<kNumbersPerExchange> listed = numbersInText(FStation, blacklistText);
    const int free = kNumbersPerExchange - static_cast<int>(listed.count());
    if (const std::string refusal = countRefusal(FStation, count, free); !refusal.empty()) {
        throw Error(refusal);
    }

    const Clock& clock = environment.clock ? *environment.clock : systemClock();
    RandomSource& random = environment.random ? *environment.random : processRandom();
    const std::string separator = environment.decimalSeparator.empty()
                                      ? std::string(std::localeconv()->decimal_point)
                                      : environment.decimalSeparator;

    random.seedFromClock(clock);
    const bool uniform = environment.sampling == Sampling::Uniform;
    // The uniform draw has no use for a digit modulus, so it draws none.
    const std::int32_t d =
        uniform ? 0 : random.random(digitModulus(clock.localDayNumber(), separator));
    FCount = count;
    m_table.close();
    m_table.create();

    std::bitset<kNumbersPerExchange> used;
    int cand = -1;  // carried from slot to slot; only the very first slot starts empty
    std::int32_t remaining = count;
    while (remaining != 0) {
        // Each row goes in before the current one, so the rows come out in reverse order
        // and a partly filled last row ends up first.
        m_table.insert();
        bool filled = false;
        for (int i = 0; i < kSlotCount && remaining != 0; ++i) {
            int fruitless = 0;
            while (cand < 0 || listed[static_cast<std::size_t>(cand)] ||
                   used[static_cast<std::size_t>(cand)]) {
                if (fruitless == kMaxFruitlessDraws) {
                    if (filled) {
                        m_table.post();
                    } else {
                        m_table.cancel();
                    }
                    FCount = count - remaining;
                    return {count, FCount};
                }
                cand = uniform ? uniformCandidate(random) : classicCandidate(random, d);
                ++fruitless;
            }
            used.set(static_cast<std::size_t>(cand));
            m_table.setValue(telField(i + 1), writtenForm(FStation, cand / 100, cand % 100));
            filled = true;
            --remaining;
        }
        m_table.post();
    }
    return {count, count};
}

}  // namespace phonelist
