// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/WireFileSystem.h"

#include <cerrno>

#include "platform/BeneathPath.h"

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

}  // namespace

fs::EntryInfo Inspect(std::string_view path) {
  const std::optional<std::string> native = NativePath(path);
  return native ? fs::Inspect(*native) : fs::EntryInfo{};
}

bool IsFile(std::string_view path) {
  return Inspect(path).kind == fs::EntryKind::File;
}

bool IsDirectory(std::string_view path) {
  return Inspect(path).kind == fs::EntryKind::Directory;
}

std::int64_t FileSize(std::string_view path) {
  const std::optional<std::string> native = NativePath(path);
  return native ? fs::FileSize(*native) : -1;
}

std::vector<fs::DirectoryEntry> ListDirectory(std::string_view path) {
  const std::string native = NativeOrThrow(path);
  return TranslatingErrors([&] { return fs::ListDirectory(native); });
}

fs::File OpenForReading(std::string_view path) {
  const std::string native = NativeOrThrow(path);
  return TranslatingErrors([&] { return fs::OpenForReading(native); });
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

NativeBeneath Beneath(const LibraryPath& path) {
  const std::string folder = NativeOrThrow(path.folder);
  std::string relative = RelativeIn(folder, path.path);
  return TranslatingErrors([&] { return NativeBeneath{fs::Beneath(folder), std::move(relative)}; });
}

}  // namespace

void ReplaceContent(const LibraryPath& path, std::uint64_t size,
                    const std::function<void(fs::File& writer)>& produce, FileBeside* prepared) {
  const NativeBeneath target = Beneath(path);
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
  const NativeBeneath source = Beneath(from);
  const std::string target = RelativeIn(NativeOrThrow(from.folder), to);
  TranslatingErrors([&] { fs::Rename(source.root, source.relative, target); });
}

void DeleteFile(const LibraryPath& path) {
  const NativeBeneath target = Beneath(path);
  TranslatingErrors([&] { fs::DeleteFile(target.root, target.relative); });
}

void DeleteTree(const LibraryPath& path) {
  const NativeBeneath target = Beneath(path);
  TranslatingErrors([&] { fs::DeleteTree(target.root, target.relative); });
}

fs::TrashResult MoveToTrash(const LibraryPath& path, std::error_code& error) {
  const NativeBeneath target = Beneath(path);
  return TranslatingErrors([&] { return fs::MoveToTrash(target.root, target.relative, error); });
}

}  // namespace wire
}  // namespace korvel::files
