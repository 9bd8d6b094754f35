#include "poker/money.h"

#include <cstdlib>

namespace qm::UI {

namespace {

// Tenths of a big blind, rounded half away from zero, as "12" or "12.5".
std::string bb_number(int chips, int big_blind) {
  const long long scaled = static_cast<long long>(chips) * 10;
  const long long bb = big_blind > 0 ? big_blind : 1;
  long long tenths = (std::llabs(scaled) * 2 + bb) / (2 * bb);
  const bool negative = chips < 0 && tenths > 0;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text += "." + std::to_string(tenths % 10);
  return negative ? "-" + text : text;
}

}  // namespace

std::string money(int chips, int big_blind, bool use_bb) {
  if (!use_bb) return std::to_string(chips);
  return bb_number(chips, big_blind) + " BB";
}

std::string grouped_number(int chips, int big_blind, bool use_bb) {
  std::string text = use_bb ? bb_number(chips, big_blind) : std::to_string(chips);
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  std::size_t whole_end = text.find('.');
  if (whole_end == std::string::npos) whole_end = text.size();
  // Built afresh rather than by insert(), which some compilers mis-warn about.
  const std::size_t digits = whole_end - sign;
  std::string out(text, 0, sign);
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += text[sign + i];
  }
  out.append(text, whole_end, std::string::npos);
  return out;
}

}  // namespace qm::UI
