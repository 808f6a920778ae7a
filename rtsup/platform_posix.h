// The POSIX implementation of the platform table: the shipped programs' calls.
// The fault-test builds link the same functions under a table of their own.
#pragma once

#include "platform.h"

namespace rtsup::detail {

long posix_read(int fd, void* buf, std::size_t n);
long posix_write(int fd, const void* buf, std::size_t n);
int posix_open(const char* path, OpenMode mode);
std::int64_t posix_seek(int fd, std::int64_t offset, Seek whence);
int posix_truncate(int fd, std::int64_t length);
int posix_close(int fd);
int posix_query_device(int fd);
int posix_check_open(int fd);
int posix_query_fifo(const char* path);
int posix_set_signal(int signal, SignalAction action, SignalHandler handler);
int posix_raise_signal(int signal);
const char* posix_getenv(const char* name);
int posix_discard_input(int fd);
__attribute__((noreturn)) void posix_exit(int status);

inline constexpr Platform posix_platform{
    posix_read,         posix_write,        posix_open,          posix_seek,       posix_truncate,
    posix_close,        posix_query_device, posix_check_open,    posix_query_fifo, posix_set_signal,
    posix_raise_signal, posix_getenv,       posix_discard_input, posix_exit};

}  // namespace rtsup::detail
