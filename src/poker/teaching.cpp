#include "poker/teaching.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "poker/decision_feedback.h"
#include "poker/evaluator.h"
#include "poker/features.h"
#include "poker/money.h"
#include "poker/public_state.h"
#include "poker/sizing.h"

namespace qm::Teaching {

namespace {

// printf into a string of whatever length the text needs; callers pass texts as .c_str().
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.assign(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), pattern, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Everything the texts are written from: the public facts, the analysis and the unit.
struct Facts {
  PublicState state;
  const Analysis& analysis;
  bool bb;
  PublicSeat hero;
  bool mixed;
  double equity;  // percent of the pot seat 0 can win
  double odds;    // percent
  bool close;     // the explanation's closeness: the error alone
  std::string hand_name;
  Evaluation best;  // hole + board after the flop; empty before

  Facts(const PlayerView& view, const Analysis& a, bool use_bb)
      : state(public_state(view)), analysis(a), bb(use_bb) {
    if (const PublicSeat* seat = state.seat(0)) hero = *seat;
    mixed = Feedback::mixed(a.strategy);
    equity = a.pot_equity * 100.0;
    odds = a.odds * 100.0;
    close = a.cost > 0 && std::abs(a.call_ev) <= a.ev_error;
    if (state.board.size() >= 3 && state.hole.size() == 2) {
      std::vector<Card> cards = state.hole;
      cards.insert(cards.end(), state.board.begin(), state.board.end());
      best = Evaluator::evaluate(cards);
    }
    hand_name = best.empty() ? "起手牌" : std::string(NAMES[static_cast<std::size_t>(best.category)]);
  }

