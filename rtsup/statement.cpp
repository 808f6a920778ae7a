// The statement calls: each begin opens the statement record for its kind,
// each item and end checks that a statement of its kind is open.
#include "statement.h"

#include "connect.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {
namespace {

Statement current;

template <class State>
void open(Operation operation, Connection& c) {
  current.operation = operation;
  current.connection = &c;
  current.state.emplace<State>();
}

// The open statement's state; a call with no statement of its kind open is a
// fault of the program and ends it.
template <class State>
State& open_state(const char* call) {
  State* s = std::get_if<State>(&current.state);
  if (!s) [[unlikely]]
    report_internal_error(call);
  return *s;
}

void close() {
  current.state.emplace<std::monostate>();
}

}  // namespace

void start_statements() {
  current.operation = Operation::none;
  current.connection = nullptr;
  close();
}

IoContext last_statement_context() {
  if (!current.connection) return IoContext{Operation::none, nullptr, 0};
  return IoContext{current.operation, current.connection->name, current.connection->name_length};
}

}  // namespace rtsup::detail

namespace rtsup {

using detail::current;
using detail::open_state;

void write_begin(Unit u) {
  detail::open<detail::FreeOutput>(detail::Operation::write, detail::begin_output(u));
  std::get<detail::FreeOutput>(current.state).begin();
}
void write_text(Text t) {
  open_state<detail::FreeOutput>("write_text").text(*current.connection, t.bytes, t.length);
}
void write_real(float v) {
  open_state<detail::FreeOutput>("write_real").real(*current.connection, v);
}
void write_integer(std::int32_t v) {
  open_state<detail::FreeOutput>("write_integer").integer(*current.connection, v);
}
void write_end() {
  open_state<detail::FreeOutput>("write_end").end(*current.connection);
  detail::close();
}

void read_begin(Unit u) {
  detail::open<detail::FreeInput>(detail::Operation::read, detail::begin_input(u));
  std::get<detail::FreeInput>(current.state).begin();
}
void read_real(float& v) {
  open_state<detail::FreeInput>("read_real").real(*current.connection, v);
}
void read_end() {
  open_state<detail::FreeInput>("read_end").end(*current.connection);
  detail::close();
}

void edit_write_begin(Unit u, const EditList& list) {
  detail::open<detail::EditOutput>(detail::Operation::write, detail::begin_output(u));
  std::get<detail::EditOutput>(current.state).begin(list);
}
void edit_write_real(float v) {
  open_state<detail::EditOutput>("edit_write_real").real(*current.connection, v);
}
void edit_write_integer(std::int32_t v) {
  open_state<detail::EditOutput>("edit_write_integer").integer(*current.connection, v);
}
void edit_write_end() {
  open_state<detail::EditOutput>("edit_write_end").end(*current.connection);
  detail::close();
}

}  // namespace rtsup
