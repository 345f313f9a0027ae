#pragma once

// The pure parts of the drive logic, kept apart so they can be checked on data, and a way to
// build the real file system over a chosen drive list.

#include <functional>
#include <string_view>

#include "platform/files/file_system.h"

namespace pelora::platform {

// The drives described by a /proc/self/mountinfo text: "/" first, then the mount points under
// /home, /media, /mnt and /run/media that hold real file systems, sorted by root.
std::vector<Drive> parseMountInfo(std::string_view text);

// The root in drives that is the longest whole-component prefix of path ("/mnt/usb" is not a
// prefix of "/mnt/usbx"); "/" when none is. Purely lexical: path is not resolved.
QString longestRoot(const std::vector<Drive>& drives, const QString& path);

// A root as it is compared: trailing slashes dropped, "/" kept.
QString withoutTrailingSlash(const QString& root);

using DriveSource = std::function<std::vector<Drive>()>;

// The real file system, taking its drive list from source instead of the mount table.
std::unique_ptr<FileSystem> makeRealFileSystem(DriveSource source);

}  // namespace pelora::platform
