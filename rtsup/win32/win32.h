// What the Win32 family's files share.
#pragma once

#include <windows.h>

#include <cstddef>

namespace rtsup::detail::win32 {

// Code page 866: the programs' own character set, which the console shows
// and typed text comes in as.
inline constexpr UINT kCodePage866 = 866;

// The layer's failure for a Windows error code: the negative of the errno
// name the layer maps to its error numbers.
int failure(DWORD error);
// The same for the calling thread's last error.
int last_failure();

// Each of `n` UTF-16 units as its code page 866 byte into `out` (room for
// `n`); a character that code page lacks becomes "?", never a look-alike.
// Returns the bytes written.
std::size_t to_cp866(const wchar_t* w, std::size_t n, char* out);

// The console handle behind descriptor `fd`, nullptr when it is no console.
HANDLE console_of(int fd);

// Whether a name as the layer hands it to open (blanks around it removed)
// is one of the program's arguments: then it is the command line's UTF-8.
bool is_argument(const char* name);

}  // namespace rtsup::detail::win32
