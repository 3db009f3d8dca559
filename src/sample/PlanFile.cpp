/*
 * Stores a plan, its optional sample and the counts handed out in a checksummed binary file, and
 * reads them back. Writer and Reader handle fixed-width integers, and the field order in
 * planFileBytes and planFileFromBytes must stay the same. Both directions run planRefusal and
 * sampleMisfit: a failure while writing is a logic_error of the caller, while reading it is a
 * PlanError about the file. Stations of strata and replicates of numbers are not stored, since the
 * plan and the position give them.
 */
#include "PlanFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "PlanError.h"
#include "io/Crc32.h"
#include "io/Paths.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"
#include "phonelist/Generator.h"

namespace sample {

namespace {

constexpr char kMagic[8] = {'\x89', 'Q', 'S', 'M', 'P', '\r', '\n', '\x1a'};
constexpr int kBanks = phonelist::kNumbersPerExchange / 100;

// Collects the file in one buffer. finish appends the checksum of all that precedes it and moves
// the buffer out, so it must be the last call.
class Writer {
public:
    void bytes(const char* data, std::size_t size) { m_out.append(data, size); }
    // Writes the least significant byte first on every machine. The argument's type sets the width
    // in the file, so changing a field's type changes the format: a 32-bit 0x01020304 is written
    // as 04 03 02 01.
    template <typename T>
    void integer(T value) {
        auto u = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            m_out += static_cast<char>(u & 0xFFU);
            u >>= 8U;
        }
    }
    std::string finish() {
        integer(io::crc32(m_out));
        return std::move(m_out);
    }

private:
    std::string m_out;
};

// A cursor over bytes it does not own. The bytes and the file name are both borrowed and must
// outlive it.
class Reader {
public:
    Reader(std::string_view bytes, const std::string& fileName)
        : m_bytes(bytes), m_fileName(fileName) {}

    [[noreturn]] void fail(const std::string& problem) const {
        throw PlanError("Файл «" + io::displayPath(m_fileName) + "» не файл плана выборки или " +
                        "повреждён: " + problem + ".");
    }

    std::size_t left() const { return m_bytes.size() - m_at; }

    template <typename T>
    T integer(const char* what) {
        // Checked before the cursor moves, so m_at never passes the end and left() cannot wrap.
        if (left() < sizeof(T)) fail("файл обрывается на поле «" + std::string(what) + "»");
        std::uint64_t u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Going through unsigned char keeps a byte above 0x7F from being sign-extended into
            // the higher bits.
            u |= std::uint64_t{static_cast<unsigned char>(m_bytes[m_at + i])} << (8U * i);
        }
        m_at += sizeof(T);
        return static_cast<T>(u);
    }

    /// Fails unless count records of recordSize bytes are left, before they are allocated.
    void expectRecords(std::uint64_t count, std::size_t recordSize, const char* what) const {
        // Divides rather than multiplies, so a huge count from the file cannot overflow: with 20
        // bytes left and records of 6, up to 3 pass.
        if (count > left() / recordSize) {
            fail("файл короче, чем нужно для " + std::string(what) + " (" + std::to_string(count) +
                 ")");
        }
    }

    // Returns fewer bytes than asked near the end instead of failing, so callers check the length
    // first.
    std::string_view take(std::size_t size) {
        const std::string_view part = m_bytes.substr(m_at, size);
        m_at += part.size();
        return part;
    }

private:
    std::string_view m_bytes;
    const std::string& m_fileName;
    std::size_t m_at = 0;
};

