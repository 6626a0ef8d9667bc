// A file system held in memory for the fuzz targets of readers that open files by name: a map
// of files and a set of directories, nothing on the real disk. Relative paths are taken from
// the current directory; a name not found exactly is looked up ignoring ASCII case, as the real
// disk does. Writes, renames, links and commands are refused: the readers need none of them.
#pragma once

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix::fuzzing {

class MemoryDisk : public Disk {
 public:
  explicit MemoryDisk(std::string cwd = "/station/") : cwd_(std::move(cwd)) { dirs_.insert(cwd_); }

  void AddFile(const std::string& path, std::string content) {
    files_[Absolute(path)] = std::move(content);
  }

  std::string Resolve(const std::string& path) override {
    std::string abs = Absolute(path);
    if (files_.count(abs) || dirs_.count(WithSlash(abs))) return path;
    for (const auto& [name, content] : files_) {
      if (SameNoCase(name, abs)) return name;
    }
    return path;
  }

  std::vector<std::string> List(const std::string& dir, const std::string& mask) override {
    std::string d = WithSlash(Absolute(dir));
    std::vector<std::string> names;
    for (const auto& [name, content] : files_) {
      if (name.size() <= d.size() || name.compare(0, d.size(), d) != 0) continue;
      std::string rest = name.substr(d.size());
      if (rest.find('/') == std::string::npos && DosMaskMatch(rest, mask)) names.push_back(rest);
    }
    std::sort(names.begin(), names.end(), ListingLess);
    return names;
  }
  NameList ListNames(const std::string& dir, const std::string& mask) override {
    NameList names;
    for (const std::string& n : List(dir, mask)) names.Add(n);
    names.Sort();
    return names;
  }

  bool Stat(const std::string& path, FileInfo* info) override {
    *info = FileInfo();
    std::string abs = Absolute(Resolve(path));
    if (auto it = files_.find(abs); it != files_.end()) {
      info->is_regular = true;
      info->size = it->second.size();
      info->mode = 0644;
      return true;
    }
    if (dirs_.count(WithSlash(abs))) {
      info->is_dir = true;
      info->mode = 0755;
      return true;
    }
    return false;
  }

  // The memory disk holds no links.
  bool IsSymlink(const std::string&) override { return false; }
  bool StatNoFollow(const std::string& path, FileInfo* info) override { return Stat(path, info); }

  int FileClass(const std::string& path) override {
    FileInfo info;
    if (!Stat(path, &info)) return 0;
    return info.is_dir ? 7 : 1;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    auto it = files_.find(Absolute(Resolve(path)));
    if (it == files_.end()) return nullptr;
    return std::make_unique<TextFile>(it->second, read_limit);
  }

  std::unique_ptr<InputFile> OpenRegular(const std::string& path, Status* error) override {
    FileInfo info;
    Status why;
    if (!Stat(path, &info)) {
      why = Status::Error("open (" + path + "): no such file", ENOENT);
    } else if (!info.is_regular) {
      why = Status::Error("open (" + path + "): not a regular file", kNotRegularFile);
    } else {
      return OpenRead(path);
    }
    if (error) *error = why;
    return nullptr;
  }
  Status ReadError(const std::string& path) override {
    FileInfo info;
    if (!Stat(path, &info)) return Status::Error("open (" + path + "): no such file", ENOENT);
    return Status::Ok();
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode,
                                        Status* error) override {
    if (error) *error = Refused(path);
    return nullptr;
  }
  Status Overwrite(const std::string& path, const FileInfo&, std::string_view) override {
    return Refused(path);
  }
  Status Rename(const std::string& from, const std::string&) override { return Refused(from); }
  Status RenameNoReplace(const std::string& from, const std::string&) override {
    return Refused(from);
  }
  Status HardLink(const std::string& from, const std::string&) override { return Refused(from); }
  Status CopyFile(const std::string& from, const std::string&, bool) override {
    return Refused(from);
  }
  Status Remove(const std::string& path) override { return Refused(path); }
  Status MakeDir(const std::string& path) override {
    dirs_.insert(WithSlash(Absolute(path)));
    return Status::Ok();
  }
  Status MakeNewDir(const std::string& path) override { return Refused(path); }
  Status RemoveDir(const std::string& path) override { return Refused(path); }
  Status SetModTime(const std::string& path, int64_t) override { return Refused(path); }
  Status SetMode(const std::string& path, unsigned) override { return Refused(path); }
  int RunCommand(const std::string&, const std::string&, std::string* output) override {
    output->clear();
    return 1;
  }

  // When not 0, every read of an opened file returns at most this many bytes, so that readers
  // meet their text in small pieces, as from a pipe or a slow file system.
  size_t read_limit = 0;

 private:
  class TextFile : public InputFile {
   public:
    TextFile(std::string_view text, size_t limit) : text_(text), limit_(limit) {}
    long Read(char* buf, size_t n) override {
      size_t count = std::min(limit_ == 0 ? n : std::min(n, limit_), text_.size());
      text_.copy(buf, count);
      text_.remove_prefix(count);
      return static_cast<long>(count);
    }

   private:
    std::string_view text_;
    size_t limit_;
  };

  static Status Refused(const std::string& path) {
    return Status::Error("not possible on the memory disk: " + path);
  }
  static std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }
  static bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
             return up(x) == up(y);
           });
  }
  std::string Absolute(const std::string& path) const {
    return !path.empty() && path.front() == '/' ? path : cwd_ + path;
  }

  std::string cwd_;
  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
};

}  // namespace quvix::fuzzing
