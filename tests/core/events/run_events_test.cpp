// The lines of the run-level events (with the host and resource plan records inside), and how
// their fields are read back.
#include "events/run_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_cases.hpp"

namespace vantorelle {
namespace {

using testing::event_line;

// A host with every member set; its fingerprint is the same one kPlan records as
// hardware_fingerprint.
const HardwareProfile kHost{
    "linux", "x86_64", 8, 16384, "AMD Ryzen 7 5800X", "hw-v1-9445756ad510b632"};

// A plan with every member set for alpha. Beta has no memory limit, which the line writes as
// memory_mb null rather than leaving it out. The affinity CPU 40 lies beyond the host's 8 logical
// CPUs and is still written as given.
const ResourcePlan kPlan{
    4,
    8192,
    2,
    AffinityMode::Spread,
    {2, 3, 40},
    "hw-v1-9445756ad510b632",
    {{"alpha", 2, 4096, ProcessPriority::BelowNormal}, {"beta", 1, {}, ProcessPriority::Normal}}};

// Absent optional members are left out of the start, hardware, engine and operator records, but a
// plan's capacities are written as null, and an empty affinity_cpus is left out. Non-ASCII names
// stay unescaped, the terms text has its newlines and quotes escaped, and the seed
// 18446744073709551615 keeps all its digits. An engine whose digest was given up writes only its
// name and sha256_given_up true. The disqualify reason uses a json raw-string delimiter because
// the text contains a closing parenthesis.
std::vector<testing::GoldenLine> run_golden_lines() {
  return {
      {"round robin start",
       {0, 0, 1765540992123,
        TournamentStarted{
            "Vantorelle tournament", {"alpha", "beta", "Ströme"}, 42, "round-robin", 6}},
       R"({"seq":0,"t_ms":0,"wall_ms":1765540992123,"type":"tournament_started",)"
       R"("name":"Vantorelle tournament","participants":["alpha","beta","Ströme"],"seed":42,)"
       R"("format":"round-robin","planned_games":6})"},
      {"start with where its records begin and what its games measure",
       {3, 0, 0,
        TournamentStarted{"Duel", {"a", "b"}, 5, "match", 2, 1024, 0, "games = 2\ntc = \"1+0\"\n"}},
       R"({"seq":3,"t_ms":0,"wall_ms":0,"type":"tournament_started","name":"Duel",)"
       R"("participants":["a","b"],"seed":5,"format":"match","planned_games":2,"pgn_start":1024,)"
       R"("epd_start":0,"terms":"games = 2\ntc = \"1+0\"\n"})"},
      {"knockout start without a planned count",
       {0, 0, 0, TournamentStarted{"Cup", {}, 18446744073709551615ULL, "knockout", {}}},
       R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"tournament_started","name":"Cup",)"
       R"("participants":[],"seed":18446744073709551615,"format":"knockout"})"},
      {"environment with every value",
       {1, 2, 1765540992125, RunEnvironmentCaptured{kHost, kPlan}},
       R"({"seq":1,"t_ms":2,"wall_ms":1765540992125,"type":"run_environment_captured",)"
       R"("hardware":{"os":"linux","arch":"x86_64","logical_cpus":8,"physical_memory_mb":16384,)"
       R"("cpu_model":"AMD Ryzen 7 5800X","fingerprint":"hw-v1-9445756ad510b632"},)"
       R"("resources":{"thread_capacity":4,"memory_capacity_mb":8192,"concurrency":2,)"
       R"("affinity":"spread","affinity_cpus":[2,3,40],)"
       R"("hardware_fingerprint":"hw-v1-9445756ad510b632","participants":[)"
       R"({"name":"alpha","threads":2,"memory_mb":4096,"priority":"below-normal"},)"
       R"({"name":"beta","threads":1,"memory_mb":null,"priority":"normal"}]}})"},
      {"environment with nothing optional",
       {1, 2, 3,
        RunEnvironmentCaptured{HardwareProfile{"linux", "aarch64", 1, {}, {}, "hw-v1-0"},
                               ResourcePlan{{}, {}, 1, AffinityMode::Off, {}, "hw-v1-0", {}}}},
       R"({"seq":1,"t_ms":2,"wall_ms":3,"type":"run_environment_captured","hardware":)"
       R"({"os":"linux","arch":"aarch64","logical_cpus":1,"fingerprint":"hw-v1-0"},)"
       R"("resources":{"thread_capacity":null,"memory_capacity_mb":null,"concurrency":1,)"
       R"("affinity":"off","hardware_fingerprint":"hw-v1-0","participants":[]}})"},
      {"environment with engines, one digest given up",
       {1, 2, 3,
        RunEnvironmentCaptured{
            HardwareProfile{"linux", "aarch64", 1, {}, {}, "hw-v1-0"},
            ResourcePlan{{}, {}, 1, AffinityMode::Off, {}, "hw-v1-0", {}},
            std::vector<EngineIdentity>{{"alpha", std::string(64, 'a'), "Alpha 1"},
                                        {"beta", std::nullopt, std::nullopt, true}}}},
       R"({"seq":1,"t_ms":2,"wall_ms":3,"type":"run_environment_captured","hardware":)"
       R"({"os":"linux","arch":"aarch64","logical_cpus":1,"fingerprint":"hw-v1-0"},)"
       R"("resources":{"thread_capacity":null,"memory_capacity_mb":null,"concurrency":1,)"
       R"("affinity":"off","hardware_fingerprint":"hw-v1-0","participants":[]},"engines":[)"
       R"({"name":"alpha","sha256":")" +
           std::string(64, 'a') +
           R"(","id_name":"Alpha 1"},{"name":"beta","sha256_given_up":true}]})"},
      {"bye",
       {7, 90, 1765540992200, ByeAwarded{3, "gamma", 0.5}},
       R"({"seq":7,"t_ms":90,"wall_ms":1765540992200,"type":"bye_awarded","round":3,)"
       R"("participant":"gamma","points":0.5})"},
      {"a whole-point bye is written with its fraction",
       {8, 91, 1765540992201, ByeAwarded{4, "gamma", 1.0}},
       R"({"seq":8,"t_ms":91,"wall_ms":1765540992201,"type":"bye_awarded","round":4,)"
       R"("participant":"gamma","points":1.0})"},
      {"void-replay names no engine",
       {9, 100, 1765540992300, OperatorAction{"void-replay", 12, {}, "voided"}},
       R"({"seq":9,"t_ms":100,"wall_ms":1765540992300,"type":"operator_action",)"
       R"("action":"void-replay","game":12,"reason":"voided"})"},
      {"disqualify",
       {10, 101, 1765540992301,
        OperatorAction{"disqualify", 13, "beta", "withdrawn after 2 engine faults (limit 2)"}},
       R"({"seq":10,"t_ms":101,"wall_ms":1765540992301,"type":"operator_action",)"
       R"("action":"disqualify","game":13,"engine":"beta",)"
       R"json("reason":"withdrawn after 2 engine faults (limit 2)"})json"},
  };
}

