// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/WireFileSystem.h"

#include <algorithm>
#include <cerrno>

#include "files/SharingRules.h"
#include "platform/BeneathPath.h"
#include "platform/RealPath.h"

namespace korvel::files {

std::optional<std::string> NativePath(std::string_view path) {
  if (path.size() < 3 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\')
    return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string native(path.substr(2));
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::string ProgramPath(std::string_view native) {
  std::string path = "C:";
  path += native;
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (path[i] == '/') path[i] = '\\';
  }
  if (path.size() == 2) path += '\\';
  return path;
}

std::string ErrorMessage(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "Accès refusé";
    case ENOENT:
      return "Fichier ou répertoire introuvable";
    case EEXIST:
      return "Un fichier ou un répertoire de ce nom existe déjà";
    case ENOTDIR:
      return "Un élément du chemin n'est pas un répertoire";
    case EISDIR:
      return "Le chemin désigne un répertoire";
    case ENOTEMPTY:
      return "Le répertoire n'est pas vide";
    case EBUSY:
    case ETXTBSY:
      return "Le fichier est en cours d'utilisation";
    case ENOSPC:
      return "Espace disque insuffisant";
    case EDQUOT:
      return "Quota d'espace disque dépassé";
    case EFBIG:
      return "Fichier trop volumineux";
    case EROFS:
      return "Le disque est en lecture seule";
    case ENAMETOOLONG:
      return "Nom de fichier ou chemin d'accès trop long";
    case ELOOP:
      return "Trop de niveaux de liens symboliques";
    case EMFILE:
    case ENFILE:
      return "Trop de fichiers ouverts";
    case EXDEV:
      return "Déplacement impossible vers un autre disque";
    case EIO:
      return "Erreur d'entrée/sortie";
    case EINVAL:
      return "Paramètre incorrect";
    case ENOMEM:
      return "Mémoire insuffisante";
    default:
      return "Erreur du système de fichiers (code " + std::to_string(error) + ")";
  }
}

void ThrowInOutError(int error) {
  throw EInOutError(ErrorMessage(error));
}

namespace wire {
namespace {

std::string NativeOrThrow(std::string_view path) {
  std::optional<std::string> native = NativePath(path);
  if (!native) ThrowInOutError(ENOENT);
  return std::move(*native);
}

// True when the path really leads to a protected place (files/ProtectedPaths.h), which
// answers as a path that does not exist; `link` tells whether its last component is a link.
bool IsProtectedPlace(const std::string& native, bool link) {
  return CurrentRules().IsProtected(native, link);
}

}  // namespace

fs::EntryInfo Inspect(std::string_view path) {
  const std::optional<std::string> native = NativePath(path);
  if (!native) return {};
  fs::EntryInfo info = fs::Inspect(*native);
  if (info.kind != fs::EntryKind::None && IsProtectedPlace(*native, info.link)) return {};
  return info;
}

bool IsFile(std::string_view path) {
  return Inspect(path).kind == fs::EntryKind::File;
}

bool IsDirectory(std::string_view path) {
  return Inspect(path).kind == fs::EntryKind::Directory;
}

std::int64_t FileSize(std::string_view path) {
  const std::optional<std::string> native = NativePath(path);
  if (!native) return -1;
  bool link = false;
  const std::int64_t size = fs::FileSize(*native, &link);
  return size >= 0 && IsProtectedPlace(*native, link) ? -1 : size;
}

std::vector<fs::DirectoryEntry> ListDirectory(std::string_view path) {
  const std::string native = NativeOrThrow(path);
  std::vector<fs::DirectoryEntry> entries =
      TranslatingErrors([&] { return fs::ListDirectory(native); });
  const CallRules& rules = CurrentRules();
  if (!rules.Checked()) return entries;
  const std::shared_ptr<const FolderFacts> folder = rules.Folder(native);
  if (folder->protected_place) ThrowInOutError(ENOENT);
  // The protected entries of the folder by their names, and any link that leads to one.
  const std::vector<std::string>& names = folder->protected_names;
  std::erase_if(entries, [&](const fs::DirectoryEntry& e) {
    return std::find(names.begin(), names.end(), e.name) != names.end() ||
           (e.link && rules.Protected().Covers(fs::RealPath(folder->real + "/" + e.name)));
  });
  return entries;
}

fs::File OpenForReading(std::string_view path) {
  const std::string native = NativeOrThrow(path);
  fs::File file = TranslatingErrors([&] { return fs::OpenForReading(native); });
  // Decided on what was opened, whatever changed since the path was looked at.
  const CallRules& rules = CurrentRules();
  if (rules.Checked()) {
    std::string real = fs::RealPathOf(file.Descriptor());
    if (real.empty()) real = fs::RealPath(native);
    if (rules.Protected().Covers(real)) ThrowInOutError(ENOENT);
  }
  return file;
}

namespace {

// A library path as the platform takes it: the folder, and the path's rest inside it.
struct NativeBeneath {
  fs::Beneath root;
  std::string relative;
};

std::string RelativeIn(const std::string& folder, std::string_view path) {
  const std::string native = NativeOrThrow(path);
  const bool inside = native.compare(0, folder.size(), folder) == 0 &&
                      (native.size() == folder.size() || native[folder.size()] == '/' ||
                       (!folder.empty() && folder.back() == '/'));
  if (!inside) ThrowInOutError(EACCES);
  return native.substr(folder.size());
}

// The native folder without a trailing separator ("/" stays).
std::string_view FolderText(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// True when a segment of a path inside the library, before its last, is a hidden folder.
bool ThroughHiddenFolder(std::string_view relative) {
  relative = FolderText(relative);
  for (std::size_t start = 0;;) {
    const std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) return false;
    const std::string_view segment = relative.substr(start, end - start);
    if (segment.size() > 1 && segment.front() == '.' && segment != "..") return true;
    start = end + 1;
  }
}

bool IsHiddenName(std::string_view relative) {
  const std::string_view name = fs::NamePart(FolderText(relative));
  return name.size() > 1 && name.front() == '.' && name != "..";
}

// The real path of the entry a change acts on: its folder's real path and its own name, so
// that a link is the link itself; `followed` for a change made through a link, to where it
// leads.
std::string RealEntry(const std::string& native, bool followed) {
  const std::string_view entry = FolderText(native);
  const std::string_view name = fs::NamePart(entry);
  if (followed || name.empty() || name == "." || name == "..") return fs::RealPath(native);
  std::string real = fs::RealPath(std::string(fs::FolderPart(entry)));
  if (real.back() != '/') real += '/';
  real += name;
  return real;
}

enum class Change { kEntry, kThroughLinks, kWhole };

// What the rules say of a change of `native`, `relative` in the library folder whose real path
// is `real_folder`: nothing protected is changed (it does not exist for the gateway), nothing
// that holds a protected place is moved or deleted whole, and nothing changes through a hidden
// folder (.git/config, .config/autostart/...), by the path's name or where it really leads.
void CheckChange(const CallRules& rules, const std::string& real_folder, const std::string& native,
                 const std::string& relative, Change change) {
  const std::string real = RealEntry(native, change == Change::kThroughLinks);
  if (rules.Protected().Covers(real)) ThrowInOutError(ENOENT);
  if (change == Change::kWhole && rules.Protected().HoldsAny(real)) ThrowInOutError(EACCES);
  if (!rules.SecretsProtected()) return;
  if (ThroughHiddenFolder(relative) ||
      (fs::IsAtOrBelow(real, real_folder) &&
       ThroughHiddenFolder(std::string_view(real).substr(real_folder.size()))))
    throw EWSCFileSystemException(kAccessDenied);
}

// The library folder's real path, looked at afresh for a change: one that is now the home
// folder or above it (a link swapped since the call began) is refused.
std::string RealLibraryFolder(const CallRules& rules, const std::string& folder) {
  rules.NoteChange();
  std::string real = fs::RealPath(folder);
  if (rules.AtOrAboveHome(real)) ThrowInOutError(EACCES);
  return real;
}

NativeBeneath Beneath(const LibraryPath& path, Change change = Change::kEntry) {
  const std::string folder = NativeOrThrow(path.folder);
  std::string relative = RelativeIn(folder, path.path);
  const CallRules& rules = CurrentRules();
  std::string real_folder;
  if (rules.Checked()) {
    real_folder = RealLibraryFolder(rules, folder);
    CheckChange(rules, real_folder, NativeOrThrow(path.path), relative, change);
  }
  NativeBeneath target = TranslatingErrors([&] {
    return NativeBeneath{fs::Beneath(folder), std::move(relative)};
  });
  // What was opened must be that real folder, whatever a link swapped in its place since
  // would make of it (the home folder, say): the boundary of the change is the folder the
  // rules looked at.
  if (rules.Checked()) {
    const std::string opened = fs::RealPathOf(target.root.Descriptor());
    if (!opened.empty() && opened != real_folder) ThrowInOutError(EACCES);
  }
  return target;
}

}  // namespace

void ReplaceContent(const LibraryPath& path, std::uint64_t size,
                    const std::function<void(fs::File& writer)>& produce, FileBeside* prepared) {
  const NativeBeneath target = Beneath(path, Change::kThroughLinks);
  TranslatingErrors(
      [&] { fs::ReplaceContent(target.root, target.relative, size, produce, prepared); });
}

std::unique_ptr<FileBeside> NewFileBeside(const LibraryPath& path, unsigned mode) {
  const NativeBeneath target = Beneath(path);
  return TranslatingErrors([&] {
    const fs::Beneath::Parent parent = target.root.ParentOf(target.relative);
    // The library folder itself has no folder beside it inside the library.
    if (parent.name.empty()) ThrowInOutError(EISDIR);
    return std::make_unique<FileBeside>(parent.directory.Descriptor(), parent.name, mode);
  });
}

void CreateFile(const LibraryPath& path, const std::function<void(fs::File& writer)>& produce,
                FileBeside* prepared) {
  const NativeBeneath target = Beneath(path);
  TranslatingErrors([&] { fs::CreateFile(target.root, target.relative, produce, prepared); });
}

void CheckNewFile(const LibraryPath& path) {
  const NativeBeneath target = Beneath(path);
  TranslatingErrors([&] { fs::CheckNewFile(target.root, target.relative); });
}

void CreateDirectories(const LibraryPath& path) {
  const NativeBeneath target = Beneath(path);
  TranslatingErrors([&] { fs::CreateDirectories(target.root, target.relative); });
}

void Rename(const LibraryPath& from, std::string_view to) {
  const bool directory = fs::IsDirectory(NativeOrThrow(from.path));
  // The new name is checked as a change of its own, in the same library.
  Beneath(from.With(std::string(to)));
  const NativeBeneath source = Beneath(from, directory ? Change::kWhole : Change::kEntry);
  const std::string target = RelativeIn(source.root.Folder(), to);
  // A hidden folder renamed, or a folder given a hidden name, would carry changes into one.
  if (directory && CurrentRules().SecretsProtected() &&
      (IsHiddenName(source.relative) || IsHiddenName(target)))
    throw EWSCFileSystemException(kAccessDenied);
  TranslatingErrors([&] { fs::Rename(source.root, source.relative, target); });
}

void DeleteFile(const LibraryPath& path) {
  const NativeBeneath target = Beneath(path);
  TranslatingErrors([&] { fs::DeleteFile(target.root, target.relative); });
}

void DeleteTree(const LibraryPath& path) {
  const NativeBeneath target = Beneath(path, Change::kWhole);
  TranslatingErrors([&] { fs::DeleteTree(target.root, target.relative); });
}

fs::TrashResult MoveToTrash(const LibraryPath& path, std::error_code& error) {
  const NativeBeneath target = Beneath(path, Change::kWhole);
  return TranslatingErrors([&] { return fs::MoveToTrash(target.root, target.relative, error); });
}

}  // namespace wire
}  // namespace korvel::files
