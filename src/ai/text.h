// Small UTF-8 text helpers shared by the model-service modules. Pure functions; nothing throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::ai::text {

// The text without leading and trailing whitespace: ASCII white space (tab, line feed, vertical
// tab, form feed, carriage return, space, and the separators 0x1C..0x1F) and the Unicode blanks
// (no-break space, ideographic space, the general-punctuation spaces, line and paragraph separators).
std::string_view strip(std::string_view text);

// ASCII letters lower-cased, every other byte kept (model ids and addresses are compared this way).
std::string lower(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);

// Number of code points: bytes that do not continue a UTF-8 sequence.
std::size_t length(std::string_view text);
// The first `limit` code points of text (the whole text when it is shorter).
std::string_view head(std::string_view text, std::size_t limit);

// True when any byte is below 32 or equal to 127.
bool has_control(std::string_view text);

}  // namespace qm::ai::text