// Why the sample and the release do not fit the plan; empty when they do.
std::string sampleMisfit(const PlanFile& file) {
    const SamplePlan& plan = file.plan;
    if (!file.sample) {
        return file.handedOut.empty() ? std::string() : "выпущены части невыбранной выборки";
    }
    const Sample& sample = *file.sample;
    // Must come before the loop below, which indexes plan.exchanges by the stratum's position.
    if (sample.strata.size() != plan.exchanges.size()) return "число станций выборки не то";
    if (sample.replicates != plan.replicates) return "число частей выборки не то";
    if (sample.numbers.size() != plan.size) return "число номеров выборки не то";
    std::uint64_t allocated = 0;
    for (std::size_t h = 0; h < sample.strata.size(); ++h) {
        const Stratum& s = sample.strata[h];
        if (s.station != plan.exchanges[h].station) return "станции выборки не те";
        // The bank count is tested first because the subtraction would otherwise go negative and
        // turn into a huge unsigned limit. With 100 banks, 3 of them empty, the frame may hold at
        // most 9700.
        if (s.emptyBanks > kBanks ||
            s.frameSize > static_cast<std::uint32_t>(kBanks - s.emptyBanks) * 100) {
            return "станция " + std::to_string(s.station) + ": основа выборки больше станции";
        }
        if (s.allocated > s.frameSize) {
            return "станция " + std::to_string(s.station) +
                   ": номеров больше, чем в основе выборки";
        }
        allocated += s.allocated;
    }
    if (allocated != plan.size) return "номера станций не составляют выборку";
    std::vector<std::uint64_t> keys;
    keys.reserve(sample.numbers.size());
    std::vector<std::uint32_t> perStratum(sample.strata.size());
    for (std::size_t i = 0; i < sample.numbers.size(); ++i) {
        const SampledNumber& n = sample.numbers[i];
        // Tested before the stratum is used as an index into perStratum.
        if (n.stratum >= sample.strata.size()) return "номер выборки без станции";
        if (n.index >= phonelist::kNumbersPerExchange) return "номер выборки вне станции";
        ++perStratum[n.stratum];
        // The index fills the low 16 bits and the stratum the bits above, so two keys are equal
        // only for the same number of the same stratum: stratum 2 with index 1234 gives 132306.
        keys.push_back((std::uint64_t{n.stratum} << 16U) | n.index);
    }
    // The numbers must lie in blocks by replicate, because the file keeps only their order and the
    // reader restores the replicate from it.
    for (std::uint16_t r = 0; r < sample.replicates; ++r) {
        const std::size_t begin = sample.replicateBegin(r);
        for (std::size_t i = begin; i < begin + sample.replicateSize(r); ++i) {
            if (sample.numbers[i].replicate != r) return "части выборки не по порядку";
        }
    }
    for (std::size_t h = 0; h < sample.strata.size(); ++h) {
        if (perStratum[h] != sample.strata[h].allocated) {
            return "станция " + std::to_string(sample.strata[h].station) +
                   ": номеров не столько, сколько ей отведено";
        }
    }
    // Sorting brings equal keys together for adjacent_find. Only the keys are sorted; the sample
    // keeps its order.
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
        return "номер выбран дважды";
    }
    // The list may be shorter than the number of replicates; entry r is the count handed out from
    // replicate r, and messages number replicates from 1.
    if (file.handedOut.size() > plan.replicates) return "выпущено больше частей, чем есть";
    for (std::size_t r = 0; r < file.handedOut.size(); ++r) {
        if (file.handedOut[r] > sample.replicateSize(static_cast<std::uint16_t>(r))) {
            return "из части " + std::to_string(r + 1) + " выдано больше номеров, чем в ней есть";
        }
    }
    return {};
}

}  // namespace

std::string planFileBytes(const PlanFile& file) {
    if (const std::string refusal = planRefusal(file.plan); !refusal.empty()) {
        throw std::logic_error("planFileBytes: " + refusal);
    }
    if (const std::string misfit = sampleMisfit(file); !misfit.empty()) {
        throw std::logic_error("planFileBytes: " + misfit);
    }
    Writer out;
    out.bytes(kMagic, sizeof kMagic);
    out.integer(kPlanFormatVersion);
    out.integer(file.plan.size);
    out.integer(file.plan.replicates);
    out.integer(file.plan.seed);
    // The count precedes the records so that the reader can check the space before allocating.
    // Each record takes 6 bytes, 4 for the station and 2 for the share, the size the reader passes
    // to expectRecords.
    out.integer(static_cast<std::uint32_t>(file.plan.exchanges.size()));
    for (const PlanExchange& exchange : file.plan.exchanges) {
        out.integer(exchange.station);
        out.integer(exchange.share);
    }
    out.integer(static_cast<std::uint8_t>(file.sample ? 1 : 0));
    if (file.sample) {
        // Ten bytes per stratum: 4, 2 and 4. The station is left out because strata follow the
        // order of the plan's exchanges.
        for (const Stratum& stratum : file.sample->strata) {
            out.integer(stratum.frameSize);
            out.integer(stratum.emptyBanks);
            out.integer(stratum.allocated);
        }
        for (const SampledNumber& number : file.sample->numbers) {
            out.integer(number.stratum);
            out.integer(number.index);
        }
    }
    out.integer(static_cast<std::uint16_t>(file.handedOut.size()));
    for (const std::uint32_t handed : file.handedOut) out.integer(handed);
    return out.finish();
}

