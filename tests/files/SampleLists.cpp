#include "SampleLists.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace files::test {

using phonelist::markField;
using phonelist::noteField;
using phonelist::Row;
using phonelist::telField;

Row numbersRow(int exchange, int first) {
    Row row{};
    for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
        const int n = (first + slot * 37) % 10000;
        char text[32];
        std::snprintf(text, sizeof text, "%d-%02d-%02d", exchange, n / 100, n % 100);
        row[telField(slot)] = std::string(text);
    }
    return row;
}

namespace {

std::vector<SampleList> makeSamples() {
    std::vector<SampleList> samples;
    samples.push_back({"empty.tel", {}});

    Row full{};
    full[telField(1)] = std::string("12345678901234567890");
    full[telField(2)] = std::string("Двадцать знаков ровн");
    full[telField(3)] = std::string("");
    full[telField(5)] = std::string("44-07-93");
    full[markField(1)] = std::numeric_limits<std::int32_t>::min();
    full[markField(2)] = std::numeric_limits<std::int32_t>::max();
    full[markField(3)] = 0;
    full[markField(4)] = 99;
    full[noteField(1)] = std::string("Перезвонит");
    full[noteField(2)] = std::string("😀😀😀😀😀😀😀😀😀😀");
    full[noteField(3)] = std::string("");
    full[noteField(5)] = std::string("ok");
    samples.push_back({"extremes.tel", {full, Row{}}});

    std::vector<Row> poll;
    for (int i = 0; i < 6; ++i) poll.push_back(numbersRow(244, i * 5));
    poll[0][markField(1)] = 1;
    poll[0][noteField(1)] = std::string("Опрошен");
    poll[1][markField(3)] = 99;
    poll[2][markField(2)] = 2;
    poll[2][noteField(2)] = std::string("после 18");
    poll[4][markField(5)] = 3;
    samples.push_back({"poll.tel", poll});
    return samples;
}

}  // namespace

const std::vector<SampleList>& sampleLists() {
    static const std::vector<SampleList> samples = makeSamples();
    return samples;
}

}  // namespace files::test
