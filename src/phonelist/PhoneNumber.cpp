/*
 * Builds the written form of a number and holds the table of result codes.
 */
#include "PhoneNumber.h"

namespace phonelist {

namespace {
void appendTwoDigits(std::string& out, int value) {
    // The tens are taken modulo 10, so larger values still give two characters: 7 becomes "07" and
    // 123 becomes "23".
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}
}  // namespace

std::string writtenForm(std::int32_t station, int first, int second) {
    std::string out = std::to_string(station);
    out += '-';
    appendTwoDigits(out, first);
    out += '-';
    appendTwoDigits(out, second);
    return out;
}

const std::vector<ResultCode>& resultCodes() {
    // Built on the first call and shared by later ones.
    static const std::vector<ResultCode> codes{
        {kNotExistingCode, "Не существует телефон"},
        {1, "Опрошен"},
        {2, "Отказ"},
        {3, "Не взяли трубку/занято"},
        {4, "Не подходит по квоте"},
        {5, "Не квартира"},
    };
    return codes;
}

}  // namespace phonelist
