// A Disk that forwards to another and makes the Nth changing operation fail, for tests that
// prove a failed write, rename or copy loses nothing.
#pragma once

#include <cerrno>
#include <string>

#include "quvix/platform/disk.h"

namespace quvix::testing {

class FaultyDisk : public Disk {
 public:
  explicit FaultyDisk(Disk& base) : base_(base) {}

  // The n-th changing operation from now on (1 = the next one) fails; 0 disarms.
  void FailAt(int n) {
    fail_at_ = n;
    count_ = 0;
  }
  int changes() const { return count_; }

  std::string Resolve(const std::string& p) override { return base_.Resolve(p); }
  std::vector<std::string> List(const std::string& d, const std::string& m) override {
    return base_.List(d, m);
  }
  bool Stat(const std::string& p, FileInfo* i) override { return base_.Stat(p, i); }
  bool IsSymlink(const std::string& p) override { return base_.IsSymlink(p); }
  int FileClass(const std::string& p) override { return base_.FileClass(p); }
  std::unique_ptr<InputFile> OpenRead(const std::string& p) override { return base_.OpenRead(p); }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    if (Trip()) {
      if (e) *e = Status::Error("injected failure", EIO);
      return nullptr;
    }
    return base_.OpenWrite(p, m, e);
  }
  Status Rename(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : base_.Rename(f, t);
  }
  Status RenameExact(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : base_.RenameExact(f, t);
  }
  Status RenameNoReplace(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : base_.RenameNoReplace(f, t);
  }
  Status HardLink(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : base_.HardLink(f, t);
  }
  Status CopyFile(const std::string& f, const std::string& t, bool s) override {
    return Trip() ? Injected() : base_.CopyFile(f, t, s);
  }
  Status Remove(const std::string& p) override { return Trip() ? Injected() : base_.Remove(p); }
  Status MakeDir(const std::string& p) override { return Trip() ? Injected() : base_.MakeDir(p); }
  Status SetModTime(const std::string& p, int64_t t) override { return base_.SetModTime(p, t); }
  Status SetMode(const std::string& p, unsigned m) override { return base_.SetMode(p, m); }
  Status ChangeDir(const std::string& p) override { return base_.ChangeDir(p); }
  std::string CurrentDir() override { return base_.CurrentDir(); }
  int RunCommand(const std::string& c) override { return base_.RunCommand(c); }

 private:
  bool Trip() { return fail_at_ > 0 && ++count_ == fail_at_; }
  static Status Injected() { return Status::Error("injected failure", EIO); }
  Disk& base_;
  int fail_at_ = 0;
  int count_ = 0;
};

}  // namespace quvix::testing
