/*
 * Brings an attempt within the limits a list keeps, or tells whether it already is. The limits are
 * tested only in the AttemptView overload of fits, to which the Attempt overload converts and
 * forwards.
 */
#include "Attempt.h"

#include <algorithm>

#include "base/Utf8.h"

namespace phonelist {

Attempt fitted(Attempt attempt) {
    attempt.utcMilliseconds =
        std::clamp<std::int64_t>(attempt.utcMilliseconds, 0, kLatestUtcMilliseconds);
    // The type is spelled out because negating a 16-bit constant gives an int, and clamp could not
    // deduce one type from both. An offset of 1100 becomes 1080.
    attempt.offsetMinutes =
        std::clamp<std::int16_t>(attempt.offsetMinutes, -kMaxOffsetMinutes, kMaxOffsetMinutes);
    if (!base::isValidUtf8(attempt.interviewer)) {
        attempt.interviewer = base::validUtf8(attempt.interviewer);
    }
    attempt.interviewer =
        std::string(base::firstCharacters(attempt.interviewer, kMaxInterviewerCharacters));
    return attempt;
}

bool fits(const Attempt& attempt) { return fits(AttemptView(attempt)); }

bool fits(const AttemptView& attempt) {
    if (attempt.utcMilliseconds < 0 || attempt.utcMilliseconds > kLatestUtcMilliseconds) {
        return false;
    }
    if (attempt.offsetMinutes < -kMaxOffsetMinutes || attempt.offsetMinutes > kMaxOffsetMinutes) {
        return false;
    }
    const std::size_t length = base::validCharacterCount(attempt.interviewer);
    return length != base::kNotUtf8 && length <= kMaxInterviewerCharacters;
}

}  // namespace phonelist
