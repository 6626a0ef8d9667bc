// Test disks built on DiskWrapper: one that makes the Nth changing operation fail, for tests
// that prove a failed write, rename or copy loses nothing; one that refuses to delete one name;
// one that records where data is copied; and one whose directories lie on different file
// systems, so renames and hard links between them fail as they do across devices.
#pragma once

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"
#include "tests/support/disk_wrapper.h"

namespace quvix::testing {

// The count is shared with the thread that writes TICs in the background, so it is atomic;
// FailAt is called while no run is going.
class FaultyDisk : public DiskWrapper {
 public:
  explicit FaultyDisk(Disk& base) : DiskWrapper(base) {}

  // The n-th changing operation from now on (1 = the next one) fails; 0 disarms.
  void FailAt(int n) {
    fail_at_ = n;
    count_ = 0;
  }
  int changes() const { return count_; }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    if (Trip()) {
      if (e) *e = Status::Error("injected failure", EIO);
      return nullptr;
    }
    return DiskWrapper::OpenWrite(p, m, e);
  }
  Status Overwrite(const std::string& p, const FileInfo& i, std::string_view t) override {
    return Trip() ? Injected() : DiskWrapper::Overwrite(p, i, t);
  }
  Status Rename(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : DiskWrapper::Rename(f, t);
  }
  Status RenameNoReplace(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : DiskWrapper::RenameNoReplace(f, t);
  }
  Status HardLink(const std::string& f, const std::string& t) override {
    return Trip() ? Injected() : DiskWrapper::HardLink(f, t);
  }
  Status CopyFile(const std::string& f, const std::string& t, bool s) override {
    return Trip() ? Injected() : DiskWrapper::CopyFile(f, t, s);
  }
  Status Remove(const std::string& p) override {
    return Trip() ? Injected() : DiskWrapper::Remove(p);
  }
  Status MakeDir(const std::string& p) override {
    return Trip() ? Injected() : DiskWrapper::MakeDir(p);
  }
  Status MakeNewDir(const std::string& p) override {
    return Trip() ? Injected() : DiskWrapper::MakeNewDir(p);
  }
  Status RemoveDir(const std::string& p) override {
    return Trip() ? Injected() : DiskWrapper::RemoveDir(p);
  }
  Status SetModTime(const std::string& p, int64_t t) override {
    return Trip() ? Injected() : DiskWrapper::SetModTime(p, t);
  }
  Status SetMode(const std::string& p, unsigned m) override {
    return Trip() ? Injected() : DiskWrapper::SetMode(p, m);
  }

 private:
  bool Trip() { return fail_at_ > 0 && ++count_ == fail_at_; }
  static Status Injected() { return Status::Error("injected failure", EIO); }
  std::atomic<int> fail_at_ = 0;
  std::atomic<int> count_ = 0;
};

// Fails the delete of every path that ends in name, with the system's "not permitted".
class RefusingDisk : public FaultyDisk {
 public:
  RefusingDisk(Disk& base, std::string name) : FaultyDisk(base), name_(std::move(name)) {}
  Status Remove(const std::string& p) override {
    if (p.size() >= name_.size() && p.compare(p.size() - name_.size(), name_.size(), name_) == 0)
      return Status::Error("delete (" + p + "): Operation not permitted", EPERM);
    return FaultyDisk::Remove(p);
  }

 private:
  std::string name_;
};

// Records where data is copied to.
class CopyWatchingDisk : public FaultyDisk {
 public:
  explicit CopyWatchingDisk(Disk& base) : FaultyDisk(base) {}
  Status CopyFile(const std::string& from, const std::string& to, bool sync) override {
    copied_to.push_back(to);
    return FaultyDisk::CopyFile(from, to, sync);
  }
  std::vector<std::string> copied_to;
};

// Whether a rename or hard link from one path to another stays on one file system.
using SameFileSystem = std::function<bool(const std::string& from, const std::string& to)>;

// Every directory is a file system of its own.
inline bool InOneDirectory(const std::string& from, const std::string& to) {
  return from.substr(0, from.find_last_of('/')) == to.substr(0, to.find_last_of('/'));
}

// The files lie on another file system than the places they go to; only a copy completed there
// (a ".part" name, see PartialCopyName) is on the file system of its destination.
inline bool FromAPartialCopy(const std::string& from, const std::string&) {
  return from.size() > 5 && from.compare(from.size() - 5, 5, ".part") == 0;
}

// Renames and hard links that leave their file system fail with EXDEV before they count as a
// change; copies are recorded as by CopyWatchingDisk.
class CrossDeviceDisk : public CopyWatchingDisk {
 public:
  CrossDeviceDisk(Disk& base, SameFileSystem same) : CopyWatchingDisk(base), same_(same) {}
  Status Rename(const std::string& f, const std::string& t) override {
    return same_(f, t) ? CopyWatchingDisk::Rename(f, t) : Refused();
  }
  Status RenameNoReplace(const std::string& f, const std::string& t) override {
    return same_(f, t) ? CopyWatchingDisk::RenameNoReplace(f, t) : Refused();
  }
  Status HardLink(const std::string& f, const std::string& t) override {
    return same_(f, t) ? CopyWatchingDisk::HardLink(f, t) : Refused();
  }
  int refused = 0;  // renames and links that would have left their file system

 private:
  Status Refused() {
    ++refused;
    return Status::Error("cross-device", EXDEV);
  }
  SameFileSystem same_;
};

}  // namespace quvix::testing
