#pragma once
// A folder on a file system that keeps no modes, owners, access lists or hard
// links, as a USB key is: an exFAT image on a loop device mounted with
// exfat-fuse. Needs root, a free loop device, /dev/fuse and the tools; Why()
// says what was missing, for the test's skip message.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/testing/test_env.h"

namespace vocaris::testing {

// Started from a thread of its own: QProcess's child shares the starting
// thread's memory until it runs the tool (a vfork, unseen by ThreadSanitizer),
// after which the sanitizer no longer follows that thread's locks and reports
// races the test's later hand-overs do not have.
inline bool RunTool(const QString& program, const QStringList& args, QString* out = nullptr, QString* error = nullptr) {
  bool ok = false;
  std::thread([&] {
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(30000);
    if (error) *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok && out) *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  }).join();
  return ok;
}

// A folder on a file system without hard links: an exFAT image on a loop
// device mounted with exfat-fuse. Needs root, a free loop device and the
// tools; `why` says what was missing.
class TExfatImage {
public:
  TExfatImage() {
    if (::geteuid() != 0) {
      why_ = "needs root to attach a loop device";
      return;
    }
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"}) {
      if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
        why_ = std::string(tool) + " is not installed (tools/install-deps.sh installs exfatprogs and exfat-fuse)";
        return;
      }
    }
    if (!QFile::exists("/dev/fuse")) {
      why_ = "no /dev/fuse on this machine";
      return;
    }
    const QString image = TestRoot() + "/key.img";
    image_ = image;
    mountPoint_ = TestRoot() + "/key";
    QDir().mkpath(mountPoint_);
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(24 * 1024 * 1024)) {
      why_ = "cannot make the image file";
      return;
    }
    file.close();
    if (!RunTool("mkfs.exfat", {image})) {
      why_ = "mkfs.exfat failed";
      return;
    }
    if (!RunTool("losetup", {"-f", "--show", image}, &device_) || device_.isEmpty()) {
      why_ = "no free loop device";
      device_.clear();
      return;
    }
    if (!RunTool("mount.exfat-fuse", {device_, mountPoint_})) {
      why_ = "mount.exfat-fuse failed (FUSE refused here)";
      return;
    }
    mounted_ = true;
    // What this is for: the file system must refuse a second name.
    const QByteArray a = QFile::encodeName(mountPoint_ + "/a"), b = QFile::encodeName(mountPoint_ + "/b");
    QFile probe(mountPoint_ + "/a");
    if (probe.open(QIODevice::WriteOnly)) probe.close();
    if (::link(a.constData(), b.constData()) == 0) why_ = "the mounted image takes hard links after all";
    ::unlink(b.constData());
    ::unlink(a.constData());
  }
  // A test's end leaves nothing mounted nor attached: a failed unmount (a
  // descriptor of the process still leads under the mount point) or detach
  // fails the test, saying which.
  ~TExfatImage() {
    std::string why;
    if (!Release(&why)) ADD_FAILURE() << "the exFAT image at " << mountPoint_.toStdString() << ": " << why;
  }
  // Unmounts the image and detaches its loop device now; false, with the
  // step that failed and what the system said, otherwise. Only a device
  // that still carries this image is ever detached: once released, the
  // number may be given to another test's image at any moment.
  bool Release(std::string* why) {
    if (mounted_) {
      QString error;
      if (!RunTool("umount", {mountPoint_}, nullptr, &error)) {
        *why = "umount failed: " + error.toStdString();
        return false;
      }
      mounted_ = false;
    }
    if (device_.isEmpty()) return true;
    // The file system's daemon lets the device go a moment after the
    // unmount; a busy device is detached by the system once it does.
    QString error;
    bool asked = false;
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (!CarriesImage()) {
        device_.clear();
        return true;
      }
      // Asked once it took: the system then detaches the device itself
      // when released, and a later ask could meet another image there.
      if (!asked && attempt % 10 == 0) {
        error.clear();
        asked = RunTool("losetup", {"-d", device_}, nullptr, &error);
      }
      QThread::msleep(100);
    }
    *why = "the loop device " + device_.toStdString() + " still carries " + image_.toStdString() +
           " after 30 s; " + (asked ? std::string("losetup -d took it, to detach once released")
                                    : "losetup -d failed: " + error.toStdString()) +
           "; " + HoldersOfDevice();
    return false;
  }
  bool Usable() const { return mounted_ && why_.empty(); }
  const std::string& Why() const { return why_; }
  QString Path() const { return mountPoint_; }

private:
  // Whether the loop device still has this image behind it (the system's
  // own record of its backing file).
  bool CarriesImage() const {
    QFile backing("/sys/block/" + QFileInfo(device_).fileName() + "/loop/backing_file");
    if (!backing.open(QIODevice::ReadOnly)) return false;  // detached
    QString file = QString::fromLocal8Bit(backing.readAll()).trimmed();
    if (file.endsWith(" (deleted)")) file.chop(10);
    return file == image_ || file == QFileInfo(image_).canonicalFilePath();
  }
  // What still holds the device: mounts of it, and what the system lists.
  std::string HoldersOfDevice() const {
    QStringList held;
    QFile mounts("/proc/self/mountinfo");
    if (mounts.open(QIODevice::ReadOnly))
      for (const QByteArray& line : mounts.readAll().split('\n'))
        if (line.contains(" " + QFile::encodeName(device_) + " ")) held << "mounted: " + QString::fromLocal8Bit(line);
    const QDir holders("/sys/block/" + QFileInfo(device_).fileName() + "/holders");
    for (const QString& h : holders.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) held << "held by " + h;
    QString users;
    if (RunTool("fuser", {"-v", device_}, &users) && !users.isEmpty()) held << "open in: " + users.simplified();
    return held.isEmpty() ? std::string("no mount of it, no holder listed (a process still has it open)")
                          : held.join("; ").toStdString();
  }
  QString image_;
  QString mountPoint_, device_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace vocaris::testing
