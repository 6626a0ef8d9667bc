// A station in a temporary directory for scenario tests: configuration files, inbound and
// outbound laid out by the test, and the real quvix binary run through a symbolic link placed
// in the station, so the station is the program's own directory.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quvix::testing {

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// The directory, its paths and whole-file writes and reads come from TempDir.
class Station : public TempDir {
 public:
  // Creates a fresh directory under $TMPDIR (or /tmp) with a link "quvix" to the binary; the
  // directory goes with everything in it at the end.
  Station();

  // Writes a file of size bytes of a repeating pattern.
  void WriteSized(const std::string& rel, size_t size) const;
  // True when the name exists, a dangling symbolic link included.
  bool Exists(const std::string& rel) const;
  void MakeDir(const std::string& rel) const;
  void SetMtime(const std::string& rel, std::time_t t) const;
  // Names in a directory, sorted (empty when missing).
  std::vector<std::string> List(const std::string& rel) const;
  // error.log with the date and time that begin each line taken off ("ERROR: ..." lines); a
  // line without them is kept behind "?? ", so a missing stamp shows.
  std::string ErrorLog() const;

  // A minimal valid QUVIX.CTL (HOMEDIR, ADDRESS 2:5020/1, INBOUNDDIR "in/", LOGFILE
  // "quvix.log", LOGCHARS "all") followed by extra lines; empty areas.ctl and links.ctl and
  // a COMPRESS.CFG that knows ZIP (zip/unzip), unless those files exist already.
  void WriteBasicConfig(const std::string& extra = "") const;

  // Runs the program with the given arguments from working directory cwd (default "/"), with
  // the given text on standard input closed. argv[0] is the link's full path.
  RunResult Run(const std::vector<std::string>& args, const std::string& cwd = "/") const;
  // Runs with argv[0] as given (for tests of how the program finds its directory).
  RunResult RunAs(const std::string& argv0, const std::vector<std::string>& args,
                  const std::string& cwd = "/") const;

  // Starts the program in the background from cwd, its output discarded; returns its process
  // id for Finish.
  pid_t Start(const std::vector<std::string>& args, const std::string& cwd = "/") const;
  // Sends signal to a run begun by Start (none when 0) and waits for it to end; the exit code
  // as Run reports it (128 + signal number when a signal ended it).
  static int Finish(pid_t pid, int signal = 0);
};

// CR LF joined lines: Crlf({"a", "b"}) == "a\r\nb\r\n".
std::string Crlf(const std::vector<std::string>& lines);

// What a shell command line writes on its standard output ("" when it cannot be started).
std::string ShellOutput(const std::string& command);

// This machine's boot id, as a busy flag names the boot of the process that holds it.
std::string BootIdOfHost();

// The id of a process that has ended.
int GonePid();

}  // namespace quvix::testing
