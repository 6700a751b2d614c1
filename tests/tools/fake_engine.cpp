// A scripted chess engine for tests: it speaks UCI (or CECP with --cecp), plays legal moves chosen
// with our own chess code (the first legal move, with the first legal reply as its ponder move),
// and misbehaves on request. Every behaviour is one flag:
//
//   --name TEXT        the "id name" (default "Fake Engine")
//   --no-options       declare no options (default: Hash, Threads, Ponder, UCI_Chess960)
//   --banner TEXT      write TEXT before the identity when asked "uci"
//   --duplicate-option also declare "hash", the name of Hash in other letter cases
//   --eager-infinite   answer "go infinite" at once, as if it were a depth-limited search
//   --start-delay MS   wait before reading anything
//   --hello TEXT       write TEXT first, before reading anything (a greeting such as
//                      "tellics say Fake 1.0", as CECP engines write one)
//   --echo-input       answer every line it reads with "info string read LINE", as engines that
//                      answer each unknown option or command do
//   --wait-for PATH    wait before reading anything until PATH exists (a gate a test opens)
//   --mark-read PATH   create the file PATH once it has read its first line (a gate it opens)
//   --no-uciok         never end the handshake
//   --no-readyok       never answer "isready"
//   --crlf             end every line with "\r\n"
//   --delay MS         answer each search MS after it starts (default 0)
//   --burn MS          use MS of CPU in each search, right before its reply
//   --silent           answer a search only when told to stop
//   --stop-delay MS    answer "stop" only after MS
//   --ignore-stop      never answer "stop"
//   --crash-at N       exit with status 3 on the Nth "go" instead of searching
//   --exit-on WORD     exit with status 3 on the first command that starts with WORD
//   --crash-signal N   at --crash-at and --exit-on, die by signal N (no core dump) instead
//   --reply MODE       legal (default), null ("bestmove 0000"), bare ("bestmove"), illegal
//   --castle-first     play a castling move whenever one is legal (Chess960 castling only once
//                      told the game is Chess960)
//   --no-info          write no "info" lines of its own accord, only the reply
//   --info-every MS    write an "info" line every MS while searching (1: a flood)
//   --info-for MS      ... only during the first MS of each search
//   --garbage          write lines that mean nothing before each reply
//   --non-utf8         write an "info string" with bytes that are not UTF-8 before each reply
//   --dirty-pv         end the principal variation of its "info" lines with bytes no record
//                      may carry as they are: not UTF-8, NUL and other control characters,
//                      braces, a C1 control
//   --ignore-quit      keep running after "quit" and after the end of the input
//   --spawn-child      start a child process that holds the pipes ("info string child PID")
//   --flood-after WORD after the first command that starts with WORD (and its answer), write
//                      "info string flood" lines as fast as it can, reading nothing more
//   --chatter-to PATH  after each reply, while idle, write 256 KiB of "info string chatter"
//                      lines on standard output and as much on standard error, then append a
//                      line to the file PATH (so it exists once an idle engine's output got out)
//   --replied-to PATH  after each reply, append a line to the file PATH (so it exists once a
//                      reply is out, however late)
//   --await PATH       before each reply, wait up to 30 s for the file PATH to exist, then
//                      write "info string awaited" (or "info string await gave up")
//   --strength-option NAME  declare the spin option NAME (default 0, 0 to 1000); from its move
//                      number V+1 on (V the option's value) it reports "score cp -1000", so with
//                      resign adjudication the engine given the higher value lasts longer and wins
//   --scores LIST      the Nth search after "ucinewgame" reports the Nth item of the
//   comma-separated
//                      LIST (the last one once the list is used up) in place of its own score. An
//                      item is one or more scores joined by "/", each on an "info" line of its
//                      own at depths 1, 2...: N is "score cp N", mN "score mate N", and a trailing
//                      "u" or "l" adds "upperbound" or "lowerbound" (UCI only)
//
// CECP (the xboard protocol) instead of UCI, and its misbehaviour:
//   --cecp             declare features after "protover 2": myname (the --name), ping=1,
//                      setboard=1, usermove (see below), the options unless --no-options, done=1
//   --done MODE        1 (default), 0 ("done=0" and nothing after it) or none (no done pair)
//   --no-features      write no feature line at all
//   --no-ping          offer no ping;  --no-pong: offer it but never answer
//   --refuse WORD      answer each command that starts with WORD with "Illegal move: COMMAND",
//                      as Phalanx answers "sd" and "option", and do nothing else with it
//   --refusal TEXT     ... with "TEXT: COMMAND" instead ("Invalid move", as GNU Chess answers;
//                      "Error (unknown command)")
//   --pong-first       declare its features only after answering the first ping
//   --features-on WORD declare its features not after "protover 2" but right before acting on
//                      the first command that starts with WORD (answering pings meanwhile)
//   --wake-after N     act on nothing from "protover 2" on until N more lines have come, then on
//                      all of them in order, as GNU Chess writes nothing, not even its features,
//                      until further lines follow "protover 2"
//   --no-setboard      offer setboard=0
//   --variants LIST    declare variants="LIST" (by default no variants feature at all)
//   --usermove         offer usermove=1 and take moves only as "usermove MOVE"
//   --san              write its moves in SAN
//   --old-move-form    write its moves in the older form "N. ... MOVE", followed by the echo
//                      "My move is : MOVE", as GNU Chess does, instead of "move MOVE"
//   --resign           answer "go" with "resign";  --offer-draw: write "offer draw" before moves
//   --claim TEXT       write the line TEXT (a result claim such as "1/2-1/2 {Draw}") right after
//                      the move of its --claim-at Nth search (default 1), in the same write;
//                      with --claim-first, right before that move instead; with --claim-on-move,
//                      as soon as it reads the opponent's move that search answers, before "go"
//   --moves LIST       answer its first searches with the comma-separated moves of LIST, one a
//                      search, where legal; its own choice after them
// In CECP the "?" command acts as UCI's "stop" (--silent, --stop-delay, --ignore-stop), thinking
// lines are "DEPTH 13 CENTISECONDS NODES PV", and the engine plays its own move on its board.
//
// In both protocols "genfens N seed S book B" is answered with N lines "info string genfens FEN"
// (positions after one move from the start, the first one chosen by S):
//   --genfens-count K  print K FENs whatever was asked
//   --genfens-bad-at I the Ith FEN (from 1) has a bad side-to-move field
//   --genfens-expect TEXT  print nothing when the request line is not exactly TEXT
//   --genfens-random   choose the first move by the process id and the time instead of S, so that
//                      the same request is answered otherwise by each process
//
// Each search starts with "info string search N" (N counts the "go" lines from 1), so tests can
// tell which search a line belongs to, and ends with an "info" line with a score and the reply
// (neither info line with --no-info). Searches run one after another in the order of their
// "go" lines; "stop" and "ponderhit" act on the one running. "go ponder" and "go infinite" wait
// for "ponderhit" or "stop".
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "burn_cpu.hpp"
#include "chess/chess_game.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantorelle;

