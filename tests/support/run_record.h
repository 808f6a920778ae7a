// A record of each run of this build's programs through pipes or on a
// terminal, so that another build of the same programs (one for another
// host) can be run on exactly the same runs and compared with what this
// build did, byte for byte.
//
// One JSON file per run, named by a hash of what went in, in the folder the
// build names (RTSUP_TEST_RECORD_DIR). A record holds the program (its path
// below the build folder), the arguments, the whole environment the program
// started with, standard input (through pipes) or the steps typed (on a
// terminal, as run_pty types them), the working folder before and after the
// run (every file and folder with its mode and bytes), and what came out
// (for a terminal run its whole stream, echo included). The
// working folder's own path is written as "@DIR@" wherever it occurs, so a
// replay may use a folder of its own of the same length. Bytes are written as
// JSON strings of code points 0 to 255 (Latin-1), one per byte.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "process_harness.h"

namespace rtsup::test {

// Everything below a folder: relative path to entry. A folder's bytes are
// empty. `complete` is false when the folder holds anything a record cannot
// hold (a FIFO, a link, a device, an unreadable entry) or too much.
struct FolderEntry {
  bool is_folder = false;
  unsigned mode = 0;  // the permission bits
  std::string bytes;
};
struct FolderSnapshot {
  std::map<std::string, FolderEntry> entries;
  bool complete = true;
};

FolderSnapshot snapshot_folder(const std::string& dir);

// What went into a run: standard input through a pipe, or, for a run on a
// terminal, the steps typed; and whether another child of the test was
// running beside it (holding a file the run meets, say), which no record of
// one run can give again.
struct RunInput {
  const std::string* stdin_bytes = nullptr;
  const std::vector<PtyStep>* steps = nullptr;
  bool beside_another = false;
};

// Writes the record of one run, when this build keeps records, `program` is
// one of its own, no other child ran beside it and the run ended and left a
// folder a record can hold whole. `before` is the folder as it was when the run started.
void record_run(const std::string& program, const std::vector<std::string>& args,
                const RunInput& input, const std::string& dir,
                const std::map<std::string, std::string>& environment, const FolderSnapshot& before,
                const RunResult& result);

// Whether this build keeps records of its runs.
bool keeps_run_records();

}  // namespace rtsup::test
