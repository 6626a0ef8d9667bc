// A file system held in memory for the fuzz targets of readers and writers that work on files
// by name: a map of files and a set of directories, nothing on the real disk. Relative paths
// are taken from the directory given at its making (the process's, as it were); a name not
// found exactly is looked up ignoring ASCII case, as the real disk does. Files can be written,
// renamed and removed, so that what a writer leaves can be read again; hard links are refused and
// commands are only recorded.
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
    files_[Absolute(path)] = File{std::move(content), 0644};
  }
  // The content of a file, nullptr when there is none under exactly that name.
  const std::string* Content(const std::string& path) const {
    auto it = files_.find(Absolute(path));
    return it == files_.end() ? nullptr : &it->second.content;
  }
  // Every file's path, in byte order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const auto& [name, file] : files_) paths.push_back(name);
    return paths;
  }
  // The command lines run, in order.
  const std::vector<std::string>& commands() const { return commands_; }

  std::string Resolve(const std::string& path) override {
    std::string abs = Absolute(path);
    if (files_.count(abs) || dirs_.count(WithSlash(abs))) return path;
    for (const auto& [name, file] : files_) {
      if (SameNoCase(name, abs)) return name;
    }
    return path;
  }

  std::vector<std::string> List(const std::string& dir, const std::string& mask) override {
    std::string d = WithSlash(Absolute(dir));
    std::vector<std::string> names;
    for (const auto& [name, file] : files_) {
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
      info->size = it->second.content.size();
      info->mode = it->second.mode;
      info->mtime = it->second.mtime;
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
    return std::make_unique<TextFile>(it->second.content, read_limit);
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

  // The file's content is changed at once by every write; Close and Sync cannot fail.
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode,
                                        Status* error) override {
    const bool exclusive = mode == WriteMode::kExclusive || mode == WriteMode::kExclusivePrivate;
    std::string abs = Absolute(exclusive ? path : Resolve(path));
    if (!dirs_.count(DirOf(abs))) return Fail(error, "no directory for " + path, ENOENT);
    auto it = files_.find(abs);
    if (exclusive && it != files_.end()) {
      return Fail(error, "exists: " + path, EEXIST);
    }
    if (it == files_.end()) {
      it = files_.emplace(abs, File{}).first;
      if (mode == WriteMode::kExclusivePrivate) it->second.mode = kPrivateFileBits;
    } else if (mode == WriteMode::kTruncate) {
      it->second.content.clear();
    }
    return std::make_unique<WrittenFile>(*this, abs);
  }
  Status Overwrite(const std::string& path, const FileInfo&, std::string_view) override {
    return Refused(path);
  }
  // The destination is the name exactly as given, as on the real disk.
  Status Rename(const std::string& from, const std::string& to) override {
    return Move(from, Absolute(to), /*replace=*/true);
  }
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    return Move(from, Absolute(to), /*replace=*/false);
  }
  Status HardLink(const std::string& from, const std::string&) override { return Refused(from); }
  Status CopyFile(const std::string& from, const std::string& to, bool) override {
    auto it = files_.find(Absolute(Resolve(from)));
    if (it == files_.end()) return Status::Error("no file: " + from, ENOENT);
    File copy = it->second;
    files_[Absolute(Resolve(to))] = std::move(copy);
    return Status::Ok();
  }
  Status Remove(const std::string& path) override {
    if (files_.erase(Absolute(Resolve(path))) == 0) {
      return Status::Error("no file: " + path, ENOENT);
    }
    return Status::Ok();
  }
  Status MakeDir(const std::string& path) override {
    dirs_.insert(WithSlash(Absolute(path)));
    return Status::Ok();
  }
  Status MakeNewDir(const std::string& path) override { return Refused(path); }
  Status RemoveDir(const std::string& path) override { return Refused(path); }
  // Memory is as durable as it gets here.
  Status SyncFileSystem(const std::string&) override { return Status::Ok(); }
  Status SyncDir(const std::string&) override { return Status::Ok(); }
  Status SetModTime(const std::string& path, int64_t mtime) override {
    File* file = Find(path);
    if (!file) return Status::Error("no file: " + path, ENOENT);
    file->mtime = mtime;
    return Status::Ok();
  }
  Status SetMode(const std::string& path, unsigned mode) override {
    File* file = Find(path);
    if (!file) return Status::Error("no file: " + path, ENOENT);
    file->mode = mode;
    return Status::Ok();
  }
  int RunCommand(const std::string& command, const std::string&, std::string* output) override {
    commands_.push_back(command);
    output->clear();
    return 0;
  }

  // When not 0, every read of an opened file returns at most this many bytes, so that readers
  // meet their text in small pieces, as from a pipe or a slow file system.
  size_t read_limit = 0;

 private:
  struct File {
    std::string content;
    unsigned mode = 0644;
    int64_t mtime = 0;
  };

  // Reads a copy of the file as it was opened, as a reader of a file replaced meanwhile would.
  class TextFile : public InputFile {
   public:
    TextFile(std::string text, size_t limit) : text_(std::move(text)), limit_(limit) {}
    long Read(char* buf, size_t n) override {
      size_t count = std::min(limit_ == 0 ? n : std::min(n, limit_), text_.size() - pos_);
      text_.copy(buf, count, pos_);
      pos_ += count;
      return static_cast<long>(count);
    }

   private:
    std::string text_;
    size_t pos_ = 0;
    size_t limit_;
  };

  class WrittenFile : public OutputFile {
   public:
    WrittenFile(MemoryDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
    Status Write(std::string_view data) override {
      auto it = disk_.files_.find(path_);
      if (it == disk_.files_.end()) return Status::Error("gone: " + path_, ENOENT);
      it->second.content.append(data);
      return Status::Ok();
    }
    Status Sync() override { return Status::Ok(); }
    Status Close() override { return Status::Ok(); }

   private:
    MemoryDisk& disk_;
    std::string path_;
  };

  Status Move(const std::string& from, const std::string& to_abs, bool replace) {
    auto it = files_.find(Absolute(Resolve(from)));
    if (it == files_.end()) return Status::Error("no file: " + from, ENOENT);
    if (!dirs_.count(DirOf(to_abs))) return Status::Error("no directory for " + to_abs, ENOENT);
    if (!replace && files_.count(to_abs)) return Status::Error("exists: " + to_abs, EEXIST);
    if (it->first == to_abs) return Status::Ok();
    File moved = std::move(it->second);
    files_.erase(it);
    files_[to_abs] = std::move(moved);
    return Status::Ok();
  }
  File* Find(const std::string& path) {
    auto it = files_.find(Absolute(Resolve(path)));
    return it == files_.end() ? nullptr : &it->second;
  }
  static std::unique_ptr<OutputFile> Fail(Status* error, const std::string& why, int code) {
    if (error) *error = Status::Error(why, code);
    return nullptr;
  }
  static Status Refused(const std::string& path) {
    return Status::Error("not possible on the memory disk: " + path);
  }
  static std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }
  static std::string DirOf(const std::string& abs) { return abs.substr(0, abs.rfind('/') + 1); }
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
  std::map<std::string, File> files_;
  std::set<std::string> dirs_;
  std::vector<std::string> commands_;
};

}  // namespace quvix::fuzzing
