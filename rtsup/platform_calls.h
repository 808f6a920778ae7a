// The calls that each family of hosts implements, one per entry of the
// platform table (platform.h says what each does), in a folder of its own:
// posix/ for Linux and its kind. The build compiles the host's folder, and
// platform_table.cpp puts its calls in force. The fault-test builds of the
// programs call the same functions under a table of their own.
#pragma once

#include "platform.h"

namespace rtsup::detail::os {

long read(int fd, void* buf, std::size_t n);
long write(int fd, const void* buf, std::size_t n);
int open(const char* path, OpenMode mode);
std::int64_t seek(int fd, std::int64_t offset, Seek whence);
int truncate(int fd, std::int64_t length);
int close(int fd);
int query_device(int fd);
int check_open(int fd);
int query_fifo(const char* path);
int identify(int fd, FileIdentity& identity);
int lock_file(int fd);
int wait_until_ready(int fd, Readiness readiness);
int stop_waiting(int fd);

bool terminal_shows_cp866();
int discard_input(int fd);

int ignore_broken_pipes();
void ignore_file_size_limit();
void catch_traps(TrapHandler trap);
void catch_endings(EndingHandler ending);
void restore_endings();
__attribute__((noreturn)) void end_by_event(int event);

void program_arguments(int& argc, char**& argv);
const char* getenv(const char* name);
__attribute__((noreturn)) void exit(int status);

}  // namespace rtsup::detail::os
