// The statement record: an item or an end with no statement of its kind open
// ends the program with the internal-error diagnostic naming the call, after
// the closing, instead of reaching a statement state that was never begun.
#include "statement.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "edit_lists.h"
#include "fake_platform.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {
namespace {

using test::FakePlatform;

std::string out_of_order(const char* call) {
  return std::string("\r\nrun-time error: statement out of order\r\n- ") + call +
         " with no statement of its kind begun\r\n";
}

TEST(StatementRecord, CallsOutOfOrderEndTheProgram) {
  struct Case {
    void (*body)();
    const char* call;
    const char* why;
  };
  static float v;
  const Case cases[] = {
      {[] { edit_write_real(1.0f); }, "edit_write_real", "no statement at all"},
      {[] { edit_write_end(); }, "edit_write_end", "an end without its begin"},
      {[] {
         write_begin(console);
         write_end();
         write_real(1.0f);
       },
       "write_real", "an item after the statement's end"},
      {[] {
         write_begin(console);
         edit_write_integer(1);
       },
       "edit_write_integer", "an item of another kind of statement"},
      {[] {
         edit_write_begin(console, matrix4::kProduct);
         read_real(v);
       },
       "read_real", "a read item inside an output statement"},
      {[] { read_end(); }, "read_end", "a read end with nothing begun"},
      {[] {
         read_begin(console);
         read_real(v);
         read_end();
         read_real(v);
       },
       "read_real", "an item after an input statement's end"},
      {[] {
         edit_write_begin(console, matrix4::kProduct);
         edit_write_real(1.0f);
         edit_write_end();
         edit_write_real(2.0f);
       },
       "edit_write_real", "an item after an edit-list statement's end"},
      {[] {
         write_begin(console);
         write_text(Text{"kept", 4});
         write_end();
         write_integer(7);
       },
       "write_integer", "the records before the fault are kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.fds[0].reads = {"1\n"};
    EXPECT_EQ(fp.run(c.body), 255);
    EXPECT_EQ(fp.output(2), out_of_order(c.call));
  }
  // The last case: its record was written and its owed line end paid at close.
  FakePlatform fp;
  fp.run(cases[std::size(cases) - 1].body);
  EXPECT_EQ(fp.output(1), "kept\r\n");
}

TEST(StatementRecord, LastContextNamesTheConnection) {
  FakePlatform fp;
  fp.run([] {
    const IoContext none = last_statement_context();
    EXPECT_EQ(none.operation, Operation::none);
    write_begin(console);
    write_end();
    const IoContext after = last_statement_context();
    EXPECT_EQ(after.operation, Operation::write);
    EXPECT_EQ(std::string(after.name, after.name_length), "CON");
  });
}

}  // namespace
}  // namespace rtsup::detail
