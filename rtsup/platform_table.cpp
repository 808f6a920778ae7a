// The table in force in the shipped programs.
#ifdef _WIN32
#include "platform_win32.h"
namespace rtsup::detail {
int win32_set_signal(int, SignalAction, SignalHandler);
int win32_raise_signal(int);
}  // namespace rtsup::detail
rtsup::detail::Platform rtsup::detail::platform = {rtsup::detail::win32_read,
                                                   rtsup::detail::win32_write,
                                                   rtsup::detail::win32_open,
                                                   rtsup::detail::win32_seek,
                                                   rtsup::detail::win32_truncate,
                                                   rtsup::detail::win32_close,
                                                   rtsup::detail::win32_query_device,
                                                   rtsup::detail::win32_check_open,
                                                   rtsup::detail::win32_query_fifo,
                                                   rtsup::detail::win32_set_signal,
                                                   rtsup::detail::win32_raise_signal,
                                                   rtsup::detail::win32_getenv,
                                                   rtsup::detail::win32_locale_codeset,
                                                   rtsup::detail::win32_discard_input,
                                                   rtsup::detail::win32_exit};
#else
#include "platform_posix.h"

rtsup::detail::Platform rtsup::detail::platform = rtsup::detail::posix_platform;
#endif
