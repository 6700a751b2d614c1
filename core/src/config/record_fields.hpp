// The members of every record of the configuration model, in declaration order, paired with the
// keys that the record's reading descriptor lists in the same order. Writers and the `each`
// overlay walk records through these lists, so each key is spelled once, in its descriptor.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/tournament_config.hpp"

namespace vantorelle {

template <typename Record>
struct RecordMembers;

template <typename Record>
concept ModelRecord = requires {
  RecordMembers<Record>::kList;
};

template <>
struct RecordMembers<TournamentConfig> {
  using C = TournamentConfig;
  static constexpr auto kList = std::make_tuple(
      &C::schema_version, &C::mode, &C::event, &C::site, &C::format, &C::pairing_system,
      &C::dutch_backend, &C::pairing_engine, &C::initial_color, &C::rounds, &C::games, &C::repeat,
      &C::noswap, &C::reverse, &C::color_rule, &C::round_games, &C::pairing_rule, &C::encounter_order, &C::seeds, &C::swiss_bye,
      &C::tie_breaks, &C::concurrency, &C::resources, &C::seed, &C::armageddon, &C::variant,
      &C::startpos, &C::variant_policy, &C::opening_cycle, &C::wait, &C::recover, &C::maxmoves,
      &C::maxmoves_count, &C::draw_rule, &C::resign_rule, &C::score_line, &C::clock_start, &C::tb_probe_start, &C::pgn_crashes, &C::kibitzer, &C::max_crashes, &C::engine, &C::player, &C::each,
      &C::openings, &C::draw, &C::resign, &C::tb, &C::sprt, &C::pairings_file, &C::output);
};

template <>
struct RecordMembers<EngineConfig> {
  using E = EngineConfig;
  static constexpr auto kList =
      std::make_tuple(&E::name, &E::cmd, &E::dir, &E::args, &E::env, &E::proto, &E::tc, &E::st,
                      &E::delay, &E::bronstein, &E::hourglass, &E::depth, &E::nodes, &E::ponder,
                      &E::option, &E::init, &E::restart, &E::timemargin, &E::overhead, &E::book,
                      &E::book_depth, &E::whitepov, &E::trust, &E::start_timeout, &E::stall_timeout,
                      &E::resource_threads, &E::resource_memory_mb, &E::priority);
};

template <>
struct RecordMembers<HumanPlayerConfig> {
  using P = HumanPlayerConfig;
  static constexpr auto kList = std::make_tuple(&P::id, &P::name, &P::rating, &P::title,
                                                &P::federation, &P::fide_id, &P::birth_date);
};

template <>
struct RecordMembers<ResourcePolicy> {
  using R = ResourcePolicy;
  static constexpr auto kList =
      std::make_tuple(&R::max_threads, &R::max_memory_mb, &R::affinity, &R::priority);
};

template <>
struct RecordMembers<OpeningsConfig> {
  using O = OpeningsConfig;
  static constexpr auto kList = std::make_tuple(&O::file, &O::format, &O::order, &O::plies,
                                                &O::start, &O::policy, &O::exhaustion, &O::genfens);
};

template <>
struct RecordMembers<DrawAdjudication> {
  using D = DrawAdjudication;
  static constexpr auto kList = std::make_tuple(&D::movenumber, &D::movecount, &D::score);
};

template <>
struct RecordMembers<ResignAdjudication> {
  using R = ResignAdjudication;
  static constexpr auto kList = std::make_tuple(&R::movecount, &R::score, &R::twosided);
};

template <>
struct RecordMembers<TbConfig> {
  static constexpr auto kList = std::make_tuple(&TbConfig::path, &TbConfig::pieces);
};

template <>
struct RecordMembers<SprtConfig> {
  using S = SprtConfig;
  static constexpr auto kList =
      std::make_tuple(&S::elo0, &S::elo1, &S::alpha, &S::beta, &S::max_games, &S::model);
};

template <>
struct RecordMembers<OutputConfig> {
  using O = OutputConfig;
  static constexpr auto kList =
      std::make_tuple(&O::dir, &O::pgn, &O::epd, &O::jsonl, &O::live_pgn, &O::rating_interval,
                      &O::outcome_interval, &O::quiet, &O::debug, &O::pgn_pv, &O::keep_logs);
};

template <>
struct RecordMembers<TieBreakPolicy> {
  static constexpr auto kList = std::make_tuple(&TieBreakPolicy::mode, &TieBreakPolicy::criteria);
};

// The kinds of member the walkers tell apart.
template <typename T>
concept OptionalMember = detail::kIsOptional<T>;
template <typename T>
concept MapMember = requires {
  typename T::mapped_type;
};
template <typename T>
inline constexpr bool kIsVector = false;
template <typename T>
inline constexpr bool kIsVector<std::vector<T>> = true;
template <typename T>
concept ListMember = kIsVector<T>;
template <typename T>
concept RecordList = ListMember<T> && ModelRecord<typename T::value_type>;
template <typename T>
concept SpelledEnum = requires {
  EnumSpellings<T>::kNames;
};

template <ModelRecord Record>
constexpr size_t record_member_count() {
  return std::tuple_size_v<decltype(RecordMembers<Record>::kList)>;
}

// Calls visit(key, member pointer) for every member in declaration order.
template <ModelRecord Record, typename Visit>
void for_each_member(Visit&& visit) {
  const auto& fields = descriptor_of<Record>().fields;
  std::apply(
      [&](auto... member) {
        size_t i = 0;
        (visit(fields[i++].key, member), ...);
      },
      RecordMembers<Record>::kList);
}

// Calls visit(key, value) for every member of `record` in declaration order.
template <ModelRecord Record, typename Visit>
void for_each_field(const Record& record, Visit&& visit) {
  for_each_member<Record>([&](std::string_view key, auto member) { visit(key, record.*member); });
}

}  // namespace vantorelle
