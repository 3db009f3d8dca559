// The sample plan file read from any bytes. A file the reader takes is written back byte for
// byte as it was (the format leaves a writer no choice), and what the program then does with
// it (release the next replicate, hand out numbers) leaves a file that it reads back as the
// same plan; every number handed out is one of the sample's, handed out once.
//
// The input is tried as it is and with its last four bytes replaced by the checksum of the
// rest, so that the checks behind the checksum are reached too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "io/Crc32.h"
#include "sample/PlanError.h"
#include "sample/PlanFile.h"
#include "sample/Release.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkFile(std::string_view bytes) {
    sample::PlanFile file;
    try {
        file = sample::planFileFromBytes(bytes, "sample.qsp");
    } catch (const sample::PlanError&) {
        return;
    }
    check(sample::planFileBytes(file) == bytes);
    if (!file.sample) return;

    std::set<std::uint64_t> handed;
    const auto keyOf = [](const sample::SampledNumber& n) {
        return (std::uint64_t{n.stratum} << 16U) | n.index;
    };
    for (std::size_t r = 0; r < file.handedOut.size(); ++r) {
        const std::size_t begin = file.sample->replicateBegin(static_cast<std::uint16_t>(r));
        for (std::size_t i = begin; i < begin + file.handedOut[r]; ++i) {
            handed.insert(keyOf(file.sample->numbers[i]));
        }
    }
    // Two rounds of a release and a list's worth of numbers, as a supervisor and an
    // interviewer would go on.
    for (int round = 0; round < 2; ++round) {
        if (file.handedOut.size() < file.plan.replicates) sample::releaseNextReplicate(file);
        const std::uint32_t left = sample::numbersLeft(file);
        if (left == 0) break;
        const std::uint32_t want = 1 + static_cast<std::uint32_t>(bytes.size() % 97);
        const auto taken = sample::handOutNumbers(file, want);
        check(taken.size() == std::min(want, left));
        check(sample::numbersLeft(file) == left - taken.size());
        for (const sample::SampledNumber& n : taken) check(handed.insert(keyOf(n)).second);
        const std::string written = sample::planFileBytes(file);
        check(sample::planFileFromBytes(written, "sample.qsp") == file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkFile(bytes);
    if (size >= 4) {
        std::string sealed(bytes.substr(0, size - 4));
        const std::uint32_t crc = io::crc32(sealed);
        for (unsigned shift = 0; shift < 32; shift += 8) {
            sealed.push_back(static_cast<char>(crc >> shift));
        }
        if (sealed != bytes) checkFile(sealed);
    }
    return 0;
}
