// Output directories: the lock against other processes, the state of the live log, archiving
// and pruning.
#include "log/output_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "../platform/child_io.hpp"
#include "../platform/temp_dir.hpp"
#include "events/events.hpp"
#include "log/archives.hpp"
#include "log/output_lock.hpp"
#include "platform/process.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;

// Binary mode keeps "\r\n" and other bytes exactly as given.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The PID is taken as text so that the "unknown" case can use the same message.
std::string held_message(std::string_view pid, const fs::path& dir) {
  return fmt::format(
      "io error: another Vantorelle process (PID {}) is using '{}'; wait for it to finish or "
      "choose another output directory",
      pid, dir.string());
}

// A child that holds the directory's lock until its standard input ends.
struct LockHolder {
  // The spawned holder, which is either the lock tool or flock(1) running a shell command.
  ChildProcess child;
  // Write end of the child's standard input; closing it gives the child end of input and lets it
  // exit.
  platform::UniqueFd input;

  // Blocks until the child prints "locked", so the lock is held before the test goes on. The
  // stdout descriptor is closed again when start returns.
  static LockHolder start(std::vector<std::string> command) {
    platform::SpawnOptions options;
    options.program = command.front();
    options.args.assign(command.begin() + 1, command.end());
    options.stderr_mode = platform::Stdio::Inherit;
    auto child = ChildProcess::spawn(options);
    EXPECT_TRUE(child.has_value());
    LockHolder holder{std::move(*child), {}};
    holder.input = holder.child.take_stdin();
    platform::UniqueFd output = holder.child.take_stdout();
    EXPECT_EQ(testing::read_line(output.get()), "locked");
    return holder;
  }
  // Closes stdin first; a child reading to end of input only exits after that, and the wait allows
  // up to 60 seconds.
  void release() {
    input.reset();
    auto status = child.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value() && status->has_value());
  }
};

// Both missing levels, a and b, are created, and the lock file holds this process's PID followed
// by a newline.
TEST(OutputLock, CreatesTheDirectoryAndHoldsTheProcessId) {
  testing::TempDir tmp;
  fs::path dir = tmp.path() / "a" / "b";
  auto lock = lock_output_dir(dir);
  ASSERT_TRUE(lock.has_value()) << lock.error().display();
  EXPECT_EQ(lock->path(), dir / "vantorelle.lock");
  EXPECT_EQ(platform::read_file(dir / "vantorelle.lock"), fmt::format("{}\n", getpid()));
}

// The refusal names the helper's PID. Once the helper has exited, the same call succeeds and the
// file is rewritten with this process's PID.
TEST(OutputLock, AnotherProcessHoldingItIsNamedAndTheLockIsTakenOnceItIsGone) {
  testing::TempDir tmp;
  fs::path dir = tmp.path() / "out";
  LockHolder holder = LockHolder::start({VANTORELLE_TOOL_HOLD_OUTPUT_LOCK, dir.string()});
  auto refused = lock_output_dir(dir);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), held_message(std::to_string(holder.child.pid()), dir));

  holder.release();
  auto lock = lock_output_dir(dir);
  ASSERT_TRUE(lock.has_value()) << lock.error().display();
  EXPECT_EQ(platform::read_file(dir / "vantorelle.lock"), fmt::format("{}\n", getpid()));
}

// A second lock is refused even within one process, naming that process. Wrapping the first lock
// in an optional lets reset() drop it mid-test, after which locking succeeds again.
TEST(OutputLock, ASecondLockInTheSameProcessIsRefusedToo) {
  testing::TempDir tmp;
  auto first = std::make_optional(lock_output_dir(tmp.path()));
  ASSERT_TRUE(first->has_value());
  auto second = lock_output_dir(tmp.path());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().display(), held_message(std::to_string(getpid()), tmp.path()));
  first.reset();
  EXPECT_TRUE(lock_output_dir(tmp.path()).has_value());
}

