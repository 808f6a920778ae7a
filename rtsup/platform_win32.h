// The Win32 implementation of the platform table: the shipped Windows
// programs' calls.
#pragma once

#include "platform.h"

namespace rtsup::detail {

long win32_read(int fd, void* buf, std::size_t n);
long win32_write(int fd, const void* buf, std::size_t n);
int win32_open(const char* path, OpenMode mode);
std::int64_t win32_seek(int fd, std::int64_t offset, Seek whence);
int win32_truncate(int fd, std::int64_t length);
int win32_close(int fd);
int win32_query_device(int fd);
int win32_check_open(int fd);
int win32_query_fifo(const char* path);
const char* win32_getenv(const char* name);
const char* win32_locale_codeset();
int win32_discard_input(int fd);
__attribute__((noreturn)) void win32_exit(int status);
// The program's arguments from the command line, in UTF-8, in place of the
// C run-time library's (which are in the ANSI code page).
void win32_arguments(int& argc, char**& argv);

}  // namespace rtsup::detail
