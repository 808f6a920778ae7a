// The picture file: written beside its final name under a short temporary
// name, and renamed over it only once whole, so that a failure or a signal
// leaves an existing picture as it was and nothing else behind. A device or
// a pipe is written as it is.
#pragma once

#include <string>
#include <string_view>

namespace tabplot {

class PictureFile {
 public:
  PictureFile() = default;
  ~PictureFile() { discard(); }
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // Creates the temporary file in the folder of `path`, or opens `path`
  // when it is not a regular file.
  bool open(const std::string& path, std::string& error);
  bool write(std::string_view bytes, std::string& error);
  // Gives the file the permissions of a new file and renames it to `path`.
  bool commit(std::string& error);
  // Removes the temporary file.
  void discard();
  // The first bytes written, to tell what gnuplot made.
  const std::string& start() const { return start_; }

 private:
  std::string path_, temp_;
  std::string start_;
  int fd_ = -1;
  bool direct_ = false;  // the output itself, not a temporary file
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file before they
// end tabplot; a signal that was ignored at the start stays ignored.
void remove_picture_on_signals();

}  // namespace tabplot
