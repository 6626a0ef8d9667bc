// A Disk that hands every call to another one. Test disks derive from it and override only the
// operations they change (a fault, a record of what was called, another file system). Every
// operation of Disk is handed on here, so that a test disk sees each call the code makes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix::testing {

// Keeps one reference to the wrapped disk and no other state, and passes arguments, results and
// error pointers through unchanged. An override in a derived disk does its own work and then calls
// the DiskWrapper version to reach the wrapped disk. Since that may itself be a wrapper, test
// disks can be stacked, the outermost seeing a call first.
class DiskWrapper : public Disk {
 public:
  explicit DiskWrapper(Disk& base) : base_(base) {}

  // Calls made through this reference bypass the overrides of the derived disk, so FaultyDisk, for
  // one, neither counts nor fails them.
  Disk& base() { return base_; }

  std::string Resolve(const std::string& p) override { return base_.Resolve(p); }
  std::vector<std::string> List(const std::string& d, const std::string& m) override {
    return base_.List(d, m);
  }
  NameList ListNames(const std::string& d, const std::string& m) override {
    return base_.ListNames(d, m);
  }
  bool Stat(const std::string& p, FileInfo* i) override { return base_.Stat(p, i); }
  bool IsSymlink(const std::string& p) override { return base_.IsSymlink(p); }
  bool StatNoFollow(const std::string& p, FileInfo* i) override { return base_.StatNoFollow(p, i); }
  int FileClass(const std::string& p) override { return base_.FileClass(p); }
  std::unique_ptr<InputFile> OpenRead(const std::string& p) override { return base_.OpenRead(p); }
  std::unique_ptr<InputFile> OpenRegular(const std::string& p, Status* e) override {
    return base_.OpenRegular(p, e);
  }
  // The file comes straight from the wrapped disk, so later writes to it do not pass through this
  // object. A test disk that must see them returns a file of its own around it, as DyingDisk does.
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    return base_.OpenWrite(p, m, e);
  }
  Status Overwrite(const std::string& p, const FileInfo& i, std::string_view t) override {
    return base_.Overwrite(p, i, t);
  }
  Status ReadError(const std::string& p) override { return base_.ReadError(p); }
  Status Rename(const std::string& f, const std::string& t) override { return base_.Rename(f, t); }
  Status RenameNoReplace(const std::string& f, const std::string& t) override {
    return base_.RenameNoReplace(f, t);
  }
  Status HardLink(const std::string& f, const std::string& t) override {
    return base_.HardLink(f, t);
  }
  // Handed on as one operation: whatever opens and writes the wrapped disk does for the copy do
  // not come back through the overrides here, so FaultyDisk counts one change.
  Status CopyFile(const std::string& f, const std::string& t, bool s) override {
    return base_.CopyFile(f, t, s);
  }
  Status Remove(const std::string& p) override { return base_.Remove(p); }
  Status MakeDir(const std::string& p) override { return base_.MakeDir(p); }
  Status MakeNewDir(const std::string& p) override { return base_.MakeNewDir(p); }
  Status RemoveDir(const std::string& p) override { return base_.RemoveDir(p); }
  Status SyncFileSystem(const std::string& p) override { return base_.SyncFileSystem(p); }
  Status SyncDir(const std::string& d) override { return base_.SyncDir(d); }
  Status SetModTime(const std::string& p, int64_t t) override { return base_.SetModTime(p, t); }
  Status SetMode(const std::string& p, unsigned m) override { return base_.SetMode(p, m); }
  // What the command itself does to files does not pass through this object.
  int RunCommand(const std::string& c, const std::string& d, std::string* o) override {
    return base_.RunCommand(c, d, o);
  }

 private:
  // Not owned: the wrapped disk must outlive this object.
  Disk& base_;
};

}  // namespace quvix::testing
