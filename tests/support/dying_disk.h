// A disk on which the process "dies" at its n-th change: from that change on nothing more
// reaches the disk (the change itself is not made, a write lands half), as if the process had
// been killed there, while the code runs on against a disk whose every change fails. A test
// sweeps a run's every kill point in-process and checks what the next run makes of what is
// left.
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/disk_wrapper.h"

namespace quvix::testing {

class DyingDisk : public DiskWrapper {
 public:
  // Dies at the n-th change (0: never).
  DyingDisk(Disk& base, int n) : DiskWrapper(base), die_at_(n) {}
  // Lives again and dies at the n-th change from now on (0: never).
  void DieAt(int n) {
    die_at_ = n;
    changes_ = 0;
  }
  bool died() const { return die_at_ > 0 && changes_ >= die_at_; }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    if (Dead()) {
      if (e) *e = Gone();
      return nullptr;
    }
    std::unique_ptr<OutputFile> file = DiskWrapper::OpenWrite(p, m, e);
    if (!file) return file;
    return std::make_unique<DyingFile>(std::move(file), *this);
  }
  Status Overwrite(const std::string& p, const FileInfo& i, std::string_view t) override {
    return Dead() ? Gone() : DiskWrapper::Overwrite(p, i, t);
  }
  Status Rename(const std::string& f, const std::string& t) override {
    return Dead() ? Gone() : DiskWrapper::Rename(f, t);
  }
  Status RenameNoReplace(const std::string& f, const std::string& t) override {
    return Dead() ? Gone() : DiskWrapper::RenameNoReplace(f, t);
  }
  Status HardLink(const std::string& f, const std::string& t) override {
    return Dead() ? Gone() : DiskWrapper::HardLink(f, t);
  }
  Status CopyFile(const std::string& f, const std::string& t, bool s) override {
    return Dead() ? Gone() : DiskWrapper::CopyFile(f, t, s);
  }
  Status Remove(const std::string& p) override { return Dead() ? Gone() : DiskWrapper::Remove(p); }
  Status MakeDir(const std::string& p) override {
    return Dead() ? Gone() : DiskWrapper::MakeDir(p);
  }
  Status SetModTime(const std::string& p, int64_t t) override {
    return Dead() ? Gone() : DiskWrapper::SetModTime(p, t);
  }
  Status SetMode(const std::string& p, unsigned m) override {
    return Dead() ? Gone() : DiskWrapper::SetMode(p, m);
  }

 private:
  class DyingFile : public OutputFile {
   public:
    DyingFile(std::unique_ptr<OutputFile> f, DyingDisk& disk) : f_(std::move(f)), disk_(disk) {}
    Status Write(std::string_view d) override {
      const bool was_dead = disk_.died();
      if (!disk_.Dead()) return f_->Write(d);
      if (!was_dead) (void)f_->Write(d.substr(0, d.size() / 2));  // the write it died in
      return Gone();
    }
    Status Sync() override { return f_->Sync(); }
    Status Close() override { return f_->Close(); }

   private:
    std::unique_ptr<OutputFile> f_;
    DyingDisk& disk_;
  };

  // Counts a change; true once the process is dead (from the change it dies at on).
  bool Dead() {
    if (die_at_ == 0) return false;
    if (changes_ < die_at_) ++changes_;
    return changes_ >= die_at_;
  }
  static Status Gone() { return Status::Error("killed", EIO); }

  int die_at_;
  int changes_ = 0;
};

}  // namespace quvix::testing
