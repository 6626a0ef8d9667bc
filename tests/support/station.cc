/*
 * Gives each scenario test a throwaway directory holding a link to the program, fills it with
 * configuration and data files, and runs the program there as a real child process. State lives on
 * disk, so a test lays out its files first, runs the program, then reads back logs, listings and
 * the RunResult. Run and RunAs wait for the child; Start and Finish split the same work in two so
 * that a test can act, or send a signal, while the program runs.
 */
#include "tests/support/station.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace quvix::testing {
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

Station::Station() : TempDir("quvix-station-") { fs::create_symlink(QUVIX_BINARY, Path("quvix")); }

// Steps of 7 run through all 26 letters, and i / 251 shifts the sequence by one letter every 251
// bytes, so blocks differ: bytes 0, 1 and 2 are A, H, O, while byte 251 is Q instead of P.
void Station::WriteSized(const std::string& rel, size_t size) const {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  Write(rel, content);
}

bool Station::Exists(const std::string& rel) const {
  struct stat st;
  return ::lstat(Path(rel).c_str(), &st) == 0;
}

void Station::MakeDir(const std::string& rel) const { fs::create_directories(Path(rel)); }

void Station::SetMtime(const std::string& rel, std::time_t t) const {
  struct timespec times[2];
  times[0].tv_sec = t;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, Path(rel).c_str(), times, 0);
}

std::vector<std::string> Station::List(const std::string& rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  // With ec given, a directory that cannot be opened yields an end iterator instead of an
  // exception, so the loop body is skipped.
  for (const auto& e : fs::directory_iterator(Path(rel), ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Station::ErrorLog() const {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  std::istringstream in(Read("error.log"));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // A full stamp with its closing blank is 20 characters, and m.length(0) cuts exactly those.
    out += std::regex_search(line, m, stamp) ? line.substr(m.length(0)) : "?? " + line;
    out += "\n";
  }
  return out;
}

void Station::WriteBasicConfig(const std::string& extra) const {
  // QUVIX.CTL is rewritten on each call, while the files below are left alone if a test wrote them
  // earlier. The inbound directory is only named here, not created.
  Write("QUVIX.CTL", "HOMEDIR \"" + dir() + "\"\nADDRESS 2:5020/1\nINBOUNDDIR \"" + dir() +
                         "in/\"\nLOGFILE \"" + dir() + "quvix.log\"\nLOGCHARS \"all\"\n" + extra);
  for (const char* f : {"areas.ctl", "links.ctl"})
    if (!Exists(f)) Write(f, "");
  if (!Exists("COMPRESS.CFG"))
    Write("COMPRESS.CFG",
          "ARCHIVER ZIP\nIDENT 0,504b0304\nEXTRACT unzip -o -qq %a %f\nADD zip -q -j %a %f\n"
          "END\n");
}

RunResult Station::Run(const std::vector<std::string>& args, const std::string& cwd) const {
  return RunAs(dir() + "quvix", args, cwd);
}

RunResult Station::RunAs(const std::string& argv0, const std::vector<std::string>& args,
                         const std::string& cwd) const {
  // Files take output of any length without the parent having to drain a pipe, and lying outside
  // the station they stay out of its listings.
  char out_tmpl[] = "/tmp/quvix-out-XXXXXX";
  char err_tmpl[] = "/tmp/quvix-err-XXXXXX";
  int out_fd = ::mkstemp(out_tmpl);
  int err_fd = ::mkstemp(err_tmpl);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::alarm(300);  // a hung run is killed instead of hanging the test suite
    // The link is what runs, whatever argv0 says; argv0 is only what the program sees as its name.
    std::string exe = dir() + "quvix";
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An end by SIGKILL gives 128 + 9 = 137; 126 and 127 come from a failed chdir or execv above.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::close(out_fd);
  ::close(err_fd);
  // Opening by name reads from the start; out_fd shares its offset with the child and stands where
  // the child stopped writing.
  result.out = Slurp(out_tmpl);
  result.err = Slurp(err_tmpl);
  ::unlink(out_tmpl);
  ::unlink(err_tmpl);
  return result;
}

pid_t Station::Start(const std::vector<std::string>& args, const std::string& cwd) const {
  std::string exe = dir() + "quvix";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::alarm(300);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int Station::Finish(pid_t pid, int signal) {
  // A failed fork in Start arrives here as -1. Passed on, 0 or -1 would make kill and waitpid
  // address whole groups of processes.
  if (pid <= 0) return -1;
  if (signal != 0) ::kill(pid, signal);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string BootIdOfHost() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

int GonePid() {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and buffered output copied from the test process. The waitpid
  // after it matters too: an unreaped child would still count as an existing process.
  if (pid == 0) _exit(0);
  ::waitpid(pid, nullptr, 0);
  return static_cast<int>(pid);
}

}  // namespace quvix::testing
