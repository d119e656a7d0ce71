/*
 * Folds the case of ASCII letters and prepares text for messages, by byte ranges alone, so the
 * locale plays no part. For escaping, one loop walks the text and asks the UTF-8 check how many
 * bytes to copy whole; control bytes, and bytes the check rejects, go out as octal. The functions
 * share no state.
 */
#include "ascii_text.h"

#include <algorithm>

namespace {

char lower_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = lower_letter(c);
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower_letter(a[i]) != lower_letter(b[i])) return false;
  }
  return true;
}

// substr clamps the count, so a text shorter than the prefix compares unequal instead of throwing.
bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence that starts at `text[at]`, or 0
// when none does: no overlong form, no surrogate, nothing above U+10FFFF.
size_t utf8_sequence_length(std::string_view text, size_t at) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    // The second byte's range depends on the first: E0 80 to E0 9F would be overlong, and ED A0 to
    // ED BF would encode surrogates.
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past a sequence cut short.
  if (at + length > text.size()) return 0;
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!is_continuation(static_cast<unsigned char>(text[at + k]))) return 0;
  }
  return length;
}

void append_octal_escape(std::string& shown, unsigned char c) {
  shown += '\\';
  // Two bits, then three and three: ESC (27) gives 0, 3, 3.
  shown += static_cast<char>('0' + (c >> 6));
  shown += static_cast<char>('0' + ((c >> 3) & 7));
  shown += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string escaped_text(std::string_view text, bool escape_non_utf8) {
  // Most text holds nothing to escape, as names and paths seldom do.
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (printable) return std::string(text);
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    // Where char is signed, bytes above 127 would be negative and pass for control bytes without
    // this cast.
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
      append_octal_escape(shown, c);
      ++at;
      continue;
    }
    size_t length = c < 0x80 || !escape_non_utf8 ? 1 : utf8_sequence_length(text, at);
    // Only one byte is consumed, so the next is judged afresh: C3 28 becomes "\303(".
    if (length == 0) {
      append_octal_escape(shown, c);
      ++at;
      continue;
    }
    shown.append(text.substr(at, length));
    at += length;
  }
  return shown;
}
