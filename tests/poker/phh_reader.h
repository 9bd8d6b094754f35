// A reader of PHH hand histories, written from the published format: a TOML document (the subset
// hand histories use: bare keys, tables "[name]" as a bulk file's hands, basic and literal strings,
// integers, floats, booleans, local times and arrays, with comments anywhere a line may end), its
// required fields for the variant "NT", and the action notation
// "d dh pN CARDS", "d db CARDS", "pN f", "pN cc", "pN cbr AMOUNT", "pN sm [CARDS|-]", with "# …"
// commentary and "??" for an unknown card. Strict: anything outside that grammar refuses the hand.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::test::phh {

struct Value {
  enum class Kind { Integer, Float, Boolean, String, Time, Array };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  double number = 0.0;
  bool boolean = false;
  std::string text;  // strings, and local times as written
  std::vector<Value> items;
};

using Fields = std::map<std::string, Value>;

struct Document {
  std::vector<std::pair<std::string, Fields>> tables;  // the root table first, named ""
  std::string error;
};

namespace detail {

class TomlParser {
 public:
  explicit TomlParser(std::string_view text) : text_(text) {}

  Document run() {
    Document doc;
    doc.tables.emplace_back("", Fields{});
    while (true) {
      skip_blank_lines();
      if (at_end()) break;
      if (peek() == '[') {
        ++pos_;
        skip_spaces();
        std::string name = bare_key();
        skip_spaces();
        if (name.empty() || !take(']')) return fail(doc, "bad table header");
        for (const auto& table : doc.tables) {
          if (table.first == name) return fail(doc, "table defined twice: " + name);
        }
        doc.tables.emplace_back(std::move(name), Fields{});
      } else {
        std::string key = bare_key();
        skip_spaces();
        if (key.empty() || !take('=')) return fail(doc, "expected key = value");
        skip_spaces();
        std::optional<Value> value = parse_value();
        if (!value) return fail(doc, error_.empty() ? "bad value for " + key : error_);
        Fields& fields = doc.tables.back().second;
        if (!fields.emplace(key, std::move(*value)).second) return fail(doc, "key defined twice: " + key);
      }
      skip_spaces();
      skip_comment();
      if (!at_end() && !take('\n')) return fail(doc, "expected the end of the line");
    }
    return doc;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void skip_spaces() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }
  void skip_comment() {
    if (peek() == '#') {
      while (!at_end() && peek() != '\n') ++pos_;
    }
  }
  void skip_blank_lines() {
    while (!at_end()) {
      skip_spaces();
      skip_comment();
      if (peek() == '\r') ++pos_;
      if (!take('\n')) return;
    }
  }
  // Inside arrays, line breaks and comments count as blanks.
  void skip_array_blanks() {
    while (true) {
      skip_spaces();
      skip_comment();
      if (peek() == '\r') ++pos_;
      if (!take('\n')) return;
    }
  }
  std::string bare_key() {
    const std::size_t start = pos_;
    while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '-')) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }
  Document& fail(Document& doc, const std::string& why) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    doc.error = why + " (line " + std::to_string(line) + ")";
    return doc;
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<Value> basic_string() {
    Value value;
    value.kind = Value::Kind::String;
    while (true) {
      if (at_end() || peek() == '\n') {
        error_ = "unterminated string";
        return std::nullopt;
      }
      const char c = text_[pos_++];
      if (c == '"') return value;
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
        error_ = "control character in a string";
        return std::nullopt;
      }
      if (c != '\\') {
        value.text += c;
        continue;
      }
      const char escape = at_end() ? '\0' : text_[pos_++];
      switch (escape) {
        case '"': value.text += '"'; break;
        case '\\': value.text += '\\'; break;
        case 'b': value.text += '\b'; break;
        case 't': value.text += '\t'; break;
        case 'n': value.text += '\n'; break;
        case 'f': value.text += '\f'; break;
        case 'r': value.text += '\r'; break;
        case 'u':
        case 'U': {
          const std::size_t width = escape == 'u' ? 4 : 8;
          if (pos_ + width > text_.size()) {
            error_ = "short unicode escape";
            return std::nullopt;
          }
          std::uint32_t code = 0;
          for (std::size_t i = 0; i < width; ++i) {
            const char h = text_[pos_ + i];
            if (!std::isxdigit(static_cast<unsigned char>(h))) {
              error_ = "bad unicode escape";
              return std::nullopt;
            }
            code = code * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          }
          pos_ += width;
          append_utf8(value.text, code);
          break;
        }
        default: error_ = "unknown escape"; return std::nullopt;
      }
    }
  }

  std::optional<Value> literal_string() {
    Value value;
    value.kind = Value::Kind::String;
    while (true) {
      if (at_end() || peek() == '\n') {
        error_ = "unterminated string";
        return std::nullopt;
      }
      const char c = text_[pos_++];
      if (c == '\'') return value;
      value.text += c;
    }
  }

  // Integers, floats and local times share a start; the whole token decides.
  std::optional<Value> number_or_time() {
    const std::size_t start = pos_;
    while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || std::string_view("+-_.:").find(peek()) != std::string_view::npos)) {
      ++pos_;
    }
    const std::string token(text_.substr(start, pos_ - start));
    Value value;
    if (token == "true" || token == "false") {
      value.kind = Value::Kind::Boolean;
      value.boolean = token == "true";
      return value;
    }
    if (token.size() >= 8 && token[2] == ':' && token[5] == ':') {
      for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (!std::isdigit(static_cast<unsigned char>(token[i]))) return std::nullopt;
      }
      if (token.size() > 8 && (token[8] != '.' || token.size() == 9)) return std::nullopt;
      value.kind = Value::Kind::Time;
      value.text = token;
      return value;
    }
    if (token == "inf" || token == "+inf" || token == "-inf" || token == "nan" || token == "+nan" || token == "-nan") {
      value.kind = Value::Kind::Float;
      return value;
    }
    // Digits with single underscores between them; a sign may lead; no leading zero.
    std::string digits;
    bool is_float = false;
    for (std::size_t i = 0; i < token.size(); ++i) {
      const char c = token[i];
      if (c == '_') {
        if (i == 0 || i + 1 >= token.size() || !std::isdigit(static_cast<unsigned char>(token[i - 1])) ||
            !std::isdigit(static_cast<unsigned char>(token[i + 1]))) {
          return std::nullopt;
        }
        continue;
      }
      if (c == '.' || c == 'e' || c == 'E') is_float = true;
      digits += c;
    }
    if (digits.empty()) return std::nullopt;
    try {
      std::size_t used = 0;
      if (is_float) {
        value.kind = Value::Kind::Float;
        value.number = std::stod(digits, &used);
      } else {
        const std::size_t first = digits[0] == '+' || digits[0] == '-' ? 1 : 0;
        if (first >= digits.size() || (digits[first] == '0' && digits.size() > first + 1)) return std::nullopt;
        value.kind = Value::Kind::Integer;
        value.integer = std::stoll(digits, &used);
      }
      if (used != digits.size()) return std::nullopt;
    } catch (...) {
      return std::nullopt;
    }
    return value;
  }

  std::optional<Value> parse_value() {
    if (take('"')) return basic_string();
    if (take('\'')) return literal_string();
    if (take('[')) {
      Value array;
      array.kind = Value::Kind::Array;
      while (true) {
        skip_array_blanks();
        if (take(']')) return array;
        std::optional<Value> item = parse_value();
        if (!item) return std::nullopt;
        array.items.push_back(std::move(*item));
        skip_array_blanks();
        if (take(']')) return array;
        if (!take(',')) {
          error_ = "expected , or ] in an array";
          return std::nullopt;
        }
      }
    }
    return number_or_time();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace detail

inline Document parse_toml(std::string_view text) { return detail::TomlParser(text).run(); }

struct Action {
  bool dealer = false;
  int player = 0;      // 1-based: the actor, or for "dh" the player dealt to
  std::string verb;    // "dh", "db", "f", "cc", "cbr", "sm"
  std::vector<std::string> cards;  // "??" for an unknown card; empty for a muck or "-"
  bool same_as_dealt = false;      // "sm -"
  std::int64_t amount = 0;         // cbr
};

struct Hand {
  std::string variant;
  std::vector<std::int64_t> antes;
  std::vector<std::int64_t> blinds_or_straddles;
  std::int64_t min_bet = 0;
  std::vector<std::int64_t> starting_stacks;
  std::vector<Action> actions;
  Fields fields;  // every field, optional ones included
  std::vector<std::string> action_texts;
};

struct Parsed {
  Hand hand;
  std::string error;
};

// Cards concatenated without separators, each a rank and a suit letter or "??".
inline std::optional<std::vector<std::string>> card_list(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<std::string> cards;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::string card(text.substr(i, 2));
    const bool unknown = card == "??";
    if (!unknown && (std::string_view("23456789TJQKA").find(card[0]) == std::string_view::npos ||
                     std::string_view("cdhs").find(card[1]) == std::string_view::npos)) {
      return std::nullopt;
    }
    cards.push_back(card);
  }
  return cards;
}