enum class ReplyMode { Legal, Null, Bare, Illegal };
enum class DoneMode { One, Zero, None };

struct Options {
  std::string name = "Fake Engine";
  bool declare_options = true;
  std::optional<std::string> banner;
  bool duplicate_option = false;
  bool eager_infinite = false;
  int start_delay_ms = 0;
  std::optional<std::string> hello;
  bool echo_input = false;
  std::optional<std::string> wait_for;
  std::optional<std::string> mark_read;
  bool uciok = true;
  bool readyok = true;
  bool crlf = false;
  int delay_ms = 0;
  int burn_ms = 0;
  bool silent = false;
  int stop_delay_ms = 0;
  bool ignore_stop = false;
  int crash_at = 0;  // 0: never
  std::optional<std::string> exit_on;
  int crash_signal = 0;  // 0: exit with status 3
  ReplyMode reply = ReplyMode::Legal;
  bool castle_first = false;
  bool info = true;
  int info_every_ms = 0;  // 0: no periodic info lines
  std::optional<int> info_for_ms;
  bool garbage = false;
  bool non_utf8 = false;
  bool dirty_pv = false;
  bool ignore_quit = false;
  bool spawn_child = false;
  std::optional<std::string> flood_after;
  std::optional<std::string> chatter_to;
  std::optional<std::string> replied_to;
  std::optional<std::string> await_path;
  std::optional<std::string> strength_option;
  std::vector<std::vector<std::string>> scores;  // per search: the "score ..." texts of its lines
  bool cecp = false;
  std::optional<std::string> refuse;
  std::string refusal = "Illegal move";
  DoneMode done = DoneMode::One;
  bool features = true;
  bool ping = true;
  bool pong = true;
  bool pong_first = false;
  std::optional<std::string> features_on;
  int wake_after = 0;  // 0: awake from the start
  bool setboard = true;
  std::optional<std::string> variants;
  bool usermove = false;
  bool san = false;
  bool old_move_form = false;
  bool resign = false;
  bool offer_draw = false;
  std::optional<std::string> claim;
  int claim_at = 1;
  bool claim_first = false;
  bool claim_on_move = false;
  std::vector<std::string> moves;
  std::optional<int> genfens_count;
  int genfens_bad_at = 0;  // 0: none
  std::optional<std::string> genfens_expect;
  bool genfens_random = false;
};

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr, "fake_engine: %s\n", problem.c_str());
  std::exit(2);
}

ReplyMode parse_reply_mode(const std::string& text) {
  if (text == "legal") return ReplyMode::Legal;
  if (text == "null") return ReplyMode::Null;
  if (text == "bare") return ReplyMode::Bare;
  if (text == "illegal") return ReplyMode::Illegal;
  usage("unknown reply mode " + text);
}

