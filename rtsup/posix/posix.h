// What the POSIX family's files share.
#pragma once

namespace rtsup::detail::posix {

// The layer's failure for a failed call's errno: its negative, with the
// names the layer does not use mapped onto those it does.
int failure(int error);

}  // namespace rtsup::detail::posix
