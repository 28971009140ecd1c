// The file systems a publishing test runs on: the test machine's own, a
// small tmpfs and a loop-mounted vfat image (when the tests run as root and
// the kernel can mount them), and the machine's own with the fault shim
// taking away O_TMPFILE, then RENAME_NOREPLACE, then linking as well, as on
// file systems that lack them.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "faultshim.h"
#include "testutil.h"

enum class FsKind { Disk, Tmpfs, Vfat, NoTmpfile, NoRenameNoReplace, NoLink };

inline const char* FsName(FsKind kind)
{
    switch (kind) {
    case FsKind::Disk: return "disk";
    case FsKind::Tmpfs: return "tmpfs";
    case FsKind::Vfat: return "vfat";
    case FsKind::NoTmpfile: return "noTmpfile";
    case FsKind::NoRenameNoReplace: return "noRenameNoReplace";
    case FsKind::NoLink: return "noLink";
    }
    return "?";
}

inline void PrintTo(FsKind kind, std::ostream* os)
{
    *os << FsName(kind);
}

inline bool KernelHas(const std::string& fs)
{
    std::ifstream list("/proc/filesystems");
    std::string line;
    while (std::getline(list, line))
        if (line.size() >= fs.size() && line.compare(line.size() - fs.size(), fs.size(), fs) == 0)
            return true;
    return false;
}

// A folder on the file system of the kind, gone again with the object; when
// it cannot be had, skip holds the reason.
struct FsFolder {
    TempDir base;
    std::string path;  // the folder to work in
    std::string skip;
    bool mounted = false;
    std::string rules;  // the shim's rules that make the kind, for ZOLT_FAULTS

    FsFolder(FsKind kind, const std::string& size = "8m")
    {
        path = base / "fs";
        mkdir(path.c_str(), 0755);
        zolt_faults_set("");
        if (kind == FsKind::Tmpfs || kind == FsKind::Vfat) {
            if (geteuid() != 0) {
                skip = "mounting needs root";
                return;
            }
            if (kind == FsKind::Tmpfs) {
                if (mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
                    skip = std::string("tmpfs cannot be mounted here: ") + strerror(errno);
                    return;
                }
            } else {
                if (!KernelHas("vfat")) {
                    skip = "the kernel has no vfat";
                    return;
                }
                std::string mkfs = FindTool("mkfs.vfat");
                if (mkfs.empty() && access("/usr/sbin/mkfs.vfat", X_OK) == 0)
                    mkfs = "/usr/sbin/mkfs.vfat";
                if (mkfs.empty()) {
                    skip = "mkfs.vfat is missing (dosfstools)";
                    return;
                }
                std::string image = base / "vfat.img";
                WriteWholeFile(image, "");
                if (truncate(image.c_str(), 16 * 1024 * 1024) != 0
                    || RunProgram({mkfs, image}).status != 0
                    || RunProgram({FindTool("mount"), "-o", "loop", image, path}).status != 0) {
                    skip = "the vfat image cannot be loop-mounted here";
                    return;
                }
            }
            mounted = true;
        }
        const std::string kindRules[] = {
            "", "", "",
            "tmpfile:" + path + ":EOPNOTSUPP",
            "tmpfile:" + path + ":EOPNOTSUPP;renameat2:" + path + ":EINVAL",
            "tmpfile:" + path + ":EOPNOTSUPP;renameat2:" + path + ":EINVAL;link:" + path + ":EPERM",
        };
        rules = kindRules[static_cast<int>(kind)];
        zolt_faults_set(rules.c_str());
    }
    ~FsFolder()
    {
        zolt_faults_set("");
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};