DoneMode parse_done_mode(const std::string& text) {
  if (text == "1") return DoneMode::One;
  if (text == "0") return DoneMode::Zero;
  if (text == "none") return DoneMode::None;
  usage("unknown done mode " + text);
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    parts.emplace_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

// "27" -> "score cp 27", "m-8" -> "score mate -8", "50u" -> "score cp 50 upperbound".
std::string score_text(std::string item) {
  std::string bound;
  if (item.ends_with('u')) bound = " upperbound";
  if (item.ends_with('l')) bound = " lowerbound";
  if (!bound.empty()) item.pop_back();
  const bool mate = item.starts_with('m');
  if (mate) item.erase(0, 1);
  int value = 0;
  auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  if (ec != std::errc() || end != item.data() + item.size()) usage("bad score " + item);
  return (mate ? "score mate " : "score cp ") + item + bound;
}

std::vector<std::vector<std::string>> parse_scores(const std::string& list) {
  std::vector<std::vector<std::string>> searches;
  for (const std::string& item : split(list, ',')) {
    std::vector<std::string> lines;
    for (const std::string& score : split(item, '/')) lines.push_back(score_text(score));
    searches.push_back(std::move(lines));
  }
  return searches;
}

// Hands out the arguments that follow a flag.
class FlagValues {
 public:
  explicit FlagValues(std::vector<std::string> args) : args_(std::move(args)) {}

  bool done() const { return next_ >= args_.size(); }
  const std::string& take() {
    if (done()) usage("a flag needs a value");
    return args_[next_++];
  }
  int number() {
    const auto& text = take();
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) usage("bad number " + text);
    return value;
  }

 private:
  std::vector<std::string> args_;
  std::size_t next_ = 0;
};

struct Flag {
  std::string_view name;
  void (*apply)(Options&, FlagValues&);
};

constexpr Flag kFlags[] = {
    {"--name", [](Options& o, FlagValues& v) { o.name = v.take(); }},
    {"--no-options", [](Options& o, FlagValues&) { o.declare_options = false; }},
    {"--banner", [](Options& o, FlagValues& v) { o.banner = v.take(); }},
    {"--duplicate-option", [](Options& o, FlagValues&) { o.duplicate_option = true; }},
    {"--eager-infinite", [](Options& o, FlagValues&) { o.eager_infinite = true; }},
    {"--start-delay", [](Options& o, FlagValues& v) { o.start_delay_ms = v.number(); }},
    {"--hello", [](Options& o, FlagValues& v) { o.hello = v.take(); }},
    {"--echo-input", [](Options& o, FlagValues&) { o.echo_input = true; }},
    {"--wait-for", [](Options& o, FlagValues& v) { o.wait_for = v.take(); }},
    {"--mark-read", [](Options& o, FlagValues& v) { o.mark_read = v.take(); }},
    {"--no-uciok", [](Options& o, FlagValues&) { o.uciok = false; }},
    {"--no-readyok", [](Options& o, FlagValues&) { o.readyok = false; }},
    {"--crlf", [](Options& o, FlagValues&) { o.crlf = true; }},
    {"--delay", [](Options& o, FlagValues& v) { o.delay_ms = v.number(); }},
    {"--burn", [](Options& o, FlagValues& v) { o.burn_ms = v.number(); }},
    {"--silent", [](Options& o, FlagValues&) { o.silent = true; }},
    {"--stop-delay", [](Options& o, FlagValues& v) { o.stop_delay_ms = v.number(); }},
    {"--ignore-stop", [](Options& o, FlagValues&) { o.ignore_stop = true; }},
    {"--crash-at", [](Options& o, FlagValues& v) { o.crash_at = v.number(); }},
    {"--exit-on", [](Options& o, FlagValues& v) { o.exit_on = v.take(); }},
    {"--crash-signal", [](Options& o, FlagValues& v) { o.crash_signal = v.number(); }},
    {"--reply", [](Options& o, FlagValues& v) { o.reply = parse_reply_mode(v.take()); }},
    {"--castle-first", [](Options& o, FlagValues&) { o.castle_first = true; }},
    {"--no-info", [](Options& o, FlagValues&) { o.info = false; }},
    {"--info-every", [](Options& o, FlagValues& v) { o.info_every_ms = v.number(); }},
    {"--info-for", [](Options& o, FlagValues& v) { o.info_for_ms = v.number(); }},
    {"--garbage", [](Options& o, FlagValues&) { o.garbage = true; }},
    {"--non-utf8", [](Options& o, FlagValues&) { o.non_utf8 = true; }},
    {"--dirty-pv", [](Options& o, FlagValues&) { o.dirty_pv = true; }},
    {"--ignore-quit", [](Options& o, FlagValues&) { o.ignore_quit = true; }},
    {"--spawn-child", [](Options& o, FlagValues&) { o.spawn_child = true; }},
    {"--flood-after", [](Options& o, FlagValues& v) { o.flood_after = v.take(); }},
    {"--chatter-to", [](Options& o, FlagValues& v) { o.chatter_to = v.take(); }},
    {"--replied-to", [](Options& o, FlagValues& v) { o.replied_to = v.take(); }},
    {"--await", [](Options& o, FlagValues& v) { o.await_path = v.take(); }},
    {"--strength-option", [](Options& o, FlagValues& v) { o.strength_option = v.take(); }},
    {"--scores", [](Options& o, FlagValues& v) { o.scores = parse_scores(v.take()); }},
    {"--cecp", [](Options& o, FlagValues&) { o.cecp = true; }},
    {"--refuse", [](Options& o, FlagValues& v) { o.refuse = v.take(); }},
    {"--refusal", [](Options& o, FlagValues& v) { o.refusal = v.take(); }},
    {"--done", [](Options& o, FlagValues& v) { o.done = parse_done_mode(v.take()); }},
    {"--no-features", [](Options& o, FlagValues&) { o.features = false; }},
    {"--no-ping", [](Options& o, FlagValues&) { o.ping = false; }},
    {"--no-pong", [](Options& o, FlagValues&) { o.pong = false; }},
    {"--pong-first", [](Options& o, FlagValues&) { o.pong_first = true; }},
    {"--features-on", [](Options& o, FlagValues& v) { o.features_on = v.take(); }},
    {"--wake-after", [](Options& o, FlagValues& v) { o.wake_after = v.number(); }},
    {"--no-setboard", [](Options& o, FlagValues&) { o.setboard = false; }},
    {"--variants", [](Options& o, FlagValues& v) { o.variants = v.take(); }},
    {"--usermove", [](Options& o, FlagValues&) { o.usermove = true; }},
    {"--san", [](Options& o, FlagValues&) { o.san = true; }},
    {"--old-move-form", [](Options& o, FlagValues&) { o.old_move_form = true; }},
    {"--resign", [](Options& o, FlagValues&) { o.resign = true; }},
    {"--offer-draw", [](Options& o, FlagValues&) { o.offer_draw = true; }},
    {"--claim", [](Options& o, FlagValues& v) { o.claim = v.take(); }},
    {"--claim-at", [](Options& o, FlagValues& v) { o.claim_at = v.number(); }},
    {"--claim-first", [](Options& o, FlagValues&) { o.claim_first = true; }},
    {"--claim-on-move", [](Options& o, FlagValues&) { o.claim_on_move = true; }},
    {"--moves", [](Options& o, FlagValues& v) { o.moves = split(v.take(), ','); }},
    {"--genfens-count", [](Options& o, FlagValues& v) { o.genfens_count = v.number(); }},
    {"--genfens-bad-at", [](Options& o, FlagValues& v) { o.genfens_bad_at = v.number(); }},
    {"--genfens-expect", [](Options& o, FlagValues& v) { o.genfens_expect = v.take(); }},
    {"--genfens-random", [](Options& o, FlagValues&) { o.genfens_random = true; }},
};