  std::string money(int chips) const { return UI::money(chips, state.big_blind, bb); }
  bool preflop() const { return state.phase == Phase::Preflop || state.board.empty(); }
  bool river() const { return state.phase == Phase::River || state.board.size() == 5; }
};

std::string_view verb(std::string_view action) {
  if (action == "check") return "过牌";
  if (action == "call") return "跟注";
  if (action == "fold") return "弃牌";
  if (action == "raise") return "加到";
  return "";
}

const StrategyFrequency* find_entry(const RiverStrategy& strategy, std::string_view action, int amount) {
  for (const StrategyFrequency& f : strategy.frequencies) {
    if (f.action == action && (action != "raise" || f.amount == amount)) return &f;
  }
  return nullptr;
}

std::string summary(const Facts& f) {
  const Analysis& a = f.analysis;
  if (f.mixed) {
    int active = 0;
    const StrategyFrequency* call = nullptr;
    for (const StrategyFrequency& entry : a.strategy.frequencies) {
      if (entry.frequency >= 0.05) ++active;
      if (entry.action == "call") call = &entry;
    }
    const StrategyFrequency* chosen = find_entry(a.strategy, a.action, a.amount);
    const double frequency = chosen ? chosen->frequency : 0.0;
    const std::string size = a.action == "raise" ? f.money(a.amount) : std::string();
    std::string out = format("这次河牌参考%s%s，比例约 %.0f%%。", std::string(verb(a.action)).c_str(), size.c_str(),
                             frequency * 100.0);
    if (a.action == "fold" && call && std::isfinite(call->ev)) {
      out += "跟注的模型净值约 " + Feedback::value_text(call->ev, f.state.big_blind, f.bb) + "，弃牌不再投入。";
    } else if (chosen && std::isfinite(chosen->ev)) {
      out += "该操作的模型净值约 " + Feedback::value_text(chosen->ev, f.state.big_blind, f.bb) + "；具体替代操作见下方对照。";
    }
    if (active > 1) out += "这是混合打法，多种操作都有参考比例。";
    return out;
  }
  if (a.action == "fold") {
    return format("跟注要 %s，预计分池份额 %.1f%% 低于回本门槛 %.1f%%，倾向保留这笔筹码。", f.money(a.cost).c_str(),
                  f.equity, f.odds);
  }
  if (a.action == "raise") {
    return format("预计分池份额 %.1f%%，对当前范围有优势，倾向价值下注到 %s；本次再投入 %s。", f.equity,
                  f.money(a.amount).c_str(), f.money(a.amount - f.hero.street_bet).c_str());
  }
  if (a.action == "call") {
    return format("跟注 %s 的门槛是 %.1f%%，你的预计分池份额为 %.1f%%；%s", f.money(a.cost).c_str(), f.odds, f.equity,
                  f.close ? "两者接近，属于边缘决策，先避免扩大投入。" : "当前价格可以接受，优先跟注控制投入。");
  }
  return format("现在可以免费过牌，预计分池份额 %.1f%%；暂不主动扩大底池，保留%s。", f.equity,
                f.river() ? "摊牌机会" : "继续看牌的机会");
}

// Position of seat 0 among the seats dealt in, as the public state has them.
std::string hero_position(const PublicState& state) {
  std::vector<int> dealt;
  for (const PublicSeat& s : state.seats) {
    if (s.in_hand) dealt.push_back(s.id);
  }
  std::sort(dealt.begin(), dealt.end());
  return std::string(position_name(Ranges::seat_position_among(dealt, state.button, 0)));
}

std::string context(const Facts& f) {
  std::string out = "你的手牌：" + cards_text(f.state.hole) + "。";
  out += format("你在%s，仍有 %d 名对手没有弃牌。", position_text(hero_position(f.state)).c_str(), f.analysis.opponents);
  if (f.best.empty()) {
    const auto& hole = f.state.hole;
    const char* kind = "非同花起手牌";
    if (hole.size() == 2 && rank_index(hole[0]) == rank_index(hole[1])) kind = "口袋对子";
    else if (hole.size() == 2 && suit_index(hole[0]) == suit_index(hole[1])) kind = "同花起手牌";
    out += format("这是一手%s，翻牌前还没有成型的公共牌组合。", kind);
  } else {
    out += "\n" + format("公共牌：%s。当前最佳牌型是%s。", cards_text(f.state.board).c_str(), f.hand_name.c_str());
  }
  return out;
}

std::vector<std::string> notes_of(const Facts& f, const PlayerView& view) {
  std::vector<std::string> out;
  const auto& board = f.state.board;
  const auto& hole = f.state.hole;
  std::array<int, 15> board_ranks{};  // by rank value
  std::array<int, 4> board_suits{};
  for (Card c : board) {
    ++board_ranks[static_cast<std::size_t>(rank_value(c))];
    ++board_suits[static_cast<std::size_t>(suit_index(c))];
  }
  if (!f.best.empty()) {
    // 1. On the river the board may be the whole hand.
    if (f.river() && Evaluator::evaluate(board).score == f.best.score) {
      out.push_back("你当前的最佳牌力与公共牌相同，不能把牌面上的大牌当作自己的独有优势。");
    }
    // 2. Where one pair comes from.
    if (f.best.category == 1 && !f.best.kickers.empty()) {
      const int pair = f.best.kickers.front();
      const int top_board = board.empty() ? 0 : rank_value(*std::max_element(board.begin(), board.end(), [](Card x, Card y) {
        return rank_value(x) < rank_value(y);
      }));
      const bool pocket = hole.size() == 2 && rank_value(hole[0]) == rank_value(hole[1]);
      if (board_ranks[static_cast<std::size_t>(pair)] >= 2) {
        out.push_back("这一对来自公共牌，你自己的两张手牌没有配成对子，需要靠踢脚牌区分胜负。");
      } else if (pocket && rank_value(hole[0]) > top_board) {
        out.push_back("你持有超对，高于公共牌的所有点数；它有价值，但仍不是一定获胜的牌。");
      } else if (pair == top_board) {
        out.push_back("你已配到顶对；面对持续加注，还要比较踢脚牌以及对手两对、三条的可能。");
      }
    }
    // 3. Three of a suit on the board.
    const int most_suited = *std::max_element(board_suits.begin(), board_suits.end());
    if (most_suited >= 3) {
      out.push_back(format("公共牌已有 %d 张同一花色，对手有组成同花的可能；不能只看自己的%s就忽略这一点。", most_suited,
                           f.hand_name.c_str()));
    }
    // 4. A paired board.
    if (std::any_of(board_ranks.begin(), board_ranks.end(), [](int n) { return n >= 2; })) {
      out.push_back("公共牌出现重复点数，要留意对手的三条或葫芦可能。");
    }
    // 5. Flush draws, only while a card is to come and no flush is made.
    if (!f.river() && f.best.category < 5) {
      for (int suit = 0; suit < 4; ++suit) {
        const int own = static_cast<int>(std::count_if(hole.begin(), hole.end(), [suit](Card c) { return suit_index(c) == suit; }));
        if (own >= 1 && board_suits[static_cast<std::size_t>(suit)] + own == 4) {
          out.push_back(format("你有%s同花听牌，但补成同花也未必一定获胜。", std::string(SUITS[static_cast<std::size_t>(suit)]).c_str()));
        }
      }
    }
  }
  // 6. Without a board warning, the field.
  if (out.empty()) {
    out.push_back(f.analysis.opponents > 1
                      ? format("这手牌面对的是 %d 名对手；多人继续入池时，不能照搬双人牌局的跟注标准。", f.analysis.opponents)
                      : std::string("目前只剩一名对手，重点比较这次跟注价格与他可能继续投入的牌。"));
  }
  // 7. The latest opponent action, named as the table shows the seat.
  for (auto it = f.state.actions.rbegin(); it != f.state.actions.rend(); ++it) {
    if (it->seat == 0) continue;
    std::string name;
    if (it->seat >= 0 && it->seat < static_cast<int>(view.seats.size())) name = view.seats[static_cast<std::size_t>(it->seat)].name;
    const char* action_verb = it->action == "raise" ? "加注"
                              : it->action == "call" ? "跟注"
                              : it->action == "check" ? "过牌"
                              : it->action == "fold" ? "弃牌"
                                                     : "行动";
    const std::string raised = it->action == "raise" ? "，比此前下注提高 " + f.money(it->size) : std::string();
    out.push_back(format("最近一项对手行动是%s%s%s。", name.c_str(), action_verb, raised.c_str()));
    break;
  }
  // 8. Calling off the stack.
  if (f.analysis.cost > 0 && f.analysis.cost == f.hero.stack) {
    out.push_back("这次跟注会投入你剩下的全部筹码，之后无法再通过弃牌减少损失。");
  }
  // 9. A part of the pot seat 0 cannot win.
  if (f.analysis.eligible_pot < f.state.pot + f.analysis.cost) {
    out.push_back("底池中有你无法争夺的部分，下面的跟注价格只和你有资格赢取的筹码比较。");
  }
  return out;
}

std::vector<std::string> alternatives_of(const Facts& f) {
  std::vector<std::string> out;
  const Analysis& a = f.analysis;
  const LegalActions& legal = f.state.legal;
  const bool advice_raise = a.action == "raise";
  if (legal.check) {
    out.push_back(std::string("过牌：本次投入为 0。") +
                  (advice_raise ? "可以控制底池，但也让对手免费继续。" : "没有必要为了继续这手牌而主动下注。"));
  } else {
    const int returned = static_cast<int>(Sizing::round_half_away(a.call_ev + a.cost));
    out.push_back(format("跟注：再付 %s，可争夺的底池为 %s（含这次跟注）。如果之后无人再加钱，预计能分回约 %s；%s",
                         f.money(a.cost).c_str(), f.money(a.eligible_pot).c_str(), f.money(returned).c_str(),
                         a.call_ev < 0 ? "仍低于这次跟注成本。" : "后面再遇下注时需要重新判断。"));
  }
  if (legal.raise) {
    const int target = advice_raise ? a.amount : Sizing::clamp_target(legal.min_raise_to, legal);
    const int additional = target - f.hero.street_bet;
    const char* lead = advice_raise ? (f.mixed ? "参考加到" : "建议加到") : "最小加到";
    out.push_back(format("%s %s：本次需要再放入 %s，比%s多投入 %s。%s", lead, f.money(target).c_str(),
                         f.money(additional).c_str(), a.cost == 0 ? "过牌" : "跟注", f.money(additional - a.cost).c_str(),
                         advice_raise && !f.mixed ? "希望较弱的牌继续跟注；若被再加注，不要自动跟到底。"
                                                  : "扩大底池前，要考虑哪些更弱的牌会跟注，哪些更强的牌会继续。"));
  }
  if (!legal.check) out.push_back("弃牌：从现在起不再投入，但此前投入的筹码不会退回；它们不是继续跟注的理由。");
  return out;
}

std::string focus(const Facts& f) {
  const Analysis& a = f.analysis;
  if (a.cost > 0) {
    return format("本手重点：每付 %s，争夺 %s；需要约 %.1f%% 的分池份额才覆盖成本。", f.money(a.cost).c_str(),
                  f.money(a.eligible_pot).c_str(), f.odds);
  }
  if (a.action == "raise" && a.opponents == 1) {
    const int risk = a.amount - f.hero.street_bet;
    const int pot = f.state.pot;
    return format("本手重点：如果是完全没有摊牌权益的纯诈唬，投入 %s 争夺 %s，需要对手弃牌超过 %.1f%% 才回本；这不是当前手牌的建议频率。",
                  f.money(risk).c_str(), f.money(pot).c_str(), 100.0 * risk / std::max(1, pot + risk));
  }
  if (a.opponents > 1) {
    return format("本手重点：仍有 %d 名对手，下注需要考虑多人继续的范围，不能套用双人防守比例。", a.opponents);
  }
  return "先确定下注的目的，再选择尺寸。";
}

std::string next_step(const Facts& f) {
  if (f.river()) {
    return "河牌已经发完，没有下一张补牌。面对新的下注，按新的价格重新判断，不要因为之前跟过就自动跟到底。";
  }
  if (f.preflop()) {
    return "翻牌后先确认：是否成对、是否出现听牌，以及还有几名对手继续；不要仅因为翻牌前投入过就坚持到底。";
  }
  return format("下一张公共牌后重新比较你的%s与牌面：同花牌、连续点数或更高的牌，都可能改变继续投入的价值。",
                f.hand_name.c_str());
}

}  // namespace

std::string cards_text(std::span<const Card> cards) { return qm::cards_text(cards); }

std::string position_text(std::string_view position) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> names = {{
      {"BTN", "庄家"},
      {"BTN/SB", "庄家兼小盲"},
      {"SB", "小盲"},
      {"BB", "大盲"},
      {"CO", "庄家右侧"},
      {"HJ", "中后位置"},
      {"UTG", "前位"},
      {"MP", "中间位置"},
  }};
  for (const auto& [name, text] : names) {
    if (name == position) return std::string(text);
  }
  return std::string(position);
}

std::vector<std::string> notes(const PlayerView& view, const Analysis& analysis, bool bb) {
  return notes_of(Facts(view, analysis, bb), view);
}

std::vector<std::string> alternatives(const PlayerView& view, const Analysis& analysis, bool bb) {
  return alternatives_of(Facts(view, analysis, bb));
}

Explanation explain(const PlayerView& view, const Analysis& analysis, bool bb) {
  const Facts f(view, analysis, bb);
  Explanation out;
  out.summary = summary(f);
  out.context = context(f);
  out.focus = focus(f);
  out.status = Feedback::status(analysis);
  out.details = "这手牌的处境\n" + out.context + "\n\n需要注意什么\n" + join(notes_of(f, view), "\n") +
                "\n\n换一种打法会怎样\n" + join(alternatives_of(f), "\n\n") + "\n\n本手练习重点\n" + out.focus +
                "\n\n下一步怎么观察\n" + next_step(f) + "\n\n离线近似建议；按当时的信息判断，不以最终输赢评价操作。";
  return out;
}

}  // namespace qm::Teaching