// flock(1) takes the same kind of lock; the file's text is whatever was left in it.
TEST(OutputLock, AHolderThatWroteNoProcessIdIsUnknown) {
  // flock -xn takes an exclusive lock without waiting. "12ab" is no valid PID, so the holder is
  // reported as unknown.
  if (!fs::exists("/usr/bin/flock")) GTEST_SKIP() << "flock(1) is not installed";
  testing::TempDir tmp;
  write_file(tmp.path() / "vantorelle.lock", "12ab\n");
  LockHolder holder =
      LockHolder::start({"/usr/bin/flock", "-xn", (tmp.path() / "vantorelle.lock").string(), "-c",
                         "echo locked; exec cat >/dev/null"});
  auto refused = lock_output_dir(tmp.path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), held_message("unknown", tmp.path()));
  holder.release();
}

// A run killed while it started an engine leaves, for a moment, a child that still holds the
// lock: while the process the file names is gone, the lock is waited for (a holder that stays is
// still refused, naming that process).
TEST(OutputLock, AHolderLeftByAnEndedRunIsWaitedForBriefly) {
  // /bin/true is run to completion so that gone_pid names a process that has already ended.
  if (!fs::exists("/usr/bin/flock")) GTEST_SKIP() << "flock(1) is not installed";
  platform::SpawnOptions ended;
  ended.program = "/bin/true";
  auto gone = ChildProcess::spawn(ended);
  ASSERT_TRUE(gone.has_value());
  const pid_t gone_pid = gone->pid();
  ASSERT_TRUE(gone->wait_for(std::chrono::seconds(60)).has_value());
  // The holder that lets go exits by itself after 0.1 seconds, and lock_output_dir succeeds by
  // waiting. The holder that stays keeps the lock until stdin closes, so the call is refused,
  // naming gone_pid from the file.
  for (const bool lets_go : {true, false}) {
    SCOPED_TRACE(lets_go ? "the holder lets go" : "the holder stays");
    testing::TempDir tmp;
    const fs::path lock_file = tmp.path() / "vantorelle.lock";
    write_file(lock_file, fmt::format("{}\n", gone_pid));
    LockHolder holder = LockHolder::start(
        {"/usr/bin/flock", "-xn", lock_file.string(), "-c",
         lets_go ? "echo locked; sleep 0.1" : "echo locked; exec cat >/dev/null"});
    auto lock = lock_output_dir(tmp.path());
    if (lets_go) {
      EXPECT_TRUE(lock.has_value()) << lock.error().display();
    } else {
      ASSERT_FALSE(lock.has_value());
      EXPECT_EQ(lock.error().display(), held_message(std::to_string(gone_pid), tmp.path()));
    }
    holder.release();
  }
}

