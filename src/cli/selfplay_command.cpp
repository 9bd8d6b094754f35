// selfplay: hands played headlessly by the built-in bot at every seat, written as hand files the
// app's history opens. Everything random hangs off the one seed (the table's shuffles and each
// seat's bot), so a seed reproduces the same deals and actions. One seat may instead be played by
// a model service (--model-seat); its decisions come only from the service, so a failed request or
// a refused reply ends the run rather than letting the bot stand in.
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "cli/commands.h"
#include "cli/model_seat.h"
#include "poker/crypto.h"
#include "poker/hand_file.h"
#include "poker/history.h"
#include "poker/local_time.h"
#include "poker/local_bot.h"
#include "poker/rebuy.h"
#include "poker/table.h"

namespace qm::cli {

namespace {

using nlohmann::json;

constexpr int SMALL_BLIND = 5;
constexpr int BIG_BLIND = 10;
constexpr int MAX_HANDS = 1000000;
// A hand of 2 to 9 seats ends long before this; more means a decision loop went wrong.
constexpr int MAX_ACTIONS_PER_HAND = 1000;

struct Options {
  int seats = 0;
  int hands = 0;
  std::optional<std::int64_t> seed;
  std::filesystem::path out;
  int depth = 100;
  int level = 1;
  int style = 0;
  int model_seat = 0;  // 0: every seat is the bot
  ai::ServiceSettings service;
};

constexpr std::string_view USAGE =
    "用法：quillmere-cli selfplay --seats N --hands K --seed S --out 目录 "
    "[--depth 50|100|200] [--level 0-2] [--style 0-2] "
    "[--model-seat 座位 --service 地址 --model 模型 [--wire chat|messages]]"
    "（模型座位的密钥取自环境变量 QUILLMERE_API_KEY）\n";

std::optional<std::int64_t> parse_integer(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// "" or the reason the command line is refused.
std::string parse(const std::vector<std::string>& args, Options& options) {
  bool seats = false, hands = false, out = false;
  std::optional<std::int64_t> model_seat;
  std::optional<std::string> service, model;
  std::string wire = "chat";
  // A second value for one option would silently win over the first; the line is refused instead.
  std::set<std::string> given;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& flag = args[i];
    if (!given.insert(flag).second) return "重复的选项：" + escaped(flag);
    if (i + 1 >= args.size()) return escaped(flag) + " 缺少取值";
    const std::string& text = args[i + 1];
    if (flag == "--out") {
      if (text.empty()) return "--out 需要一个目录";
      options.out = text;
      out = true;
      continue;
    }
    if (flag == "--service" || flag == "--model") {
      (flag == "--service" ? service : model) = text;
      continue;
    }
    if (flag == "--wire") {
      if (text != "chat" && text != "messages") return "--wire 必须是 chat 或 messages";
      wire = text;
      continue;
    }
    const std::optional<std::int64_t> value = parse_integer(text);
    const auto within = [&](std::int64_t low, std::int64_t high) { return value && *value >= low && *value <= high; };
    if (flag == "--seats") {
      if (!within(2, 9)) return "--seats 必须是 2 到 9";
      options.seats = static_cast<int>(*value);
      seats = true;
    } else if (flag == "--hands") {
      if (!within(1, MAX_HANDS)) return "--hands 必须是 1 到 " + std::to_string(MAX_HANDS);
      options.hands = static_cast<int>(*value);
      hands = true;
    } else if (flag == "--seed") {
      if (!value) return "--seed 必须是整数";
      options.seed = *value;
    } else if (flag == "--depth") {
      if (!value || (*value != 50 && *value != 100 && *value != 200)) return "--depth 必须是 50、100 或 200";
      options.depth = static_cast<int>(*value);
    } else if (flag == "--level") {
      if (!within(0, 2)) return "--level 必须是 0 到 2";
      options.level = static_cast<int>(*value);
    } else if (flag == "--style") {
      if (!within(0, 2)) return "--style 必须是 0 到 2";
      options.style = static_cast<int>(*value);
    } else if (flag == "--model-seat") {
      if (!value) return "--model-seat 必须是整数";
      model_seat = *value;
    } else {
      return "未知选项：" + escaped(flag);
    }
  }
  if (!seats || !hands || !options.seed || !out) return "需要 --seats、--hands、--seed 和 --out";
  if (!model_seat) {
    if (service || model || given.count("--wire") > 0) return "--service、--model 和 --wire 只用于 --model-seat";
    return "";
  }
  // The user's seat 0 stays the bot's: a run always has someone for the model to play against.
  if (*model_seat < 1 || *model_seat >= options.seats) {
    return "--model-seat 必须是 1 到 " + std::to_string(options.seats - 1);
  }
  if (!service || !model) return "--model-seat 需要 --service 和 --model";
  options.model_seat = static_cast<int>(*model_seat);
  // The address and model as the services settings normalise and check them.
  options.service = ai::Config::service(nlohmann::json{{"endpoint", *service}, {"model", *model}, {"api", wire}});
  if (const std::string refusal = ai::Config::validate(options.service); !refusal.empty()) {
    return (ai::Config::base_endpoint(options.service.endpoint).ok() ? "--model：" : "--service：") + refusal;
  }
  return "";
}

// Each seat's bot gets its own stream, derived from the run's seed and the seat, so adding a
// seat does not shift the others' choices.
std::int64_t bot_seed(std::int64_t seed, int seat) {
  return static_cast<std::int64_t>(text_hash("selfplay:" + std::to_string(seed) + ":" + std::to_string(seat)) >> 1);
}

// The hand file of the completed hand, laid out as the app saves it. Only the model seat, if any,
// is marked online, and there is no table talk; the names are the table's own; every seat 1..n−1
// has the run's level and style throughout.
json hand_file(const Table& table, const Options& options, const std::string& saved_at) {
  const json completed = table.completed_record();
  const int others = table.seat_count() - 1;
  json profiles = json::array();
  for (int i = 0; i < others; ++i) profiles.push_back({{"difficulty", options.level}, {"aggression", options.style}});
  HandFile::RecordExtras extras;
  for (const Seat& seat : table.seats) extras.seat_names.push_back(seat.name);
  extras.online_seats.assign(static_cast<std::size_t>(others), false);
  if (options.model_seat > 0) extras.online_seats[static_cast<std::size_t>(options.model_seat - 1)] = true;
  extras.difficulty = options.level;
  extras.opponents = profiles;
  extras.opponent_changes = json::array({{{"event", 0}, {"profiles", profiles}}});
  extras.table_size = table.seat_count();
  extras.saved_at = saved_at;
  return HandFile::hand_file_record(completed, extras);
}

std::string file_name(std::int64_t seed, int hand, int width) {
  std::string number = std::to_string(hand);
  if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
  return "selfplay-" + std::to_string(seed) + "-" + number + ".json";
}

}  // namespace

int run_selfplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  if (const std::string refusal = parse(args, options); !refusal.empty()) {
    err << refusal << '\n' << USAGE;
    return 2;
  }
  if (options.model_seat > 0 && !ModelSeat::available()) {
    err << MODEL_CLIENT_MISSING << '\n';
    return 1;
  }
  std::int64_t seed = *options.seed;
  if (seed < 0) {
    seed = static_cast<std::int64_t>(secure_random_u64() >> 2);
    err << "随机种子：" << seed << '\n';
  }
  // Hand numbers are zero-padded to one width so the names sort in playing order.
  const int width = std::max<int>(4, static_cast<int>(std::to_string(options.hands).size()));

