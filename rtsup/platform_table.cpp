// The table in force in the shipped programs.
#include "platform_posix.h"

rtsup::detail::Platform rtsup::detail::platform = rtsup::detail::posix_platform;
