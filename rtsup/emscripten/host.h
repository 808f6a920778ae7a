// The family of WebAssembly hosts built with emscripten: node, where a
// program is a command-line program over the real file system, and a web
// page, where it runs in a terminal drawn in the page and its files live in
// the module's memory. Files go through emscripten's C library, which
// reaches node's file system (NODERAWFS) or the one in memory. What differs
// between the two hosts is in the host's own small library in JavaScript
// (node.js or web.js, linked into each program, family.cmake): the console's
// three streams, which of them is a terminal, and the environment, which it
// puts in place of the one emscripten makes up before main runs.
#pragma once

#include <cstddef>

extern "C" {
// The console streams 0, 1 and 2: a read or write of at most `n` bytes, the
// count done or a negative errno. A read that waits for the page's next line
// suspends the program meanwhile.
long numcon_host_read(int fd, void* buf, std::size_t n);
long numcon_host_write(int fd, const void* buf, std::size_t n);
// 1 when the console stream is a terminal, 0 when not, -EBADF when closed.
int numcon_host_is_terminal(int fd);
// What the console stream reaches: `words` gets the device's low and high
// 32 bits, the file number's, and its kind (0 a regular file, 1 a FIFO, 2
// anything else). 0 or a negative errno.
int numcon_host_identify(int fd, unsigned* words);
// Tells the host that the program opened `fd` by name.
void numcon_host_opened(int fd);
// Waits a moment for a console stream that another process made
// non-blocking; the caller tries again. 0 or a negative errno.
int numcon_host_wait(int fd);
}