Options parse_options(int argc, char** argv) {
  Options options;
  FlagValues values(std::vector<std::string>(argv + 1, argv + argc));
  while (!values.done()) {
    const auto& name = values.take();
    auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                             [&](const Flag& f) { return f.name == name; });
    if (flag == std::end(kFlags)) usage("unknown flag " + name);
    flag->apply(options, values);
  }
  return options;
}

// Standard output shared by the command reader and the searcher.
class Output {
 public:
  explicit Output(bool crlf) : ending_(crlf ? "\r\n" : "\n") {}

  void line(std::string_view text) { lines({std::string(text)}); }

  // In one write, as an engine that answers at once does.
  void lines(const std::vector<std::string>& texts, int fd = STDOUT_FILENO) {
    std::string bytes;
    for (const auto& text : texts) {
      bytes.append(text);
      bytes.append(ending_);
    }
    std::lock_guard lock(mutex_);
    for (std::string_view rest = bytes; !rest.empty();) {
      auto n = ::write(fd, rest.data(), rest.size());
      if (n <= 0) std::_Exit(1);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  std::string ending_;
  std::mutex mutex_;
};

// The position of the current game and the moves this engine chooses in it.
class Board {
 public:
  explicit Board(bool castle_first) : castle_first_(castle_first) { choose(); }

  void set_chess960(bool on) {
    chess960_ = on;
    spec_.clear();
  }
  void reset() {
    game_ = game_from_startpos();
    spec_.clear();
    choose();
  }

  // "startpos [moves ...]" or "fen FEN [moves ...]"; a move that does not apply ends the list.
  void set_position(std::string_view spec) {
    // The same position again (a benchmark's searches) needs no work.
    if (spec == spec_) return;
    spec_ = spec;
    auto moves_at = spec.find(" moves ");
    auto setup = spec.substr(0, moves_at);
    if (setup.starts_with("fen ")) {
      auto game = game_from_fen(setup.substr(4), rules_from_chess960_flag(chess960_));
      game_ = game ? std::move(*game) : game_from_startpos();
    } else {
      game_ = game_from_startpos();
    }
    plies_ = 0;
    std::string_view moves =
        moves_at == std::string_view::npos ? std::string_view() : spec.substr(moves_at + 7);
    while (!moves.empty()) {
      auto end = moves.find(' ');
      if (!apply_move_text(game_, moves.substr(0, end))) break;
      ++plies_;
      moves = end == std::string_view::npos ? std::string_view() : moves.substr(end + 1);
    }
    choose();
  }

  std::string reply_line(ReplyMode mode) const {
    auto move = reply_move(mode, false);
    if (mode != ReplyMode::Legal) return move.empty() ? "bestmove" : "bestmove " + move;
    if (best_.empty()) return "bestmove (none)";
    return ponder_.empty() ? "bestmove " + best_ : "bestmove " + best_ + " ponder " + ponder_;
  }

  // The move text of a reply: the chosen move (in SAN when `san`), or the misbehaviour's text.
  std::string reply_move(ReplyMode mode, bool san) const {
    switch (mode) {
      case ReplyMode::Null:
        return "0000";
      case ReplyMode::Bare:
        return "";
      case ReplyMode::Illegal:
        return illegal_move();
      case ReplyMode::Legal:
        break;
    }
    if (best_.empty() || !san) return best_;
    auto move = parse_uci_move(game_, best_);
    return move ? move_to_san(game_, *move) : best_;
  }

  // CECP: the engine's board follows every move made, its own included.
  bool play(std::string_view text) {
    if (!apply_move_text(game_, text)) return false;
    spec_.clear();
    choose();
    return true;
  }
  bool set_fen(std::string_view fen) {
    auto game = game_from_fen(fen, rules_from_chess960_flag(chess960_));
    if (!game) return false;
    game_ = std::move(*game);
    spec_.clear();
    choose();
    return true;
  }

  const std::string& best_move() const { return best_; }
  // This engine's move number in the game, from 1, counted over the moves of "position".
  int own_move_number() const { return plies_ / 2 + 1; }

 private:
  // The first legal move (the first castling one with --castle-first) and the first legal reply
  // to it.
  void choose() {
    best_.clear();
    ponder_.clear();
    auto moves = legal_moves(game_);
    if (moves.empty()) return;
    auto chosen = moves[0];
    for (const auto& move : moves) {
      if (castle_first_ && move_to_san(game_, move).starts_with("O-O")) {
        chosen = move;
        break;
      }
    }
    best_ = move_to_uci(game_, chosen);
    ChessGame after = game_;
    play_move(after, chosen);
    auto replies = legal_moves(after);
    if (!replies.empty()) ponder_ = move_to_uci(after, replies[0]);
  }

  // A well-formed move text that is not legal here.
  std::string illegal_move() const {
    for (char from_file = 'a'; from_file <= 'h'; ++from_file) {
      for (char to_rank = '2'; to_rank <= '8'; ++to_rank) {
        std::string text{from_file, '1', from_file, to_rank};
        if (!parse_uci_move(game_, text)) return text;
      }
    }
    return "a1a1";
  }

  bool castle_first_;
  ChessGame game_ = game_from_startpos();
  bool chess960_ = false;
  std::string spec_;
  std::string best_;
  std::string ponder_;
  int plies_ = 0;
};

struct PlannedSearch {
  int number = 0;
  std::string reply;   // the "bestmove" line
  std::string pv;      // the move shown in info lines
  bool waits = false;  // ponder or infinite: answers at "ponderhit" or "stop" only
  int score_cp = 13;   // the score shown in info lines
  const std::vector<std::string>* scores = nullptr;  // scripted: the reply's info lines' scores
};

// Runs the searches in order on its own thread, so that commands keep being read meanwhile.
class Searcher {
 public:
  Searcher(const Options& options, Output& out) : options_(options), out_(out) {
    thread_ = std::jthread([this] { loop(); });
  }
  ~Searcher() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
  }

  void go(PlannedSearch search) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(search));
    if (queue_.size() == 1) begin_front();
    // A search answered at once leaves nothing for the searcher thread to do.
    if (!queue_.empty()) wake_.notify_all();
  }

  void ponderhit() {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || !queue_.front().waits) return;
    queue_.front().waits = false;
    if (!options_.silent) answer_at_ = Clock::now() + ms(options_.delay_ms);
    wake_.notify_all();
  }

  void stop() {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || options_.ignore_stop) return;
    auto at = Clock::now() + ms(options_.stop_delay_ms);
    if (!answer_at_ || at < *answer_at_) answer_at_ = at;
    wake_.notify_all();
  }

 private:
  static std::chrono::milliseconds ms(int value) { return std::chrono::milliseconds(value); }

  void begin_front() {
    const auto& search = queue_.front();
    started_ = Clock::now();
    next_info_ = started_ + ms(options_.info_every_ms);
    depth_ = 0;
    answer_at_.reset();
    if (!search.waits && !options_.silent) answer_at_ = started_ + ms(options_.delay_ms);
    std::vector<std::string> header;
    if (options_.info) header.push_back("info string search " + std::to_string(search.number));
    if (answer_at_ == started_ && options_.info_every_ms <= 0) {
      answer(std::move(header));
    } else if (!header.empty()) {
      out_.lines(header);
    }
  }

  bool info_due() const {
    if (options_.info_every_ms <= 0) return false;
    return !options_.info_for_ms || next_info_ <= started_ + ms(*options_.info_for_ms);
  }

  void loop() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (queue_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto wake = Clock::time_point::max();
      if (answer_at_) wake = *answer_at_;
      if (info_due() && next_info_ < wake) wake = next_info_;
      if (wake == Clock::time_point::max()) {
        wake_.wait(lock);
        continue;
      }
      if (wake_.wait_until(lock, wake) == std::cv_status::no_timeout) continue;
      auto now = Clock::now();
      if (answer_at_ && now >= *answer_at_) {
        answer();
      } else if (info_due() && now >= next_info_) {
        out_.line(info_line());
        next_info_ += ms(options_.info_every_ms);
      }
    }
  }

  std::string info_line() {
    using namespace std::string_literals;
    ++depth_;
    std::string pv = queue_.front().pv;
    if (options_.dirty_pv)
      pv +=
          " \xff\xfe\0junk\x01\x1b{x}\t\x7f\xc2\x85"
          "end"s;
    if (options_.cecp) {
      return std::to_string(depth_) + " 13 " + std::to_string(depth_ * 10) + " " +
             std::to_string(depth_ * 100) + " " + pv;
    }
    return "info depth " + std::to_string(depth_) + " score cp " +
           std::to_string(queue_.front().score_cp) + " nodes " + std::to_string(depth_ * 100) +
           " pv " + pv;
  }

  // Answers the running search with `lines` in front of the reply, then begins the next one.
  void answer(std::vector<std::string> lines = {}) {
    if (options_.burn_ms > 0) vantorelle::testing::burn_cpu(ms(options_.burn_ms));
    if (options_.await_path) lines.push_back(await_file(*options_.await_path));
    if (options_.garbage) {
      lines.emplace_back("}}} this is no UCI ### \x01\x02");
      lines.emplace_back("");
    }
    if (options_.non_utf8) lines.emplace_back("info string caf\xe9 \xff\xfe end");
    if (options_.info && queue_.front().scores && !options_.cecp) {
      const auto& scores = *queue_.front().scores;
      for (std::size_t i = 0; i < scores.size(); ++i) {
        lines.push_back("info depth " + std::to_string(i + 1) + " " + scores[i] + " nodes " +
                        std::to_string((i + 1) * 100) + " pv " + queue_.front().pv);
      }
    } else if (options_.info) {
      lines.push_back(info_line());
    }
    lines.push_back(queue_.front().reply);
    out_.lines(lines);
    if (options_.chatter_to) chatter(*options_.chatter_to);
    if (options_.replied_to) append_line(*options_.replied_to, "replied");
    queue_.pop_front();
    answer_at_.reset();
    if (!queue_.empty()) begin_front();
  }

  static std::string await_file(const std::string& path) {
    auto give_up = Clock::now() + std::chrono::seconds(30);
    while (::access(path.c_str(), F_OK) != 0) {
      if (Clock::now() >= give_up) return "info string await gave up";
      std::this_thread::sleep_for(ms(2));
    }
    return "info string awaited";
  }

  // Far more than a pipe holds, so that it only gets out if someone reads while the engine idles.
  void chatter(const std::string& path) {
    const std::vector<std::string> lines(256 * 1024 / 64,
                                         "info string chatter " + std::string(43, '.'));
    out_.lines(lines);
    out_.lines(lines, STDERR_FILENO);
    append_line(path, "chattered");
  }

  static void append_line(const std::string& path, const std::string& line) {
    if (FILE* mark = std::fopen(path.c_str(), "a")) {
      std::fputs((line + "\n").c_str(), mark);
      std::fclose(mark);
    }
  }

  const Options& options_;
  Output& out_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PlannedSearch> queue_;
  Clock::time_point started_;
  Clock::time_point next_info_;
  std::optional<Clock::time_point> answer_at_;
  int depth_ = 0;
  bool done_ = false;
  std::jthread thread_;
};

