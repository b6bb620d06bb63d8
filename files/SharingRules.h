// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the file service may touch: the libraries the user shares and how, whether "root"
// reads the whole disk, the protected places (files/ProtectedPaths.h), and the pause. The
// client changes the choices and the pause on its main thread while the calls run on the
// worker and the connection's thread: each call works with one snapshot, taken when it
// begins, from its start to its end (SharingScope).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/ProtectedPaths.h"

namespace korvel::files {

enum class Access : std::uint8_t { kReadWrite, kReadOnly, kOff };

// The user's choices, as conf.ini's section "partage" holds them.
struct SharingChoices {
  Access documents = Access::kReadWrite;
  Access pictures = Access::kReadWrite;  // also "camera"
  Access music = Access::kReadWrite;     // also "alarms" and "ringtones"
  Access videos = Access::kReadWrite;    // the library "movies"
  Access downloads = Access::kReadWrite;
  // "root", which never changes anything: kReadWrite counts as kReadOnly.
  Access whole_disk = Access::kReadOnly;
  // The table of protected places and the rule against changes through hidden folders.
  bool protect_secrets = true;
  // More folders to protect: absolute native paths. They count whatever protect_secrets says.
  std::vector<std::string> protected_folders;

  // The access of a library, its name compared without regard to case; kOff for a name that
  // is no library.
  Access ForLibrary(std::string_view library) const;

  bool operator==(const SharingChoices&) const = default;
};

// The refusals of the rules (wire texts, kept verbatim).
inline constexpr char kSharingPaused[] = "Partage suspendu sur cet ordinateur";
inline constexpr char kSharedReadOnly[] =
    "Accès refusé : cette bibliothèque est partagée en lecture seule";
inline constexpr char kAccessDenied[] = "Accès refusé";

class CallRules;

// What the rules know of a folder, found by its native path: where it really is, whether it is
// a protected place (or lies in one), whether it is the home folder or above it, and the names
// of the protected places directly in it.
struct FolderFacts {
  std::string real;
  bool protected_place = false;
  bool at_or_above_home = false;
  std::vector<std::string> protected_names;
};

class SharingRules {
 public:
  using Clock = std::chrono::system_clock;

  SharingRules();
  ~SharingRules();
  SharingRules(const SharingRules&) = delete;
  SharingRules& operator=(const SharingRules&) = delete;

  // Calls that begin from now on follow these choices.
  void SetChoices(SharingChoices choices);
  SharingChoices Choices() const;

  // Suspends sharing until `until`, or until Resume() when nothing: every call that begins
  // meanwhile is refused with kSharingPaused. Kept nowhere: a program that starts shares.
  void Pause(std::optional<Clock::time_point> until);
  void Resume();
  // When the pause in force at `now` ends (Clock::time_point::max() for one until resumed);
  // nothing while sharing.
  std::optional<Clock::time_point> PausedUntil(Clock::time_point now = Clock::now()) const;

  // For a benchmark's runs without the checks of the paths: libraries by the folders as they
  // are named, nothing protected. The program never calls it.
  void SetUncheckedForBenchmark(bool unchecked) { unchecked_.store(unchecked); }

  // The rules that the calls run with when no SharingScope says otherwise (the defaults).
  static SharingRules& Defaults();

 private:
  friend class CallRules;
  friend class SharingScope;
  friend const CallRules& CurrentRules();
  struct Snapshot;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };

  // The snapshot for a call beginning now, made anew once it is older than a moment: places
  // appear and links change while the program runs.
  std::shared_ptr<const Snapshot> CurrentSnapshot();
  std::shared_ptr<const FolderFacts> Folder(std::string_view native, const Snapshot& snapshot);
  void ForgetFolders();

  mutable std::mutex mutex_;
  std::shared_ptr<const SharingChoices> choices_;
  std::shared_ptr<const Snapshot> snapshot_;
  // What is known of folders by their native path, for the calls of the snapshot's moment.
  // Every change a call makes clears it: the gateway's renames must never leave a folder's old
  // meaning behind.
  std::unordered_map<std::string, std::shared_ptr<const FolderFacts>, TextHash, std::equal_to<>>
      folders_;
  std::uint64_t generation_ = 0;
  // Milliseconds since the epoch when the pause ends; 0 while sharing; the largest value until
  // resumed.
  std::atomic<std::int64_t> paused_until_ms_{0};
  std::atomic<bool> unchecked_{false};
};

// The rules of the call that runs on this thread (see SharingScope).
class CallRules {
 public:
  // False in a benchmark's runs without the checks.
  bool Checked() const { return checked_; }
  Access LibraryAccess(std::string_view library) const;
  bool SecretsProtected() const;
  const ProtectedPaths& Protected() const;
  // What is known of a native folder, remembered for a moment.
  std::shared_ptr<const FolderFacts> Folder(std::string_view native) const;
  // True when a native path really leads to a protected place; `link` tells whether its last
  // component is a link. Always false in a benchmark's runs without the checks.
  bool IsProtected(std::string_view native, bool link) const;
  // True for the home folder, "/" and every folder that holds the home.
  bool AtOrAboveHome(std::string_view real_folder) const;
  // The call is about to change the file system: what was remembered of it is forgotten now
  // and again at the call's end.
  void NoteChange() const;

 private:
  friend class SharingRules;
  friend class SharingScope;
  friend const CallRules& CurrentRules();
  CallRules(SharingRules& owner, std::shared_ptr<const SharingRules::Snapshot> snapshot,
            bool checked);

  SharingRules* owner_;
  std::shared_ptr<const SharingRules::Snapshot> snapshot_;
  bool checked_;
  mutable bool changed_ = false;
  // The folder the call looked at last: a call looks at its library's folder and at the
  // folder of its path, most often the same, several times.
  mutable std::string last_folder_;
  mutable std::shared_ptr<const FolderFacts> last_facts_;
};

// The rules of the call that runs on this thread: those of the innermost SharingScope, else
// the defaults.
const CallRules& CurrentRules();

// Puts a call under the rules of `rules` on this thread from its start to its end. Refuses
// the call (EWSCFileSystemException, kSharingPaused) while sharing is paused.
class SharingScope {
 public:
  explicit SharingScope(SharingRules& rules);
  ~SharingScope();
  SharingScope(const SharingScope&) = delete;
  SharingScope& operator=(const SharingScope&) = delete;

 private:
  CallRules rules_;
  const CallRules* outer_;
};

}  // namespace korvel::files
