/*
 * Gives the process record static storage, so its fields start out zero.
 */
#include "process.h"

rtsup::detail::ProcessState rtsup::detail::process;
