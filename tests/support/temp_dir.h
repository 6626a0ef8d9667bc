// A fresh directory on the real disk for one test, removed with everything in it at the end,
// and the file helpers every fixture needs: paths inside it, writing and reading whole files.
// The stations and contexts of the tests are built on it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quvix::testing {

class TempDir {
 public:
  // Under $TMPDIR (or /tmp), named prefix + six random characters.
  explicit TempDir(std::string_view prefix = "quvix-h2-") {
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/" + std::string(prefix) + "XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    dir_ = std::string(made) + "/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending in "/".
  const std::string& dir() const { return dir_; }
  std::string Path(std::string_view rel) const { return dir_ + std::string(rel); }
  // Writes a file (parent directories created), replacing it.
  void Write(std::string_view rel, std::string_view content) const {
    std::filesystem::path p(Path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  }
  // The whole content of a file ("" when missing).
  std::string Read(std::string_view rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(std::string_view rel) const { return std::filesystem::exists(Path(rel)); }

 private:
  std::string dir_;
};

}  // namespace quvix::testing
