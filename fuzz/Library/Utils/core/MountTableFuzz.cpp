// Fuzz target of the mount table reader: any text of /proc/self/mountinfo's form reads without
// harm, and every entry it gives has a mount point.
#include "Library/Utils/core/LibUtilsSystem.h"
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"

// Decodes the raw bytes as UTF-8, parses them into mount entries and works out the drive type of
// each, so that both steps meet arbitrary input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const TMountEntry& entry : ParseMountInfo(text)) {
        FuzzCheck(!entry.MountPoint.isEmpty(), "an entry without a mount point", data, size);
        // The result is dropped, as only getting through the call counts. The callback answers
        // true to any string, so the outcome does not depend on the machine's own devices.
        DriveTypeOfMount(entry, [](const QString&) { return true; });
    }
    return 0;
}

// Each seed is a whole table; the second has blanks in a mount point, written as the octal escape
// \040.
std::vector<std::string> FuzzSeeds() {
    return {
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "35 22 8:17 / /media/user/CARD rw,nosuid,nodev shared:2 - vfat /dev/sdb1 rw,uid=1000\n"
        "40 22 0:45 / /mnt/share rw - cifs //server/photos rw\n",
        "50 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
        "60 22 0:50 /sub /mnt/bind\\040with\\040blanks rw - ext4 /dev/sda2 rw\n",
        "1 2 3:4 / /x rw opt:1 opt:2 - tmpfs tmpfs rw\n",
    };
}

std::vector<std::string> FuzzDictionary() {
    return {" ",       "\n",   " - ", "\\040", "\\011",     "\\134",          "/",        "ext4", "vfat",
            "iso9660", "cifs", "nfs", "tmpfs", "/dev/sdb1", "//server/share", "shared:1", "rw",   "ro"};
}
