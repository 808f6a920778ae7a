// The guard against grid walks that can never end.
#include "rtsup/rtsup.h"
#include "termination.h"

bool rtsup::walk_advances(float before, float after, Text message) {
  if (after > before) return true;
  write_begin(console);
  write_text(message);
  write_end();
  detail::terminate(1);
}