TEST(OutputLock, ProcessIdOfALockFileText) {
  struct Case {
    const char* text;
    std::optional<uint32_t> pid;
  };
  // Surrounding whitespace is trimmed and one leading '+' is accepted. The range ends at
  // 4294967295, so 4294967296 is refused. A minus sign, a doubled '+', letters, an inner space,
  // and empty or blank text give nullopt.
  const Case cases[] = {
      {"4242\n", 4242},   {"  4242 \r\n", 4242}, {"+17", 17}, {"4294967295", 4294967295U},
      {"4294967296", {}}, {"12ab", {}},          {"-5", {}},  {"", {}},
      {" \n", {}},        {"++3", {}},           {"1 2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_lock_pid(c.text), c.pid) << c.text;
}

// Serializes an event as a logged record with the given sequence and zeroed remaining fields.
std::string logged(Event event, uint64_t seq = 0) {
  return serialize_logged_event({seq, 0, 0, std::move(event)}).value();
}

// A TournamentFinished at sequence 9 whose second field is padding made of 'x' characters; the
// "paused by its operator" case shows that "operator" in that field does not count as finished.
std::string finished_line(size_t padding = 0) {
  return logged(TournamentFinished{{}, std::string(padding, 'x'), {}}, 9);
}

TEST(LogState, DecidedByTheKindOfTheLastCompleteRecord) {
  const std::string game = logged(GameStarted{1, 1, 1, "a", "b", {}, {}, VariantKind::Standard});
  const std::string named =
      logged(GameStarted{2, 1, 1, "tournament_finished", "b", {}, {}, VariantKind::Standard});
  struct Case {
    const char* name;
    std::optional<std::string> log;
    LogState state;
  };
  // The state comes from the kind of the last complete record: a missing or empty file is Absent,
  // and blank lines alone are Unfinished. Trailing blanks and a torn line do not hide a finished
  // record, but a participant's name in a game record does not count. A 20000-character finished
  // record is still recognized, while a finished record followed by 9000 blank lines and then a
  // game is Unfinished.
  const std::vector<Case> cases = {
      {"no log", std::nullopt, LogState::Absent},
      {"empty log", "", LogState::Absent},
      {"blank lines only", "\n \n", LogState::Unfinished},
      {"games only", game + "\n", LogState::Unfinished},
      {"finished", game + "\n" + finished_line() + "\n", LogState::Finished},
      {"finished without a final line end", game + "\n" + finished_line(), LogState::Finished},
      {"finished, then blank lines", finished_line() + "\r\n\r\n\n", LogState::Finished},
      {"finished, then a torn line", finished_line() + "\n{\"seq\":10,\"t_", LogState::Finished},
      {"a participant named tournament_finished", game + "\n" + named + "\n", LogState::Unfinished},
      {"a game after the end", finished_line() + "\n" + game + "\n", LogState::Unfinished},
      {"paused by its operator", game + "\n" + logged(TournamentFinished{{}, "operator", {}}, 9),
       LogState::Unfinished},
      {"finished line longer than the tail", game + "\n" + finished_line(20000) + "\n",
       LogState::Finished},
      {"end long before the tail", finished_line() + "\n" + std::string(9000, '\n') + game,
       LogState::Unfinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    if (c.log) write_file(tmp.path() / "events.jsonl", *c.log);
    auto state = event_log_state(tmp.path());
    ASSERT_TRUE(state.has_value()) << state.error().display();
    EXPECT_EQ(*state, c.state);
  }
}

// Archiving the same stamp three times yields the plain name, then -2, then -3 (never -1). Each
// archive keeps its content, and the live log is gone afterwards.
TEST(Archives, NamesWithinOneSecondGetCounters) {
  testing::TempDir tmp;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    write_file(tmp.path() / "events.jsonl", std::to_string(i));
    auto archived = archive_event_log(tmp.path(), "20260101-093000");
    ASSERT_TRUE(archived.has_value()) << archived.error().display();
    names.push_back(archived->filename().string());
    EXPECT_EQ(platform::read_file(*archived), std::to_string(i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"events-20260101-093000.jsonl",
                                             "events-20260101-093000-2.jsonl",
                                             "events-20260101-093000-3.jsonl"}));
  EXPECT_FALSE(fs::exists(tmp.path() / "events.jsonl"));
}

// Listing demands the exact archive shape: a counter of 2 or more without leading zeros, the exact
// digit counts in the stamp, and ".jsonl" with at most one ".gz". Order is by stamp and then by
// numeric counter, so -9 comes before -10. A missing directory lists nothing.
TEST(Archives, ListedOldestFirst) {
  testing::TempDir tmp;
  for (const char* name :
       {"events-20260102-000000.jsonl", "events-20260101-093000-10.jsonl",
        "events-20260101-093000-9.jsonl.gz", "events-20260101-093000.jsonl", "events.jsonl",
        "vantorelle.lock", "events-20260101-093000.txt", "config.toml",
        // Users' files that only look like archives.
        "events-report-2024.tar.gz", "events-manual.jsonl", "events-20260101-093000-1.jsonl",
        "events-20260101-093000-02.jsonl", "events-2026010-093000.jsonl",
        "events-20260101-093000.jsonl.gz.gz", "events-20260101-093000-x.jsonl"}) {
    write_file(tmp.path() / name, "x");
  }
  std::vector<std::string> names;
  for (const ArchivedLog& a : list_archived_logs(tmp.path())) {
    names.push_back(a.path.filename().string());
    EXPECT_EQ(a.size, 1U);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "events-20260101-093000.jsonl", "events-20260101-093000-9.jsonl.gz",
                       "events-20260101-093000-10.jsonl", "events-20260102-000000.jsonl"}));
  EXPECT_TRUE(list_archived_logs(tmp.path() / "missing").empty());
}

