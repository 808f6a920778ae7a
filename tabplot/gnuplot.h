// Running gnuplot on a script: without a shell, the script on its standard
// input, the picture from its standard output into the picture file.
#pragma once

#include <string>

#include "picture.h"
#include "script.h"

namespace tabplot {

struct GnuplotRun {
  bool ok = false;
  std::string error;     // what went wrong, for the user
  std::string messages;  // what gnuplot said on its standard error
};

// Runs gnuplot on `script`; ok when it ended well and the picture file
// begins as a picture of `format` does.
GnuplotRun run_gnuplot(PlotScript& script, Format format, PictureFile& picture);

// gnuplot's messages for the user: each line that says something, escaped,
// after "gnuplot: ".
std::string shown_messages(std::string_view messages);

// Gives every embedded image of an SVG the style that draws its pixels as
// sharp squares at any zoom, as the bytes pass, split anywhere.
class ImageStyler {
 public:
  void feed(std::string_view bytes, std::string& out);
  void finish(std::string& out);

 private:
  std::string held_;  // the start of a tag that may be an image's
};

}  // namespace tabplot
