#include "runner/job_clock.hpp"

#include "clock/time_control.hpp"

namespace vantorelle {
namespace {

double stage_time_factor(JobKind kind, Color side) {
  switch (kind) {
    case JobKind::SecondTieBreakMatch:
      return 0.25;
    case JobKind::Armageddon:
      return side == Color::White ? 0.6 : 0.25;
    case JobKind::FirstTieBreakMatch:
    case JobKind::Regular:
      break;
  }
  return 1.0;
}

}  // namespace

EngineProfile profile_for_job(const EngineProfile& profile, JobKind kind, Color side) {
  EngineProfile copy = profile;
  if (kind != JobKind::Regular) {
    copy.tc = scale_time_control(profile.tc, stage_time_factor(kind, side));
  }
  return copy;
}

}  // namespace vantorelle