void spawn_child(Output& out) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  out.line("info string child " + std::to_string(pid));
}

void send_identity(const Options& options, Output& out) {
  if (options.banner) out.line(*options.banner);
  out.line("id name " + options.name);
  out.line("id author vantorelle tests");
  if (options.declare_options) {
    out.line("option name Hash type spin default 16 min 1 max 1024");
    out.line("option name Threads type spin default 1 min 1 max 64");
    out.line("option name Ponder type check default false");
    out.line("option name UCI_Chess960 type check default false");
  }
  if (options.duplicate_option) out.line("option name hash type spin default 8 min 1 max 64");
  if (options.strength_option) {
    out.line("option name " + *options.strength_option + " type spin default 0 min 0 max 1000");
  }
  if (options.uciok) out.line("uciok");
}

// The answer to "genfens N seed S book B": N positions after one move from the start, the
// first move chosen by S.
void answer_genfens(const Options& options, std::string_view request, Output& out) {
  if (options.genfens_expect && request != *options.genfens_expect) return;
  std::string_view words = request.substr(8);
  int asked = 0;
  std::from_chars(words.data(), words.data() + words.size(), asked);
  std::uint64_t seed = 0;
  if (auto at = words.find("seed "); at != std::string_view::npos) {
    words.remove_prefix(at + 5);
    std::from_chars(words.data(), words.data() + words.size(), seed);
  }
  if (options.genfens_random) {
    seed = static_cast<std::uint64_t>(::getpid()) +
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() /
                                      1000);
  }
  auto start = game_from_startpos();
  auto moves = legal_moves(start);
  std::vector<std::string> lines;
  int count = options.genfens_count.value_or(asked);
  for (int i = 0; i < count; ++i) {
    ChessGame game = start;
    play_move(game, moves[(seed + static_cast<std::uint64_t>(i)) % moves.size()]);
    auto fen = position_fen(game);
    if (i + 1 == options.genfens_bad_at) fen.replace(fen.find(" b "), 3, " x ");
    lines.push_back("info string genfens " + fen);
  }
  if (!lines.empty()) out.lines(lines);
}

