#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The one rule for walking text: a valid UTF-8 sequence (no overlong form, no surrogate,
// nothing above U+10FFFF) is one character, and so is every byte that begins none. Such a
// byte shows as one U+FFFD, as Qt's decoder shows it, and the walk goes on at the next byte.

/// Length in bytes of the valid UTF-8 sequence that text begins with; 0 when it begins with
/// none, or is empty.
std::size_t utf8SequenceLength(std::string_view text);

/// Length in bytes of the character that text begins with: that of its valid sequence, else 1;
/// 0 for an empty text.
std::size_t characterLength(std::string_view text);

/// Number of characters in text.
std::size_t characterCount(std::string_view text);

/// What validCharacterCount gives for a text that is not all valid UTF-8. (A number rather than
/// an optional: the reader of a list asks for every text, and an optional's return cost more
/// than the count.)
inline constexpr std::size_t kNotUtf8 = static_cast<std::size_t>(-1);

/// Number of characters in text when all of it is valid UTF-8; kNotUtf8 otherwise.
std::size_t validCharacterCount(std::string_view text);

/// Whether all of text is valid UTF-8.
bool isValidUtf8(std::string_view text);

/// The first count characters of text, or all of it when it has fewer; never half a sequence.
std::string_view firstCharacters(std::string_view text, std::size_t count);

/// The text as valid UTF-8 for people to read: every byte that begins no valid sequence is
/// U+FFFD, the rest is as it was.
std::string validUtf8(std::string_view text);

}  // namespace base