inline std::optional<int> player_token(std::string_view word) {
  if (word.size() < 2 || word[0] != 'p') return std::nullopt;
  int n = 0;
  for (char c : word.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || word[1] == '0') return std::nullopt;
  return n;
}

// One action notation; nullopt with `why` set when it breaks the grammar, nullopt with `why`
// empty for a no-op (blank or commentary only).
inline std::optional<Action> parse_action(std::string_view notation, std::string& why) {
  why.clear();
  if (const auto hash = notation.find('#'); hash != std::string_view::npos) notation = notation.substr(0, hash);
  std::vector<std::string> words;
  for (std::size_t i = 0; i < notation.size();) {
    while (i < notation.size() && std::isspace(static_cast<unsigned char>(notation[i]))) ++i;
    const std::size_t start = i;
    while (i < notation.size() && !std::isspace(static_cast<unsigned char>(notation[i]))) ++i;
    if (i > start) words.emplace_back(notation.substr(start, i - start));
  }
  if (words.empty()) return std::nullopt;
  Action action;
  const auto cards_of = [&](const std::string& word) {
    auto cards = card_list(word);
    if (!cards) why = "bad cards: " + word;
    return cards;
  };
  if (words[0] == "d") {
    action.dealer = true;
    if (words.size() == 4 && words[1] == "dh") {
      const auto player = player_token(words[2]);
      const auto cards = cards_of(words[3]);
      if (!player || !cards) {
        if (why.empty()) why = "bad hole dealing";
        return std::nullopt;
      }
      action.verb = "dh";
      action.player = *player;
      action.cards = *cards;
      return action;
    }
    if (words.size() == 3 && words[1] == "db") {
      const auto cards = cards_of(words[2]);
      if (!cards) return std::nullopt;
      action.verb = "db";
      action.cards = *cards;
      return action;
    }
    why = "bad dealer action";
    return std::nullopt;
  }
  const auto player = player_token(words[0]);
  if (!player || words.size() < 2) {
    why = "bad actor";
    return std::nullopt;
  }
  action.player = *player;
  action.verb = words[1];
  if ((action.verb == "f" || action.verb == "cc") && words.size() == 2) return action;
  if (action.verb == "cbr" && words.size() == 3) {
    const std::string& amount = words[2];
    if (amount.empty() || amount.find_first_not_of("0123456789") != std::string::npos || amount.size() > 15) {
      why = "bad amount";
      return std::nullopt;
    }
    action.amount = std::stoll(amount);
    return action;
  }
  if (action.verb == "sm" && words.size() <= 3) {
    if (words.size() == 3) {
      if (words[2] == "-") {
        action.same_as_dealt = true;
      } else {
        const auto cards = cards_of(words[2]);
        if (!cards) return std::nullopt;
        action.cards = *cards;
      }
    }
    return action;
  }
  why = "action outside no-limit hold'em: " + std::string(notation);
  return std::nullopt;
}

