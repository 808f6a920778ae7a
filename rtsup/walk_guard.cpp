// The guard against grid walks that can never end.
#include "diagnostics.h"
#include "rtsup/rtsup.h"

bool rtsup::walk_advances(float before, float after, float end, const WalkNames& names) {
  if (after > before) return true;
  if (after >= end) return false;
  detail::report_walk_stop(names.step, names.coordinate, names.end);
}