  const std::vector<int> stacks(static_cast<std::size_t>(options.seats), options.depth * BIG_BLIND);
  auto table = std::make_unique<Table>(stacks, SMALL_BLIND, BIG_BLIND, seed);
  std::vector<LocalBot> bots;
  for (int seat = 0; seat < options.seats; ++seat) bots.emplace_back(bot_seed(seed, seat), options.style, options.level);
  std::unique_ptr<ModelSeat> model;
  if (options.model_seat > 0) {
    // Named as the table names the seat, with the default persona and the run's level and style.
    const std::size_t entry = static_cast<std::size_t>(options.model_seat - 1);
    ai::SeatSettings settings = ai::Config::seats(nlohmann::json::array())[entry];
    settings.enabled = true;
    settings.name = table->seats[static_cast<std::size_t>(options.model_seat)].name;
    model = std::make_unique<ModelSeat>(options.service, api_key(), settings,
                                        OpponentProfile{options.level, options.style});
  }

  for (int played = 0; played < options.hands; ++played) {
    int button = -1;  // the table's own rotation
    // The self-play rule: any seat out of chips rebuys the whole table, which stays N seats.
    if (played > 0 && Rebuy::any_seat_busted(table->seats)) {
      // A fresh table at full depth, as the app's rebuy gives. The shuffle stream, the hand
      // numbers and the button's rotation carry on, so the run stays one reproducible sequence
      // with unique names and no seat gets the button more often than the others.
      auto fresh = std::make_unique<Table>(stacks, SMALL_BLIND, BIG_BLIND, seed);
      fresh->rng().set_state(table->rng().state());
      fresh->hand_number = table->hand_number;
      button = (table->button + 1) % options.seats;
      table = std::move(fresh);
    }
    if (const std::string refusal = table->start_hand(button); !refusal.empty()) {
      err << "无法开始牌局：" << refusal << '\n';
      return 1;
    }
    for (int step = 0; table->actor >= 0; ++step) {
      const int seat = table->actor;
      Decision decision;
      if (model && seat == options.model_seat) {
        const ModelSeat::Choice choice = model->decide(table->view_for(seat));
        if (!choice.ok()) {
          err << "第 " << table->hand_number << " 手，座位 " << seat << "：" << choice.error << '\n';
          return 1;
        }
        decision = choice.decision;
      } else {
        decision = bots[static_cast<std::size_t>(seat)].choose(table->view_for(seat));
      }
      const std::string refusal = step < MAX_ACTIONS_PER_HAND ? table->act(seat, decision) : "行动次数超出上限";
      if (!refusal.empty()) {
        err << "第 " << table->hand_number << " 手，座位 " << seat << "：" << refusal << '\n';
        return 1;
      }
    }
    if (model) {
      model->hand_finished(table->view_for(options.model_seat), "selfplay-" + std::to_string(seed) + ":" +
                                                                  std::to_string(table->hand_number));
    }
    const json record = hand_file(*table, options, LocalTime::date_time(LocalTime::now()));
    const std::string name = file_name(seed, table->hand_number, width);
    if (const std::error_code error = History::save(record, name, options.out)) {
      err << "保存失败：" << escaped((options.out / name).string()) << "：" << error.message() << '\n';
      return 1;
    }
    // Escaped as verify writes its columns, so a folder name with a tab or a newline keeps the line two columns.
    out << escaped((options.out / name).string()) << '\t' << record["id"].get<std::string>() << '\n';
  }
  return 0;
}

}  // namespace qm::cli