// Keys are fixed even for names the listing would reject, such as "manual". Compared with
// "events-a-b.jsonl", the extra "-last" segment leaves the same key.
TEST(Archives, SortKeyOfANameTable) {
  struct Case {
    const char* name;
    ArchiveSortKey key;
  };
  const Case cases[] = {
      {"events-20260101-093000.jsonl", {"20260101-093000", 0}},
      {"events-20260101-093000-2.jsonl", {"20260101-093000", 2}},
      {"events-20260101-093000-2.jsonl.gz", {"20260101-093000", 2}},
      {"events-20260101-093000.jsonl.gz.gz", {"20260101-093000", 0}},
      {"events-manual.jsonl", {"manual", 0}},
      {"events-a-b.jsonl", {"a-b", 0}},
      {"events-a-b-last.jsonl", {"a-b", 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(archive_sort_key(c.name), c.key) << c.name;
  // Counters compare as numbers (9 before 10), and the stamp decides before the counter does.
  EXPECT_TRUE(
      compare_archive_names("events-20260101-093000-9.jsonl", "events-20260101-093000-10.jsonl"));
  EXPECT_FALSE(
      compare_archive_names("events-20260101-093001.jsonl", "events-20260101-093000-10.jsonl"));
}

// Sizes are 10, 20, 30 and 40 bytes. Keeping 2 prunes the two oldest, leaving 30 + 40 = 70 archive
// bytes; there is no live log, so nothing is archived.
TEST(PrepareOutputDir, KeepLimitDeletesTheOldestArchives) {
  testing::TempDir tmp;
  const std::vector<std::string> archives = {
      "events-20260101-000000.jsonl", "events-20260101-000000-2.jsonl",
      "events-20260102-000000.jsonl.gz", "events-20260103-000000.jsonl"};
  for (size_t i = 0; i < archives.size(); ++i) {
    write_file(tmp.path() / archives[i], std::string(10 * (i + 1), 'x'));
  }
  auto prepared = prepare_output_dir(tmp.path(), 2, UnfinishedLog::Refuse);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  EXPECT_FALSE(prepared->archived.has_value());
  EXPECT_EQ(prepared->pruned,
            (std::vector<fs::path>{tmp.path() / archives[0], tmp.path() / archives[1]}));
  EXPECT_EQ(prepared->archive_bytes, 30U + 40U);
  EXPECT_FALSE(fs::exists(tmp.path() / archives[0]));
  EXPECT_TRUE(fs::exists(tmp.path() / archives[2]));
}

// Refuse mode leaves the unfinished log byte for byte as it was. Archive mode moves it aside and
// counts its size in archive_bytes.
TEST(PrepareOutputDir, AnUnfinishedLogIsKeptUnlessFresh) {
  testing::TempDir tmp;
  const std::string unfinished =
      logged(GameStarted{1, 1, 1, "a", "b", {}, {}, VariantKind::Standard}) + "\n";
  write_file(tmp.path() / "events.jsonl", unfinished);
  auto refused = prepare_output_dir(tmp.path(), 0, UnfinishedLog::Refuse);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(),
            fmt::format("config error: {} holds an unfinished tournament that can still be "
                        "resumed",
                        tmp.path().string()));
  EXPECT_EQ(platform::read_file(tmp.path() / "events.jsonl"), unfinished);

  auto fresh = prepare_output_dir(tmp.path(), std::nullopt, UnfinishedLog::Archive);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().display();
  ASSERT_TRUE(fresh->archived.has_value());
  EXPECT_EQ(platform::read_file(*fresh->archived), unfinished);
  EXPECT_FALSE(fs::exists(tmp.path() / "events.jsonl"));
  EXPECT_EQ(fresh->archive_bytes, unfinished.size());
}

// A run whose engines failed before any game began recorded nothing a resume would keep: it is
// archived and started again without --fresh. Anything more, or a log that cannot be read, is
// still refused.
TEST(PrepareOutputDir, AnUnfinishedLogWithoutPlayIsStartedAgain) {
  const std::string start = logged(TournamentStarted{}, 0) + "\n";
  const std::string failed = start + logged(EngineError{1, "a", "start", "gone"}, 1) + "\n";
  struct Case {
    const char* name;
    std::string log;
    bool refused;
  };
  // Only a start record, with or without engine errors, counts as unplayed: even in Refuse mode it
  // is archived and prepared->unplayed is set. Any game, bye, human player or operator pause, and
  // any unreadable line, gives a config error with the log untouched.
  const std::vector<Case> cases = {
      {"a start failure", failed, false},
      {"killed after its start", start, false},
      {"a game started",
       start + logged(GameStarted{1, 1, 1, "a", "b", {}, {}, VariantKind::Standard}, 1) + "\n",
       true},
      {"a game ended", start + logged(GameEnded{}, 1) + "\n", true},
      {"a bye", start + logged(ByeAwarded{1, "a", 1.0}, 1) + "\n", true},
      {"a human player", start + logged(HumanPlayerRegistered{}, 1) + "\n", true},
      {"paused before any game",
       start + logged(OperatorAction{"stop"}, 1) + "\n" +
           logged(TournamentFinished{{}, "operator", {}}, 2) + "\n",
       true},
      {"a damaged line",
       start + "garbage\n" + logged(EngineError{1, "a", "start", "gone"}, 1) + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    write_file(tmp.path() / "events.jsonl", c.log);
    auto prepared = prepare_output_dir(tmp.path(), std::nullopt, UnfinishedLog::Refuse);
    if (c.refused) {
      ASSERT_FALSE(prepared.has_value());
      EXPECT_EQ(prepared.error().kind(), CoreError::Kind::Config);
      EXPECT_EQ(platform::read_file(tmp.path() / "events.jsonl"), c.log);
      continue;
    }
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    EXPECT_TRUE(prepared->unplayed);
    ASSERT_TRUE(prepared->archived.has_value());
    EXPECT_EQ(platform::read_file(*prepared->archived), c.log);
    EXPECT_FALSE(fs::exists(tmp.path() / "events.jsonl"));
  }
}

// With keep 0, the new archive is pruned after the older one; it is last in the list, and 0
// archive bytes remain.
TEST(PrepareOutputDir, AFinishedLogIsArchivedAndKeepZeroDeletesEveryArchive) {
  testing::TempDir tmp;
  write_file(tmp.path() / "events-20200101-000000.jsonl", "old");
  write_file(tmp.path() / "events.jsonl", finished_line() + "\n");
  auto prepared = prepare_output_dir(tmp.path(), 0, UnfinishedLog::Refuse);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  ASSERT_TRUE(prepared->archived.has_value());
  EXPECT_EQ(prepared->pruned.size(), 2U);
  EXPECT_EQ(prepared->pruned.back(), *prepared->archived);
  EXPECT_EQ(prepared->archive_bytes, 0U);
  EXPECT_TRUE(list_archived_logs(tmp.path()).empty());
}

// A log that could still be resumed and is set aside by --fresh stays archived whatever the keep
// limit; only the older archives are pruned around it.
TEST(PrepareOutputDir, AnUnfinishedLogArchivedByFreshIsNeverPruned) {
  const struct {
    const char* name;
    std::size_t keep;
    std::size_t pruned;  // of the two older archives
  } cases[] = {{"keep none", 0, 2}, {"keep one", 1, 2}, {"keep two", 2, 1}, {"keep three", 3, 0}};
  const std::string unfinished =
      logged(GameStarted{1, 1, 1, "a", "b", {}, {}, VariantKind::Standard}) + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    write_file(tmp.path() / "events-20200101-000000.jsonl", "old");
    write_file(tmp.path() / "events-20200102-000000.jsonl", "older");
    write_file(tmp.path() / "events.jsonl", unfinished);
    auto prepared = prepare_output_dir(tmp.path(), c.keep, UnfinishedLog::Archive);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    ASSERT_TRUE(prepared->archived.has_value());
    EXPECT_EQ(platform::read_file(*prepared->archived), unfinished);
    EXPECT_EQ(prepared->pruned.size(), c.pruned);
    EXPECT_EQ(std::ranges::count(prepared->pruned, *prepared->archived), 0);
    EXPECT_EQ(list_archived_logs(tmp.path()).size(), 3 - c.pruned);
  }
}

}  // namespace
}  // namespace vantorelle
