// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The account service's view of a device's files, through the gateway's own `filesystem.*`
// calls. Every operation sends its calls without waiting and hands its outcome to `done` on the
// gateway's thread once the device has answered, or has gone.

#include <functional>
#include <string>
#include <vector>

#include "gateway/AccountPages.h"

namespace korvel::gateway {

class DeviceLink;

struct DeviceOutcome {
  bool answered = false;  // false: the device went before it answered
  bool success = false;
  std::string message;  // the device's message when it failed
};

struct FolderListing : DeviceOutcome {
  std::vector<FolderEntry> entries;  // folders first, as the device lists them
};

struct FileContent : DeviceOutcome {
  std::string bytes;
};

// The eight libraries of well-known folders, in the order the workspace shows them.
const std::vector<LibraryLink>& WellKnownLibraries();
// The label of one of them; empty for any other name (the root library among them).
std::string LibraryLabel(const std::string& library);

// The well-known libraries whose folder exists on the device: those it can list.
void ListLibraries(DeviceLink& device, std::function<void(std::vector<LibraryLink>)> done);
// filesystem.dir.read of a folder.
void ReadFolder(DeviceLink& device, const std::string& library, const std::string& path,
                std::function<void(FolderListing)> done);
// filesystem.file.read of a file, its content decoded.
void ReadFile(DeviceLink& device, const std::string& library, const std::string& path,
              std::function<void(FileContent)> done);

}  // namespace korvel::gateway