TEST(RunEvents, LinesAreWrittenInTheirFixedFormAndReadBack) {
  testing::expect_golden_lines(run_golden_lines());
}

// Builds a run_environment_captured line from two JSON texts pasted in as the hardware and
// resources members, so a case can vary either record on its own.
std::string environment(const std::string& hardware, const std::string& resources) {
  return event_line("run_environment_captured",
                    R"("hardware":)" + hardware + R"(,"resources":)" + resources);
}

// A host and a plan with only their required members; the accepted and refused cases pair one of
// these with the record under test.
constexpr const char* kHostJson =
    R"({"os":"linux","arch":"x86_64","logical_cpus":8,"fingerprint":"f"})";
constexpr const char* kPlanJson =
    R"({"concurrency":1,"affinity":"off","hardware_fingerprint":"f","participants":[]})";

// The reader accepts members in any order, ignores unknown members such as note and x, and takes
// null for optional members and an integer for a double. It also takes records as positional
// arrays, and enum values as a one-key map whose content is null or an empty map.
TEST(RunEvents, AcceptedVariationsReadAsTheSameEvent) {
  const HardwareProfile host{"linux", "x86_64", 8, {}, {}, "f"};
  const ResourcePlan plan{{}, {}, 1, AffinityMode::Off, {}, "f", {}};
  // alpha has no memory limit and High priority. plan_with_alpha and compact each change one
  // member of the bare plan, so each accepted line is compared with a near twin.
  const ParticipantResources alpha{"alpha", 2, {}, ProcessPriority::High};
  ResourcePlan plan_with_alpha = plan;
  plan_with_alpha.participants = {alpha};
  ResourcePlan compact = plan;
  compact.affinity = AffinityMode::Compact;
  // The positional host lists os, arch, logical_cpus, physical_memory_mb, cpu_model and
  // fingerprint. The positional plan lists thread_capacity, memory_capacity_mb, concurrency,
  // affinity, affinity_cpus, hardware_fingerprint and participants, with each participant as name,
  // threads, memory_mb and priority. The last case leaves memory_mb out, which reads as no limit.
  const std::vector<testing::AcceptedLine> cases = {
      {event_line(
           "tournament_started",
           R"("planned_games":null,"format":"swiss","note":[1],"seed":7,"participants":["a"],)"
           R"("name":"n")"),
       TournamentStarted{"n", {"a"}, 7, "swiss", {}}},
      {event_line("operator_action", R"("action":"stop","engine":null,"reason":"r")"),
       OperatorAction{"stop", {}, {}, "r"}},
      {event_line("bye_awarded", R"("round":1,"participant":"a","points":1)"),
       ByeAwarded{1, "a", 1.0}},
      {environment(
           R"({"note":1,"fingerprint":"f","cpu_model":null,"physical_memory_mb":null,)"
           R"("logical_cpus":8,"arch":"x86_64","os":"linux"})",
           R"({"affinity_cpus":[],"participants":[],"hardware_fingerprint":"f","affinity":"off",)"
           R"("concurrency":1,"memory_capacity_mb":null,"thread_capacity":null,"x":{}})"),
       RunEnvironmentCaptured{host, plan}},
      {environment(R"(["linux","x86_64",8,null,null,"f"])",
                   R"([null,null,1,"off",[],"f",[["alpha",2,null,"high"]]])"),
       RunEnvironmentCaptured{host, plan_with_alpha}},
      {environment(kHostJson,
                   R"({"concurrency":1,"affinity":{"compact":null},"hardware_fingerprint":"f",)"
                   R"("participants":[]})"),
       RunEnvironmentCaptured{host, compact}},
      {environment(kHostJson,
                   R"({"concurrency":1,"affinity":{"off":{}},"hardware_fingerprint":"f",)"
                   R"("participants":[{"name":"alpha","threads":2,"priority":{"high":null}}]})"),
       RunEnvironmentCaptured{host, plan_with_alpha}},
  };
  testing::expect_accepted(cases);
}

