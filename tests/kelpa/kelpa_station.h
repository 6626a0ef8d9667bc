// A throw-away station directory for running the real kelpa binary: files with chosen sizes
// and ages, a link to the program so that its default configuration lies beside it, and a
// runner that captures the console.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelpa::testing {

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output
  // The console lines after the four banner lines.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (lines.size() >= 4) lines.erase(lines.begin(), lines.begin() + 4);
    return lines;
  }
};

class Station {
 public:
  Station() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelpa-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = tmpl;
  }
  ~Station() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Absolute path of a name inside the station.
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }

  void Dir(const std::string& rel) const { std::filesystem::create_directories(Path(rel)); }

  void Write(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << text;
  }

  // A file of `size` bytes last written at noon UTC `days_old` days ago.
  void File(const std::string& rel, size_t size, int days_old = 0) const {
    Write(rel, std::string(size, 'x'));
    Age(rel, days_old);
  }

  // Sets the last-write time of an entry to noon UTC `days_old` days ago.
  void Age(const std::string& rel, int days_old) const {
    const std::time_t today = std::time(nullptr) / 86400 * 86400;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = today + 12 * 3600 - std::time_t{days_old} * 86400;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, Path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("utimensat " + rel);
    }
  }

  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool Exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(Path(rel).c_str(), &st) == 0;
  }

  // Puts a symbolic link "kelpa" to the binary into the station, so that the default
  // configuration is the station's Kelpa.Cfg.
  void LinkBinary() const { std::filesystem::create_symlink(KELPA_BINARY, Path("kelpa")); }

  // Later runs start kelpa as the given user and group, so that a test running as root can
  // meet the permissions root passes; the station directory is opened to every user. A run
  // whose switch of user fails, or whose user cannot reach the kelpa binary (a build inside a
  // directory closed to others), ends with kCannotSwitchUser.
  static constexpr int kCannotSwitchUser = 125;
  void RunAs(uid_t uid, gid_t gid) {
    run_as_ = true;
    uid_ = uid;
    gid_ = gid;
    std::filesystem::permissions(root_, std::filesystem::perms::all &
                                            ~std::filesystem::perms::others_write &
                                            ~std::filesystem::perms::group_write);
  }

  // Runs kelpa in the station directory with TZ=UTC. program is argv[0]: the built binary by
  // default, or Path("kelpa") after LinkBinary().
  RunResult Run(const std::vector<std::string>& args, std::string program = KELPA_BINARY) const {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string tz = "TZ=UTC";
    std::vector<char*> env = {tz.data(), nullptr};
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      if (run_as_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
        ::_exit(kCannotSwitchUser);
      if (run_as_ && ::access(program.c_str(), X_OK) != 0) ::_exit(kCannotSwitchUser);
      if (::chdir(root_.c_str()) != 0) ::_exit(126);
      ::execve(program.c_str(), argv.data(), env.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    RunResult result;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
      result.out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

 private:
  std::string root_;
  bool run_as_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace kelpa::testing