// Whether a CECP line without a command word is a move: coordinates ("e2e4", "e7e8q") or
// castling ("O-O", "O-O-O").
bool is_move_text(std::string_view text) {
  if (text == "O-O" || text == "O-O-O") return true;
  auto square = [&](std::size_t at) {
    return text[at] >= 'a' && text[at] <= 'h' && text[at + 1] >= '1' && text[at + 1] <= '8';
  };
  return (text.size() == 4 || text.size() == 5) && square(0) && square(2);
}

// Writes until the reader goes away.
void flood_if_due(const Options& options, std::string_view command, Output& out) {
  if (!options.flood_after || !command.starts_with(*options.flood_after)) return;
  const std::vector<std::string> lines(512, "info string flood");
  for (;;) out.lines(lines);
}

[[noreturn]] void crash(const Options& options) {
  if (options.crash_signal != 0) {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::signal(options.crash_signal, SIG_DFL);
    std::raise(options.crash_signal);
  }
  std::_Exit(3);
}

[[noreturn]] void finish_input(const Options& options) {
  if (options.ignore_quit) {
    for (;;) ::pause();
  }
  std::_Exit(0);
}

// The UCI dialogue until "quit" or the end of the input.
// The next line of input; the first one read creates the --mark-read file.
bool read_command(const Options& options, std::string& line) {
  static bool marked = false;
  if (!std::getline(std::cin, line)) return false;
  if (options.mark_read && !marked) {
    std::ofstream{*options.mark_read};
    marked = true;
  }
  return true;
}