// Seeds must be non-negative integers, and a round must fit in u32, so 4294967296 is refused. Enum
// names are case-sensitive, an enum map with two keys is refused, and a participant needs threads
// but not memory_mb.
TEST(RunEvents, RefusedFieldsGiveTheReaderMessage) {
  // The accepted affinity and priority spellings in the order the refusal messages list them;
  // Compact and realtime are refused against these lists.
  constexpr const char* kAffinities = "one of `off`, `compact`, `spread`";
  constexpr const char* kPriorities =
      "one of `idle`, `below-normal`, `normal`, `above-normal`, `high`";
  // plan_with wraps the given members in a plan that already has concurrency and
  // hardware_fingerprint, under the minimal host, so a case varies only affinity, affinity_cpus or
  // participants.
  auto plan_with = [](const std::string& members) {
    return environment(kHostJson,
                       R"({"concurrency":1,"hardware_fingerprint":"f",)" + members + "}");
  };
  // participant goes one level further, putting one record inside participants with affinity off.
  auto participant = [&](const std::string& record) {
    return plan_with(R"("affinity":"off","participants":[)" + record + "]");
  };
  // A positional record must have all its elements, so a host with 5 values, a plan with 6 and a
  // participant with 3 are refused by count. affinity_cpus may be left out but not be null, and a
  // missing participants member is refused though an empty array is accepted.
  const std::vector<testing::RefusedLine> cases = {
      {event_line("tournament_started",
                  R"("name":"n","participants":[],"seed":-1,"format":"match")"),
       "invalid value: integer `-1`, expected u64"},
      {event_line("tournament_started",
                  R"("name":"n","participants":[],"seed":1.5,"format":"match")"),
       "invalid type: floating point `1.5`, expected u64"},
      {event_line("tournament_started", R"("participants":["a",1],"seed":1,"format":"match")"),
       "invalid type: integer `1`, expected a string"},
      {event_line("tournament_started", R"("format":"match","participants":[],"seed":1)"),
       "missing field `name`"},
      {event_line("tournament_started", R"("name":"n","participants":[],"seed":1)"),
       "missing field `format`"},
      {event_line("bye_awarded", R"("round":4294967296,"participant":"a","points":1.0)"),
       "invalid value: integer `4294967296`, expected u32"},
      {event_line("bye_awarded", R"("round":1,"participant":"a","points":null)"),
       "invalid type: unit value, expected f64"},
      {event_line("operator_action", R"("action":"stop","game":1)"), "missing field `reason`"},
      {event_line("operator_action", R"("action":"stop","game":1,"game":2,"reason":"r")"),
       "duplicate field `game`"},
      {event_line("run_environment_captured", R"("hardware":"host","resources":{})"),
       "invalid type: string \"host\", expected struct HardwareProfile"},
      {event_line("run_environment_captured", std::string(R"("hardware":)") + kHostJson),
       "missing field `resources`"},
      {environment(R"({"os":"linux","arch":"x86_64","fingerprint":"f"})", kPlanJson),
       "missing field `logical_cpus`"},
      {environment(R"(["linux","x86_64",8,null,"f"])", kPlanJson),
       "invalid length 5, expected struct HardwareProfile with 6 elements"},
      {environment(kHostJson, "7"), "invalid type: integer `7`, expected struct ResourcePlan"},
      {environment(kHostJson, R"([null,null,1,"off",[],"f"])"),
       "invalid length 6, expected struct ResourcePlan with 7 elements"},
      {plan_with(R"("affinity":"off","affinity_cpus":null,"participants":[])"),
       "invalid type: unit value, expected a sequence"},
      {plan_with(R"("affinity":"Compact","participants":[])"),
       std::string("unknown variant `Compact`, expected ") + kAffinities},
      {plan_with(R"("affinity":1,"participants":[])"),
       "invalid type: integer `1`, expected string or map"},
      {plan_with(R"("affinity":{"off":null,"spread":null},"participants":[])"),
       "invalid value: map, expected map with a single key"},
      {plan_with(R"("affinity":"off")"), "missing field `participants`"},
      {participant(R"({"name":"a","threads":1,"priority":"realtime"})"),
       std::string("unknown variant `realtime`, expected ") + kPriorities},
      {participant(R"({"name":"a","priority":"high"})"), "missing field `threads`"},
      {participant(R"(["a",1,null])"),
       "invalid length 3, expected struct ParticipantResources with 4 elements"},
      {participant(R"("a")"), "invalid type: string \"a\", expected struct ParticipantResources"},
  };
  testing::expect_refused(cases);
}

}  // namespace
}  // namespace vantorelle
