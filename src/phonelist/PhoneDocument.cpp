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
    m_table.setAfterPost([this] { setModified(true); });
}

void PhoneDocument::setFileName(const std::string& path) {
    if (path == m_fileName) return;
    m_fileName = path;
    m_caption = lastPathComponent(path);
    if (m_observer) m_observer->captionChanged(m_caption);
}

void PhoneDocument::setModified(bool value) {
    if (value == m_modified) return;
    m_modified = value;
    if (m_observer) m_observer->saveEnabledChanged(value);
}

GenerateResult PhoneDocument::generate(std::int32_t count, std::string_view blacklistText,
                                       const GenerateEnvironment& environment) {
    if (count == m_count) return {count, count};

    std::bitset<kNumbersPerExchange> listed = numbersInText(m_station, blacklistText);
    if (environment.reserved) listed |= *environment.reserved;
    const int free = kNumbersPerExchange - static_cast<int>(listed.count());
    const bool withReserved = environment.reserved && environment.reserved->any();
    if (const std::string refusal = countRefusal(m_station, count, free, withReserved);
        !refusal.empty()) {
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

    // The numbers are drawn in full before the table changes, so that a claim can refuse
    // some of them and a failing one leaves the document untouched.
    std::vector<int> drawn(static_cast<std::size_t>(count), -1);
    std::bitset<kNumbersPerExchange> used;
    int cand = -1;  // carried from slot to slot; only the very first slot starts empty
    bool stalled = false;
    std::vector<std::size_t> open(drawn.size());
    for (std::size_t slot = 0; slot < open.size(); ++slot) open[slot] = slot;
    while (true) {
        std::vector<int> round;
        for (std::size_t slot : open) {
            if (stalled) break;
            int fruitless = 0;
            while (cand < 0 || listed[static_cast<std::size_t>(cand)] ||
                   used[static_cast<std::size_t>(cand)]) {
                if (fruitless == kMaxFruitlessDraws) {
                    stalled = true;
                    break;
                }
                cand = uniform ? uniformCandidate(random) : classicCandidate(random, d);
                ++fruitless;
            }
            if (stalled) continue;
            used.set(static_cast<std::size_t>(cand));
            drawn[slot] = cand;
            round.push_back(cand);
        }
        open.clear();
        // Until the claim accepts the numbers kept so far, it is asked again, with nothing
        // new once the draws have stalled.
        if (!environment.claim) break;
        std::bitset<kNumbersPerExchange> refused;
        for (int number : environment.claim(round)) {
            if (number >= 0 && number < kNumbersPerExchange) {
                refused.set(static_cast<std::size_t>(number));
            }
        }
        if (refused.none()) break;
        listed |= refused;
        for (std::size_t slot = 0; slot < drawn.size(); ++slot) {
            if (drawn[slot] >= 0 && refused[static_cast<std::size_t>(drawn[slot])]) {
                drawn[slot] = -1;
                open.push_back(slot);
            }
        }
        if (open.empty()) break;  // it refused none of these numbers
    }
    // A stalled draw keeps the numbers it has, in their order.
    std::erase(drawn, -1);

    m_count = static_cast<std::int32_t>(drawn.size());
    m_table.close();
    m_table.create();
    std::size_t next = 0;
    while (next < drawn.size()) {
        // Each row goes in before the current one, so the rows come out in reverse order
        // and a partly filled last row ends up first.
        m_table.insert();
        for (int i = 0; i < kSlotCount && next < drawn.size(); ++i, ++next) {
            const int number = drawn[next];
            m_table.setValue(telField(i + 1), writtenForm(m_station, number / 100, number % 100));
        }
        m_table.post();
    }
    return {count, m_count};
}

}  // namespace phonelist
