// The connection of a statement, and the implicit connection of units: the
// file-name queue and prompt, device names, opening and creating files, and
// emptying a file before it is written.
#include "connect.h"

#include <cerrno>
#include <initializer_list>

#include "ascii.h"
#include "decimal.h"
#include "diagnostics.h"
#include "input_records.h"
#include "platform.h"
#include "process.h"

namespace rtsup::detail {
namespace {

int next_argument;  // the file-name queue

enum class Device : std::uint8_t { none, console, printer, serial, null, error };

struct DeviceName {
  const char* name;
  Device device;
};
constexpr DeviceName kDeviceNames[] = {
    {"CON", Device::console}, {"USER", Device::console}, {"PRN", Device::printer},
    {"COM1", Device::serial}, {"LPT1", Device::printer}, {"NUL", Device::null},
    {"AUX", Device::serial},  {"ERR", Device::error},    {"LINE", Device::serial},
};

// A name as given, up to the longest path the system takes. A longer one
// keeps that much, for its diagnostic, and is never opened.
struct Name {
  char bytes[kNameMax];
  std::size_t length;
  bool too_long;
};

bool same_name(const char* a, std::size_t an, const char* b, std::size_t bn) {
  if (an != bn) return false;
  for (std::size_t i = 0; i < an; ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// Removes blanks, and only blanks, at both ends.
void trim_blanks(const char*& p, std::size_t& n) {
  while (n > 0 && p[0] == ' ') ++p, --n;
  while (n > 0 && p[n - 1] == ' ') --n;
}

void set_name(Name& out, const char* p, std::size_t n) {
  trim_blanks(p, n);
  out.too_long = n > kNameMax;
  if (out.too_long) n = kNameMax;
  std::memmove(out.bytes, p, n);
  out.length = n;
}

// The prompt goes straight to standard output, without carriage control.
void prompt(std::int32_t number) {
  static constexpr char kAsk[] = "File name missing or blank - please enter file name\r\nUNIT ";
  char text[sizeof kAsk + kIntegerTextMax + 2];
  std::size_t n = sizeof kAsk - 1;
  std::memcpy(text, kAsk, n);
  // The unit number as an integer item's text: a "-" when negative, no fill.
  n += format_integer_text(number, text + n);
  text[n++] = '?';
  text[n++] = ' ';
  write_stream(*units.console_output, Operation::write, kStdout, text, n);
}

void obtain_name(std::int32_t number, Name& out) {
  if (next_argument < process.argument_count) {
    const char* arg = process.arguments[next_argument++];
    set_name(out, arg, std::strlen(arg));
    if (out.length > 0) return;
  } else if (console_owes_line_end()) {
    // The owed flag stays set: the console's next record starts with CR LF again.
    write_console_line_end();
  }
  do {
    prompt(number);
    // The end of the input while the prompt waits ends the program as a
    // console read that meets it does.
    const AnswerLine a = read_answer_line(*units.console_input, out.bytes, kNameMax);
    set_name(out, out.bytes, a.length);
    out.too_long = a.longer;
  } while (out.length == 0);
}

// A base of 3 or 4 characters before the last "." that is one of the device
// names makes the name a device name, cut to its base.
Device recognise_device(Name& name) {
  std::size_t base = name.length;
  for (std::size_t i = name.length; i > 0; --i) {
    if (name.bytes[i - 1] == '.') {
      base = i - 1;
      break;
    }
  }
  if (base != 3 && base != 4) return Device::none;
  for (const DeviceName& d : kDeviceNames) {
    std::size_t len = 0;
    while (d.name[len]) ++len;
    if (same_name(name.bytes, base, d.name, len)) {
      name.length = base;
      return d.device;
    }
  }
  return Device::none;
}

IoError open_error_number(int err, bool creating) {
  switch (-err) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return IoError::access_denied;
    case ENOENT:
    case ENOTDIR:
      return IoError::file_not_found;
    case EEXIST:
      return creating ? IoError::file_exists : IoError::open_failed;
    case EMFILE:
    case ENFILE:
      return IoError::too_many_open_files;
    case EINVAL:
    case ENAMETOOLONG:
      return IoError::invalid_file_name;
    case ENXIO:
    case ENODEV:
      return IoError::device_not_available;
    default:
      return IoError::open_failed;
  }
}

// A FIFO's open waits for the other side, and a signal may cut it short.
int open_file(const char* path, OpenMode mode) {
  return retry_interrupted([&] { return platform.open(path, mode); });
}

int open_or_fail(const char* path, OpenMode mode, const IoContext& opening) {
  const int fd = open_file(path, mode);
  if (fd < 0) report_io_error(open_error_number(fd, mode == OpenMode::create_exclusive), opening);
  return fd;
}

// The descriptor of a disk file for a statement of `direction`.
int open_disk_file(const char* path, Direction direction, const IoContext& opening, bool& created) {
  created = false;
  if (platform.query_fifo(path) == 1) {
    // A FIFO, or a pipe named through /dev/stdout and its kind, is used as
    // any reader or writer uses one: opened for the statement's direction
    // only, so that the open waits for the other side and the program never
    // reads its own output back; a reader that goes away makes the next
    // write fail.
    return open_or_fail(
        path, direction == Direction::input ? OpenMode::read_only : OpenMode::write_only, opening);
  }
  if (direction == Direction::input) return open_or_fail(path, OpenMode::existing, opening);
  const int fd = open_file(path, OpenMode::existing);
  if (fd >= 0) return fd;
  if (fd != -ENOENT) report_io_error(open_error_number(fd, false), opening);
  const int made = open_file(path, OpenMode::create_exclusive);
  if (made >= 0) {
    created = true;
    return made;
  }
  if (made == -EEXIST) {
    // The name is taken, yet it led nowhere: a file somebody created in
    // between, or a symbolic link whose target is missing. Nothing is ever
    // created through such a link (it is how files are planted in shared
    // folders), and its diagnostic says that the file is not there.
    const int again = open_file(path, OpenMode::existing);
    if (again >= 0) platform.close(again);
    report_io_error(again == -ENOENT ? IoError::file_not_found : IoError::file_exists, opening);
  }
  report_io_error(open_error_number(made, true), opening);
}

bool same_file(int fd, const FileIdentity& id) {
  FileIdentity other{};
  return platform.identify(fd, other) == 0 && other.device == id.device && other.file == id.file;
}

[[noreturn]] void refuse(int fd, IoError e, const IoContext& opening) {
  platform.close(fd);
  report_io_error(e, opening);
}

// A disk file's descriptor `fd`, just opened, checked before anything is
// written to it; returns the descriptor the unit writes through. A file that
// is the program's standard input, or that another run holds, is in use: it
// is closed again untouched. A file that is its standard output or error is
// written through that stream, without being emptied, so that the rows and
// the stream's own bytes keep the order they were written in, as they do in
// a pipe. A file of its own is locked for the run.
int claim_disk_file(Connection& c, int fd, Direction direction, bool created,
                    const IoContext& opening) {
  // A file just created is a regular file, and none that was open before.
  FileIdentity id{0, 0, FileType::regular};
  if (!created) {
    if (const int r = platform.identify(fd, id); r < 0)
      refuse(fd, open_error_number(r, false), opening);
    // Rows written into the input being read would fill a pipe that only
    // the program itself empties, or empty the file it is reading.
    if (id.type != FileType::other && same_file(kStdin, id))
      refuse(fd, IoError::access_denied, opening);
    if (direction == Direction::output && id.type == FileType::regular) {
      for (const int stream : {kStdout, kStderr}) {
        if (!same_file(stream, id)) continue;
        platform.close(fd);
        fd = stream;
        c.through_standard_stream = true;
        c.positioned_for_writing = true;  // its bytes so far stay
        break;
      }
    }
  }
  // Before anything is emptied. A file system that cannot lock leaves the
  // file unlocked rather than refused.
  if (id.type == FileType::regular &&
      retry_interrupted([&] { return platform.lock_file(fd); }) == -EAGAIN) {
    if (c.through_standard_stream) report_io_error(IoError::access_denied, opening);
    refuse(fd, IoError::access_denied, opening);
  }
  if (!c.through_standard_stream) c.owned_fd = fd;
  return fd;
}

// Connects unit `number` for a statement of `direction` and enters it in
// the unit table.
void connect_unit(std::int32_t number, Direction direction) {
  static Name name;  // too large for the stack frame of a statement
  obtain_name(number, name);
  // No part of a name is ever opened: another file may have that name.
  if (name.too_long)
    report_io_error(IoError::file_name_too_long,
                    IoContext{Operation::open, name.bytes, name.length});
  const Device device = recognise_device(name);
  const IoContext opening{Operation::open, name.bytes, name.length};

  if (number < kLowestUnit || number > kHighestUnit)
    report_io_error(IoError::unit_number_out_of_range, opening);
  if (device != Device::null &&
      !(device == Device::console &&
        same_name(name.bytes, name.length, kConsoleName, kConsoleNameLength))) {
    for (int slot = 1; slot <= kUnitSlots; ++slot) {
      if (!units.used[slot]) continue;
      const Connection& other = *units.connections[slot];
      if (same_name(name.bytes, name.length, other.name, other.name_length))
        report_io_error(IoError::name_already_connected, opening);
    }
  }
  // Checked before anything is opened, so a failure leaves no file behind.
  if (free_unit_slot() == 0) report_io_error(IoError::too_many_units, opening);

  // A file name reaches the system as a C string: an embedded NUL would name
  // another file than the one given.
  static char path[kNameMax + 1];
  std::memcpy(path, name.bytes, name.length);
  path[name.length] = '\0';
  if (std::memchr(name.bytes, '\0', name.length))
    report_io_error(IoError::invalid_file_name, opening);

  const ConnectionKind kind =
      device == Device::none ? ConnectionKind::disk_file : ConnectionKind::device;
  Connection* c = new_connection(kind, name.bytes, name.length);
  if (!c) report_io_error(IoError::out_of_memory, opening);
  // The one descriptor the unit writes to and reads from: an inherited one
  // for the console's names, standard error and the printer, else one the
  // layer opens and closes. The host names the null device and the port.
  int fd = -1;
  switch (device) {
    case Device::console:
      c->console_alias = true;
      fd = kStdout;
      break;
    case Device::error:
      fd = kStderr;
      break;
    case Device::printer:
      if (!process.handle_open[kStdprn]) report_io_error(IoError::device_not_available, opening);
      fd = kStdprn;
      break;
    case Device::null:
    case Device::serial:
      fd = open_or_fail(device == Device::null ? kNullDevice : kSerialPort, OpenMode::existing,
                        opening);
      c->owned_fd = fd;
      break;
    case Device::none: {
      bool created = false;
      fd = open_disk_file(path, direction, opening, created);
      c->positioned_for_writing = created;  // a new file has nothing to empty
      fd = claim_disk_file(*c, fd, direction, created, opening);
      break;
    }
  }
  c->read_fd = fd;
  c->write_fd = fd;
  enter_unit(number, c);
}

// Empties an existing disk file that was just connected, or was last used
// by an input statement, just after the data consumed so far: the start of
// the file for a fresh connection.
void prepare_for_writing(Connection& c) {
  // A standard stream is never emptied: its own bytes are in it.
  if (c.through_standard_stream) return start_writing_at(c, c.file_position);
  std::int64_t point = c.file_position;
  if (c.input.last >= 0) point -= c.input.last + 1 - c.input.scan;
  // A device or a pipe named as a file (/dev/full, a FIFO) has nothing to
  // empty or to position: the system refuses with EINVAL or ESPIPE.
  int r = platform.truncate(c.write_fd, point);
  if (r == 0 || r == -EINVAL) {
    const std::int64_t s = platform.seek(c.write_fd, point, Seek::set);
    r = s < 0 && s != -ESPIPE ? static_cast<int>(s) : 0;
  }
  if (r < 0) {
    c.failed = true;
    report_unit_error(c, Operation::write, write_error_number(r));
  }
  start_writing_at(c, point);
}

// The connection a statement uses, connecting an unknown unit number first.
Connection& choose_connection(Unit u, Direction d) {
  if (u.is_console) return console_for(d);
  while (true) {
    if (const int slot = unit_slot(u.number)) {
      Connection& c = *units.connections[slot];
      return c.console_alias ? console_for(d) : c;
    }
    // Units 5 and 6 are the console's input and output sides; a statement of
    // the other direction on them also reaches the console.
    if (u.number == kConsoleUnit || u.number == kInputUnit || u.number == kOutputUnit)
      return console_for(d);
    connect_unit(u.number, d);
  }
}

}  // namespace

void start_connections() {
  next_argument = 0;
}

Connection& begin_output(Unit u) {
  Connection& c = choose_connection(u, Direction::output);
  if (c.kind == ConnectionKind::disk_file && !c.positioned_for_writing) prepare_for_writing(c);
  start_output_record(c);
  return c;
}

Connection& begin_input(Unit u) {
  Connection& c = choose_connection(u, Direction::input);
  settle_for_input(c);
  return c;
}

}  // namespace rtsup::detail