PlanFile planFileFromBytes(std::string_view bytes, const std::string& fileName) {
    // This reader spans the whole file and serves for the mark, the version and the error
    // messages; the fields are read through a second one that stops before the checksum.
    Reader in(bytes, fileName);
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        in.fail("нет метки файла плана в начале");
    }
    in.take(sizeof kMagic);
    const auto version = in.integer<std::uint16_t>("версия");
    // Comes before the checksum and the other fields, so a file of a later format gets the advice
    // to update and is not reported as damaged.
    if (version > kPlanFormatVersion) {
        throw PlanError("Файл «" + io::displayPath(fileName) +
                        "» записан более новой версией программы (версия формата " +
                        std::to_string(version) + "). Обновите программу, чтобы открыть его.");
    }
    if (version < 1) in.fail("версия формата 0");
    // Mark, version and checksum need 14 bytes; with fewer, the last 4 would overlap the version.
    if (bytes.size() < sizeof kMagic + 2 + 4) in.fail("файл слишком короткий");
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    std::uint32_t stored = 0;
    // Assembles the checksum from its least significant byte up, matching Writer::integer.
    for (std::size_t i = 0; i < 4; ++i) {
        stored |= std::uint32_t{static_cast<unsigned char>(bytes[bytes.size() - 4 + i])}
                  << (8U * i);
    }
    if (io::crc32(body) != stored) in.fail("контрольная сумма не совпадает");
    Reader rest(body, fileName);
    rest.take(sizeof kMagic + 2);

    PlanFile file;
    file.plan.size = rest.integer<std::uint32_t>("размер выборки");
    file.plan.replicates = rest.integer<std::uint16_t>("число частей");
    file.plan.seed = rest.integer<std::uint64_t>("начальное число");
    const auto exchangeCount = rest.integer<std::uint32_t>("число станций");
    // The limit and the space check both precede resize, so a bad count cannot cause a large
    // allocation.
    if (exchangeCount > kMaxExchanges) in.fail("станций больше, чем бывает в плане");
    rest.expectRecords(exchangeCount, 6, "станций");
    file.plan.exchanges.resize(exchangeCount);
    for (PlanExchange& exchange : file.plan.exchanges) {
        exchange.station = rest.integer<std::int32_t>("станция");
        exchange.share = rest.integer<std::uint16_t>("доля станции");
    }
    // The plan is accepted before its size and replicates are used to lay out the sample below.
    if (const std::string refusal = planRefusal(file.plan); !refusal.empty()) {
        in.fail("план не годится (" + refusal + ")");
    }
    const auto drawn = rest.integer<std::uint8_t>("выборка сделана");
    if (drawn > 1) in.fail("неизвестный признак выборки");
    if (drawn == 1) {
        Sample sample;
        sample.replicates = file.plan.replicates;
        rest.expectRecords(exchangeCount, 10, "станций выборки");
        sample.strata.resize(exchangeCount);
        for (std::size_t h = 0; h < sample.strata.size(); ++h) {
            Stratum& stratum = sample.strata[h];
            stratum.station = file.plan.exchanges[h].station;
            stratum.frameSize = rest.integer<std::uint32_t>("основа выборки станции");
            stratum.emptyBanks = rest.integer<std::uint16_t>("пустые сотни станции");
            stratum.allocated = rest.integer<std::uint32_t>("номера станции");
        }
        rest.expectRecords(file.plan.size, 6, "номеров выборки");
        sample.numbers.resize(file.plan.size);
        // Reads the numbers in file order and gives each the replicate whose block it falls in, so
        // the blocks must cover the numbers in order without gaps.
        for (std::uint16_t r = 0; r < sample.replicates; ++r) {
            const std::size_t begin = sample.replicateBegin(r);
            for (std::size_t i = begin; i < begin + sample.replicateSize(r); ++i) {
                sample.numbers[i].stratum = rest.integer<std::uint32_t>("станция номера");
                sample.numbers[i].index = rest.integer<std::uint16_t>("номер");
                sample.numbers[i].replicate = r;
            }
        }
        file.sample = std::move(sample);
    }
    const auto released = rest.integer<std::uint16_t>("выпущено частей");
    if (released > file.plan.replicates) in.fail("выпущено больше частей, чем есть");
    rest.expectRecords(released, 4, "выпущенных частей");
    file.handedOut.resize(released);
    for (std::uint32_t& handed : file.handedOut) handed = rest.integer<std::uint32_t>("выдано");
    // Whatever is left after the last field means that the counts and the contents disagree, even
    // though the checksum matched.
    if (rest.left() != 0) in.fail("после данных плана есть лишние байты");
    // The same check as before writing, so a plan that loads also passes the checks of
    // planFileBytes.
    if (const std::string misfit = sampleMisfit(file); !misfit.empty()) in.fail(misfit);
    return file;
}

PlanFile loadPlanFile(const std::string& path) {
    const std::string bytes = io::readFile(path, {kMaxPlanFileSize, "плана выборки"});
    return planFileFromBytes(bytes, path);
}

void savePlanFile(const std::string& path, const PlanFile& file) {
    // The bytes are built in full before replaceFile is called, so a plan that fails the checks
    // throws with the file on disk untouched.
    io::replaceFile(path, planFileBytes(file));
}

std::string planFilePath(const std::string& folder) {
    // An empty folder gives the bare file name, a relative path. Otherwise a slash is added only
    // if missing, so "a" and "a/" lead to the same path.
    if (folder.empty()) return std::string(kPlanFileName);
    return folder.back() == '/' ? folder + std::string(kPlanFileName)
                                : folder + "/" + std::string(kPlanFileName);
}

}  // namespace sample