// The hand held by one table of a document (the root table of a .phh file, "[N]" of a bulk file).
inline Parsed read_hand(const Fields& fields) {
  Parsed parsed;
  Hand& hand = parsed.hand;
  hand.fields = fields;
  const auto fail = [&](const std::string& why) {
    parsed.error = why;
    return parsed;
  };
  const auto find = [&](const std::string& key, Value::Kind kind) -> const Value* {
    const auto it = fields.find(key);
    return it != fields.end() && it->second.kind == kind ? &it->second : nullptr;
  };
  const auto integers = [&](const std::string& key, std::vector<std::int64_t>& out) {
    const Value* array = find(key, Value::Kind::Array);
    if (array == nullptr) return false;
    for (const Value& item : array->items) {
      if (item.kind != Value::Kind::Integer) return false;
      out.push_back(item.integer);
    }
    return true;
  };
  const Value* variant = find("variant", Value::Kind::String);
  if (variant == nullptr) return fail("missing variant");
  hand.variant = variant->text;
  if (hand.variant != "NT") return fail("not no-limit hold'em: " + hand.variant);
  if (!integers("starting_stacks", hand.starting_stacks)) return fail("missing starting_stacks");
  if (!integers("antes", hand.antes)) return fail("missing antes");
  if (!integers("blinds_or_straddles", hand.blinds_or_straddles)) return fail("missing blinds_or_straddles");
  const Value* min_bet = find("min_bet", Value::Kind::Integer);
  if (min_bet == nullptr || min_bet->integer <= 0) return fail("missing min_bet");
  hand.min_bet = min_bet->integer;
  const std::size_t players = hand.starting_stacks.size();
  if (players < 2) return fail("fewer than two players");
  if (hand.antes.size() != players || hand.blinds_or_straddles.size() != players) return fail("per-player arrays differ in length");
  for (std::int64_t stack : hand.starting_stacks) {
    if (stack <= 0) return fail("a starting stack is not positive");
  }
  for (const char* key : {"bring_in", "small_bet", "big_bet"}) {
    if (fields.count(key) != 0) return fail(std::string(key) + " is not a no-limit field");
  }
  const Value* actions = find("actions", Value::Kind::Array);
  if (actions == nullptr) return fail("missing actions");
  for (const Value& item : actions->items) {
    if (item.kind != Value::Kind::String) return fail("an action is not a string");
    hand.action_texts.push_back(item.text);
    std::string why;
    std::optional<Action> action = parse_action(item.text, why);
    if (!action) {
      if (!why.empty()) return fail(why);
      continue;
    }
    if (action->player > static_cast<int>(players)) return fail("no such player: " + item.text);
    hand.actions.push_back(std::move(*action));
  }
  return parsed;
}

}  // namespace qm::test::phh