void run_uci(const Options& options, Output& out) {
  Board board(options.castle_first);
  Searcher searcher(options, out);
  int searches = 0;
  std::size_t game_searches = 0;  // since the last "ucinewgame"
  int strength = 0;
  const std::string strength_prefix =
      options.strength_option ? "setoption name " + *options.strength_option + " value " : "";
  std::string line;
  while (read_command(options, line)) {
    if (line.ends_with('\r')) line.pop_back();
    std::string_view text = line;
    if (options.echo_input) out.line("info string read " + line);
    if (options.exit_on && text.starts_with(*options.exit_on)) crash(options);
    if (!strength_prefix.empty() && text.starts_with(strength_prefix)) {
      auto value = text.substr(strength_prefix.size());
      std::from_chars(value.data(), value.data() + value.size(), strength);
    } else if (text == "uci") {
      send_identity(options, out);
    } else if (text == "isready") {
      if (options.readyok) out.line("readyok");
    } else if (text == "ucinewgame") {
      board.reset();
      game_searches = 0;
    } else if (text.starts_with("setoption name UCI_Chess960 value ")) {
      board.set_chess960(text.ends_with(" true"));
    } else if (text.starts_with("position ")) {
      board.set_position(text.substr(9));
    } else if (text.starts_with("go")) {
      if (++searches == options.crash_at) crash(options);
      bool infinite = text.find(" infinite") != std::string_view::npos;
      bool waits =
          text.find(" ponder") != std::string_view::npos || (infinite && !options.eager_infinite);
      const int score = board.own_move_number() > strength && options.strength_option ? -1000 : 13;
      const std::vector<std::string>* scripted =
          options.scores.empty()
              ? nullptr
              : &options.scores[std::min(game_searches, options.scores.size() - 1)];
      if (!waits) ++game_searches;
      searcher.go(
          {searches, board.reply_line(options.reply), board.best_move(), waits, score, scripted});
    } else if (text == "ponderhit") {
      searcher.ponderhit();
    } else if (text == "stop") {
      searcher.stop();
    } else if (text.starts_with("genfens ")) {
      answer_genfens(options, text, out);
    } else if (text == "quit" && !options.ignore_quit) {
      std::_Exit(0);
    }
    flood_if_due(options, text, out);
  }
  finish_input(options);
}

