// The host's calls as the table in force.
#include "platform_calls.h"

namespace rtsup::detail {
namespace {

constexpr Platform kHost{
    .read = os::read,
    .write = os::write,
    .open = os::open,
    .seek = os::seek,
    .truncate = os::truncate,
    .close = os::close,
    .query_device = os::query_device,
    .check_open = os::check_open,
    .query_fifo = os::query_fifo,
    .identify = os::identify,
    .lock_file = os::lock_file,
    .wait_until_ready = os::wait_until_ready,
    .stop_waiting = os::stop_waiting,
    .terminal_shows_cp866 = os::terminal_shows_cp866,
    .discard_input = os::discard_input,
    .ignore_broken_pipes = os::ignore_broken_pipes,
    .ignore_file_size_limit = os::ignore_file_size_limit,
    .catch_traps = os::catch_traps,
    .catch_endings = os::catch_endings,
    .restore_endings = os::restore_endings,
    .end_by_event = os::end_by_event,
    .program_arguments = os::program_arguments,
    .getenv = os::getenv,
    .exit = os::exit,
};

}  // namespace

// Both constant-initialized: the table is in force before any code runs.
const Platform host_platform = kHost;
Platform platform = kHost;

}  // namespace rtsup::detail
