// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/SharingRules.h"

#include <algorithm>
#include <limits>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "platform/RealPath.h"

namespace korvel::files {
namespace {

// How long a snapshot's places and remembered real paths serve: long enough that a stream of
// small calls pays for none of them, short enough that a link the user makes counts at once.
constexpr std::chrono::seconds kSnapshotLife{2};
// Folders remembered beyond this many are forgotten together.
constexpr std::size_t kMostFolders = 1024;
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
    folders_.clear();
    ++generation_;
  }
  return snapshot_;
}

std::shared_ptr<const FolderFacts> SharingRules::Folder(std::string_view native,
                                                        const Snapshot& snapshot) {
  std::uint64_t generation;
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = folders_.find(native); found != folders_.end()) return found->second;
    generation = generation_;
  }
  auto facts = std::make_shared<FolderFacts>();
  facts->real = fs::RealPath(std::string(native));
  facts->protected_place = snapshot.places.Covers(facts->real);
  const std::string& home = snapshot.places.Home();
  facts->at_or_above_home =
      facts->real == "/" || (!home.empty() && fs::IsAtOrBelow(home, facts->real));
  for (const std::string_view name : snapshot.places.NamesIn(facts->real))
    facts->protected_names.emplace_back(name);
  const std::lock_guard lock(mutex_);
  // Not kept when a change came meanwhile: it may be what that change made untrue.
  if (generation == generation_) {
    if (folders_.size() >= kMostFolders) folders_.clear();
    folders_.emplace(std::string(native), facts);
  }
  return facts;
}

void SharingRules::ForgetFolders() {
  const std::lock_guard lock(mutex_);
  folders_.clear();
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

std::shared_ptr<const FolderFacts> CallRules::Folder(std::string_view native) const {
  if (last_facts_ && native == last_folder_) return last_facts_;
  last_facts_ = owner_->Folder(native, *snapshot_);
  last_folder_ = native;
  return last_facts_;
}

bool CallRules::IsProtected(std::string_view native, bool link) const {
  if (!checked_) return false;
  if (link) return Protected().Covers(fs::RealPath(std::string(native)));
  std::string_view entry = native;
  while (entry.size() > 1 && entry.back() == '/') entry.remove_suffix(1);
  const std::string_view name = fs::NamePart(entry);
  if (name.empty() || name == "." || name == "..") return Folder(native)->protected_place;
  // The folder that holds it, remembered, and its name there: what is no link costs no call.
  const std::shared_ptr<const FolderFacts> folder = Folder(fs::FolderPart(entry));
  return folder->protected_place ||
         std::find(folder->protected_names.begin(), folder->protected_names.end(), name) !=
             folder->protected_names.end();
}

void CallRules::NoteChange() const {
  changed_ = true;
  last_facts_.reset();
  owner_->ForgetFolders();
}

bool CallRules::AtOrAboveHome(std::string_view real_folder) const {
  const std::string& home = snapshot_->places.Home();
  return real_folder == "/" || (!home.empty() && fs::IsAtOrBelow(home, real_folder));
}

const CallRules& CurrentRules() {
  if (t_current != nullptr) return *t_current;
  // No call's scope on this thread (a test or a fuzz target calling a handler itself): the
  // defaults. Their rules are made anew with each new snapshot, and the ones before stay until
  // the next, so that what a caller holds of them outlives a use that renews them; with no call
  // to tell apart, the folder looked at last is not kept from one use to the next.
  SharingRules& defaults = SharingRules::Defaults();
  thread_local std::unique_ptr<CallRules> current, previous;
  std::shared_ptr<const SharingRules::Snapshot> snapshot = defaults.CurrentSnapshot();
  if (!current || current->snapshot_ != snapshot) {
    previous = std::move(current);
    current.reset(new CallRules(defaults, std::move(snapshot), true));
  }
  current->last_facts_.reset();
  return *current;
}

SharingScope::SharingScope(SharingRules& rules)
    : rules_(rules, rules.CurrentSnapshot(), !rules.unchecked_.load()), outer_(t_current) {
  if (rules.PausedUntil()) throw EWSCFileSystemException(kSharingPaused);
  t_current = &rules_;
}

SharingScope::~SharingScope() {
  t_current = outer_;
  if (rules_.changed_) rules_.owner_->ForgetFolders();
}

}  // namespace korvel::files
