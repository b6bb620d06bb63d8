// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/SharingRules.h"

#include <limits>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "platform/RealPath.h"

namespace korvel::files {
namespace {

// How long a snapshot's places and remembered real paths serve: long enough that a stream of
// small calls pays for none of them, short enough that a link the user makes counts at once.
constexpr std::chrono::seconds kSnapshotLife{2};
// Remembered real paths beyond this many are forgotten together.
constexpr std::size_t kMostRealFolders = 1024;
constexpr std::int64_t kUntilResumed = std::numeric_limits<std::int64_t>::max();

thread_local const CallRules* t_current = nullptr;

}  // namespace

struct SharingRules::Snapshot {
  std::shared_ptr<const SharingChoices> choices;
  ProtectedPaths places;
  std::chrono::steady_clock::time_point made;
};

Access SharingChoices::ForLibrary(std::string_view library) const {
  const std::string name = AsciiLower(library);
  if (name == "documents") return documents;
  if (name == "pictures" || name == "camera") return pictures;
  if (name == "music" || name == "alarms" || name == "ringtones") return music;
  if (name == "movies") return videos;
  if (name == "downloads") return downloads;
  if (name == "root") return whole_disk == Access::kOff ? Access::kOff : Access::kReadOnly;
  return Access::kOff;
}

SharingRules::SharingRules() : choices_(std::make_shared<const SharingChoices>()) {}

SharingRules::~SharingRules() = default;

SharingRules& SharingRules::Defaults() {
  static SharingRules defaults;
  return defaults;
}

void SharingRules::SetChoices(SharingChoices choices) {
  auto next = std::make_shared<const SharingChoices>(std::move(choices));
  const std::lock_guard lock(mutex_);
  choices_ = std::move(next);
  snapshot_.reset();
}

SharingChoices SharingRules::Choices() const {
  const std::lock_guard lock(mutex_);
  return *choices_;
}

void SharingRules::Pause(std::optional<Clock::time_point> until) {
  const std::int64_t end =
      until
          ? std::chrono::duration_cast<std::chrono::milliseconds>(until->time_since_epoch()).count()
          : kUntilResumed;
  // 0 means sharing: a pause that ends at the epoch has ended already.
  paused_until_ms_.store(end == 0 ? 1 : end);
}

void SharingRules::Resume() {
  paused_until_ms_.store(0);
}

std::optional<SharingRules::Clock::time_point> SharingRules::PausedUntil(
    Clock::time_point now) const {
  const std::int64_t end = paused_until_ms_.load();
  if (end == 0) return std::nullopt;
  if (end == kUntilResumed) return Clock::time_point::max();
  const Clock::time_point until{std::chrono::milliseconds(end)};
  if (now >= until) return std::nullopt;
  return until;
}

std::shared_ptr<const SharingRules::Snapshot> SharingRules::CurrentSnapshot() {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex_);
  if (!snapshot_ || now - snapshot_->made >= kSnapshotLife) {
    auto made = std::make_shared<Snapshot>();
    made->choices = choices_;
    made->places = ProtectedPaths::Find(choices_->protect_secrets, choices_->protected_folders);
    made->made = now;
    snapshot_ = std::move(made);
    real_folders_.clear();
    ++generation_;
  }
  return snapshot_;
}

std::string SharingRules::RealFolder(const std::string& native) {
  std::uint64_t generation;
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = real_folders_.find(native); found != real_folders_.end())
      return found->second;
    generation = generation_;
  }
  std::string real = fs::RealPath(native);
  const std::lock_guard lock(mutex_);
  // Not kept when a change came meanwhile: it may be what that change made untrue.
  if (generation == generation_) {
    if (real_folders_.size() >= kMostRealFolders) real_folders_.clear();
    real_folders_.emplace(native, real);
  }
  return real;
}

void SharingRules::ForgetRealPaths() {
  const std::lock_guard lock(mutex_);
  real_folders_.clear();
  ++generation_;
}

CallRules::CallRules(SharingRules& owner, std::shared_ptr<const SharingRules::Snapshot> snapshot,
                     bool checked)
    : owner_(&owner), snapshot_(std::move(snapshot)), checked_(checked) {}

Access CallRules::LibraryAccess(std::string_view library) const {
  return snapshot_->choices->ForLibrary(library);
}

bool CallRules::SecretsProtected() const {
  return checked_ && snapshot_->choices->protect_secrets;
}

const ProtectedPaths& CallRules::Protected() const {
  return snapshot_->places;
}

std::string CallRules::RealFolder(const std::string& native) const {
  return owner_->RealFolder(native);
}

std::string CallRules::RealPathOf(const std::string& native, bool link) const {
  if (link) return fs::RealPath(native);
  const std::string_view name = fs::NamePart(native);
  if (name.empty() || name == "." || name == "..") return owner_->RealFolder(native);
  std::string real = owner_->RealFolder(std::string(fs::FolderPart(native)));
  if (real.back() != '/') real += '/';
  real += name;
  return real;
}

void CallRules::NoteChange() const {
  changed_ = true;
  owner_->ForgetRealPaths();
}

bool CallRules::AtOrAboveHome(std::string_view real_folder) const {
  const std::string& home = snapshot_->places.Home();
  return real_folder == "/" || (!home.empty() && fs::IsAtOrBelow(home, real_folder));
}

const CallRules& CurrentRules() {
  if (t_current != nullptr) return *t_current;
  // No call's scope on this thread (a test or a fuzz target calling a handler itself): the
  // defaults, as they are now.
  SharingRules& defaults = SharingRules::Defaults();
  thread_local std::optional<CallRules> fallback;
  fallback.emplace(CallRules(defaults, defaults.CurrentSnapshot(), true));
  return *fallback;
}

SharingScope::SharingScope(SharingRules& rules)
    : rules_(rules, rules.CurrentSnapshot(), !rules.unchecked_.load()), outer_(t_current) {
  if (rules.PausedUntil()) throw EWSCFileSystemException(kSharingPaused);
  t_current = &rules_;
}

SharingScope::~SharingScope() {
  t_current = outer_;
  if (rules_.changed_) rules_.owner_->ForgetRealPaths();
}

}  // namespace korvel::files