void send_features(const Options& options, Output& out) {
  if (!options.features) return;
  out.line("feature myname=\"" + options.name + "\" ping=" + (options.ping ? "1" : "0") +
           " setboard=" + (options.setboard ? "1" : "0") +
           " usermove=" + (options.usermove ? "1" : "0") +
           (options.variants ? " variants=\"" + *options.variants + "\"" : ""));
  if (options.declare_options) {
    out.line("feature option=\"Hash -spin 16 1 1024\"");
    out.line("feature option=\"Style -combo *Normal /// Solid\"");
  }
  if (options.done == DoneMode::One) out.line("feature done=1");
  if (options.done == DoneMode::Zero) out.line("feature done=0");
}

// The reply to the Nth "go": the move in the form the engine writes it.
std::string cecp_move_line(const Options& options, int search, const std::string& move) {
  if (!options.old_move_form) return "move " + move;
  return std::to_string(search) + ". ... " + move + "\nMy move is : " + move;
}

// The CECP dialogue until "quit" or the end of the input. Commands it does not act on (time,
// otim, level, st, sd, post, easy, force, result, accepted, option) are read and ignored.
void run_cecp(const Options& options, Output& out) {
  Board board(options.castle_first);
  Searcher searcher(options, out);
  int searches = 0;
  bool features_sent = false;
  auto declare = [&] {
    if (!std::exchange(features_sent, true)) send_features(options, out);
  };
  auto act = [&](std::string_view text) {
    if (options.echo_input) out.line("info string read " + std::string(text));
    if (options.exit_on && text.starts_with(*options.exit_on)) crash(options);
    if (options.features_on && text.starts_with(*options.features_on)) declare();
    if (options.refuse && text.starts_with(*options.refuse)) {
      out.line(options.refusal + ": " + std::string(text));
    } else if (text == "protover 2") {
      if (!options.pong_first && !options.features_on) declare();
    } else if (text.starts_with("ping ")) {
      if (options.pong) out.line("pong " + std::string(text.substr(5)));
      if (options.pong_first) declare();
    } else if (text == "new") {
      board.set_chess960(false);
      board.reset();
    } else if (text == "variant fischerandom") {
      board.set_chess960(true);
    } else if (text.starts_with("setboard ")) {
      if (!board.set_fen(text.substr(9))) out.line("tellusererror Illegal position");
    } else if (text == "go") {
      if (++searches == options.crash_at) crash(options);
      if (options.offer_draw) out.line("offer draw");
      auto move = board.reply_move(options.reply, options.san);
      if (static_cast<std::size_t>(searches) <= options.moves.size()) {
        move = options.moves[searches - 1];
      }
      auto reply = options.resign ? std::string("resign") : cecp_move_line(options, searches, move);
      if (options.claim && searches == options.claim_at && !options.claim_on_move) {
        reply = options.claim_first ? *options.claim + "\n" + reply : reply + "\n" + *options.claim;
      }
      searcher.go({searches, reply, board.best_move(), false});
      if (!options.resign) board.play(move);
    } else if (text == "?") {
      searcher.stop();
    } else if (text.starts_with("genfens ")) {
      answer_genfens(options, text, out);
    } else if (text == "quit" && !options.ignore_quit) {
      std::_Exit(0);
    } else if (options.usermove ? text.starts_with("usermove ") : is_move_text(text)) {
      auto move = options.usermove ? text.substr(9) : text;
      if (!board.play(move)) out.line("Illegal move: " + std::string(move));
      if (options.claim && options.claim_on_move && searches + 1 == options.claim_at) {
        out.line(*options.claim);
      }
    }
    flood_if_due(options, text, out);
  };
  // Lines from "protover 2" on, held while the engine is not awake yet (--wake-after).
  std::vector<std::string> held;
  bool awake = options.wake_after == 0;
  std::string line;
  while (read_command(options, line)) {
    if (line.ends_with('\r')) line.pop_back();
    if (!awake && (!held.empty() || line == "protover 2")) {
      held.push_back(line);
      if (held.size() <= static_cast<std::size_t>(options.wake_after)) continue;
      awake = true;
      for (const auto& waiting : held) act(waiting);
      continue;
    }
    act(line);
  }
  finish_input(options);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  auto options = parse_options(argc, argv);
  Output out(options.crlf);
  if (options.spawn_child) spawn_child(out);
  if (options.hello) out.line(*options.hello);
  if (options.start_delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.start_delay_ms));
  }
  while (options.wait_for && !std::filesystem::exists(*options.wait_for)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (options.cecp) {
    run_cecp(options, out);
  } else {
    run_uci(options, out);
  }
}
