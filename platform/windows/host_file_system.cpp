// The Windows back end of the file services. Handles are slots of one process-wide table of
// Windows handles. Every file is opened with full sharing, as POSIX opens share, so a name can be
// renamed over while open; reads and writes are positioned; locks are LockFileEx locks on the
// whole file, dropped when the handle closes or the process ends. Only files on a disk are
// opened: device names (NUL, CON, COM1...) never, and a symbolic link only where its maker is
// this account or the system's administrators.
#include "platform/host_file_system.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/windows/handle_table.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

std::wstring Wide(const std::string& path) { return Utf8ToWide(path); }

// The parent of a path as the tests of a missing path need it ("" when there is none).
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// A Windows error as the errno the callers know; a missing path whose parent is a file is
// ENOTDIR, as on POSIX.
int ErrnoOf(DWORD error, const std::string& path = {}) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_PATH_NOT_FOUND: {
      const std::string parent = ParentOf(path);
      while (!parent.empty()) {
        const DWORD attributes = GetFileAttributesW(Wide(parent).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) break;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
      }
      // A parent that is missing or itself below a file: the first that exists says.
      for (std::string up = ParentOf(parent); !up.empty(); up = ParentOf(up)) {
        const DWORD attributes = GetFileAttributesW(Wide(up).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
      }
      return ENOENT;
    }
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

int LastErrno(const std::string& path = {}) { return ErrnoOf(GetLastError(), path); }

// A DOS device name as the last component (NUL, CON, PRN, AUX, COM1..9, LPT1..9, with any
// extension), or a path into the device namespace: the system would open the device.
bool NamesADevice(const std::string& path) {
  if (path.rfind("//./", 0) == 0 || path.rfind("\\\\.\\", 0) == 0 || path.rfind("//?/", 0) == 0 ||
      path.rfind("\\\\?\\", 0) == 0) {
    return true;
  }
  const std::size_t slash = path.find_last_of("/\\:");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "NUL" || name == "CON" || name == "PRN" || name == "AUX" || name == "CONIN$" ||
      name == "CONOUT$") {
    return true;
  }
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

// The owner of an open object is this process's user, the administrators or the system: the
// accounts whose links may be followed.
bool OwnedByUsOrTheSystem(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool trusted = IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                 IsWellKnownSid(owner, WinLocalSystemSid);
  HANDLE token = nullptr;
  if (!trusted && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD length = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
      trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return trusted;
}

// This process's user as an SDDL account string ("S-1-5-21-..."), empty when unknown.
std::wstring OwnUserSid() {
  std::wstring text;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return text;
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD length = 0;
  LPWSTR sid = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

// Rights for a new file that holds other files' bytes or the users' names: this account, the
// administrators and the system only, never what the folder would hand down to anyone who may
// read it.
struct PrivateRights {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  PrivateRights() {
    const std::wstring user = OwnUserSid();
    if (user.empty()) return;
    // A protected list: full access for the user, the administrators and the system.
    const std::wstring sddl = L"D:P(A;;FA;;;" + user + L")(A;;FA;;;BA)(A;;FA;;;SY)";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &attributes.lpSecurityDescriptor, nullptr);
  }
  ~PrivateRights() { LocalFree(attributes.lpSecurityDescriptor); }
  SECURITY_ATTRIBUTES* get() {
    return attributes.lpSecurityDescriptor != nullptr ? &attributes : nullptr;
  }
};

// Which links an open follows: none (a link at the name is ELOOP), or those made by this
// account, the administrators or the system (another's is ELOOP, or kErrorForeignLink for the
// modes of the board's files, which say so).
enum LinkRule { LinksRefused, LinksTrusted, LinksOwnOrForeign };

struct OpenRequest {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  LinkRule links = LinksTrusted;
  bool private_rights = false;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The removal that takes the name at once (Windows 10 1607 on), which the compiler's headers
// offer only for later targets: the information class and its two flags.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosix = 0x2;

// The name opened as asked, kept only when it is a file on a disk; a link is opened itself first
// and followed only when its owner may be trusted.
int OpenRegular(const std::string& path, const OpenRequest& request, int* handle) {
  if (NamesADevice(path)) return kErrorNotRegular;
  const std::wstring name = Wide(path);
  PrivateRights rights;
  SECURITY_ATTRIBUTES* security = request.private_rights ? rights.get() : nullptr;
  HANDLE h = CreateFileW(name.c_str(), request.access, kShareAll, security, request.disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION &&
      (request.access & GENERIC_WRITE) != 0 && request.disposition == OPEN_EXISTING) {
    // Another program holds the file and shares no writing (a node under NTVDM): held for
    // reading until the first write, so the look for other holders is what tells the run.
    h = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Another program holds the file and shares not even reading (DOS deny-all): it is in use,
    // not barred to this account.
    if (error == ERROR_SHARING_VIOLATION) return kErrorHeldElsewhere;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return EISDIR;
    }
    return ErrnoOf(error, path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  int err = 0;
  if (!GetFileInformationByHandle(h, &info)) {
    err = LastErrno();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    err = EISDIR;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (request.links == LinksRefused) {
      err = ELOOP;
    } else if (!OwnedByUsOrTheSystem(h)) {
      err = request.links == LinksOwnOrForeign ? kErrorForeignLink : ELOOP;
    } else {
      CloseHandle(h);
      h = CreateFileW(name.c_str(), request.access, kShareAll, security, request.disposition,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) return LastErrno(path);
      if (!GetFileInformationByHandle(h, &info)) {
        err = LastErrno();
      } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        err = EISDIR;
      }
    }
  }
  if (err == 0 && GetFileType(h) != FILE_TYPE_DISK) err = kErrorNotRegular;
  if (err != 0) {
    CloseHandle(h);
    return err;
  }
  *handle = StoreHandle(h, (request.access & GENERIC_WRITE) != 0);
  return 0;
}

// What the callers read of a file's metadata. Windows decides access by the file's rights list,
// not by mode bits: a file shows as its owner's to read and, unless read-only, to write, so no
// check on group or other bits refuses it; owner and group are 0.
void FillInfo(const BY_HANDLE_FILE_INFORMATION& info, DWORD type, FileInfo* out) {
  out->is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  out->is_regular = !out->is_directory && !out->is_link && type == FILE_TYPE_DISK;
  const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out->mode = (read_only ? 0400u : 0600u) | (out->is_directory ? 0100u : 0u);
  out->uid = 0;
  out->gid = 0;
  out->links = info.nNumberOfLinks;
  out->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out->device = info.dwVolumeSerialNumber;
  out->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Where an open object lies, with "/" separators: "C:/PCB/MAIN/USERS",
// "//server/share/PCB/MAIN/USERS"; ENOENT once it was removed.
int FinalPath(HANDLE h, std::string* path) {
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    return ENOENT;
  }
  std::wstring name(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= name.size()) return LastErrno();
  name.resize(n);
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    name = L"\\\\" + name.substr(8);
  } else if (name.rfind(L"\\\\?\\", 0) == 0) {
    name = name.substr(4);
  }
  std::replace(name.begin(), name.end(), L'\\', L'/');
  *path = WideToUtf8(name);
  return 0;
}

// The metadata of a name, following links (or not), without opening it for reading or writing:
// a query open conflicts with no other program's sharing.
int StatName(const std::string& path, bool follow, FileInfo* info) {
  if (NamesADevice(path)) {
    *info = FileInfo{};
    info->is_regular = false;
    return 0;
  }
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno(path);
  BY_HANDLE_FILE_INFORMATION by_handle{};
  const bool ok = GetFileInformationByHandle(h, &by_handle) != 0;
  const int err = ok ? 0 : LastErrno();
  if (ok) FillInfo(by_handle, GetFileType(h), info);
  CloseHandle(h);
  return err;
}

// A positioned read or write at this offset of the file (the handle's own position unused).
OVERLAPPED At(std::uint64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

// One call's share of what is left: ReadFile and WriteFile take a DWORD length.
DWORD Piece(std::size_t left) { return static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)); }

}  // namespace

int HostFileSystem::DoOpen(const std::string& path, OpenMode mode, int* handle) {
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  switch (mode) {
    case OpenRead:
      return OpenRegular(path, {GENERIC_READ, OPEN_EXISTING}, handle);
    case OpenReadWrite:
      return OpenRegular(path, {kReadWrite, OPEN_EXISTING}, handle);
    case OpenCreate: {
      // Emptied when it is there, else made; a new name is made with CREATE_NEW, so nothing is
      // made through a link that leads nowhere.
      for (int attempt = 0; attempt < 2; ++attempt) {
        const int err = OpenRegular(path, {kReadWrite, TRUNCATE_EXISTING}, handle);
        if (err != ENOENT) return err;
        const int made = OpenRegular(path, {kReadWrite, CREATE_NEW}, handle);
        if (made != EEXIST) return made;
      }
      return kErrorNotRegular;
    }
    case OpenCreateExclusive:
      return OpenRegular(path, {kReadWrite, CREATE_NEW}, handle);
    case OpenCreatePrivate:
      return OpenRegular(path, {kReadWrite, CREATE_NEW, LinksTrusted, true}, handle);
    case OpenLockFile: {
      const int err = OpenRegular(path, {kReadWrite, OPEN_ALWAYS, LinksRefused}, handle);
      if (err != EACCES && err != EROFS) return err;
      return OpenRegular(path, {GENERIC_READ, OPEN_EXISTING, LinksRefused}, handle);
    }
    case OpenAppendNoFollow:
      return OpenRegular(path, {kReadWrite, OPEN_ALWAYS, LinksRefused, true}, handle);
    case OpenReadNoFollow:
      return OpenRegular(path, {GENERIC_READ, OPEN_EXISTING, LinksRefused}, handle);
    case OpenReadOwnLinks:
      return OpenRegular(path, {GENERIC_READ, OPEN_EXISTING, LinksOwnOrForeign}, handle);
    case OpenReadWriteOwnLinks:
      return OpenRegular(path, {kReadWrite, OPEN_EXISTING, LinksOwnOrForeign}, handle);
  }
  return EINVAL;
}

int HostFileSystem::DoRead(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                           std::size_t* got) {
  const HandleSlot slot = FindHandle(handle);
  if (slot.handle == INVALID_HANDLE_VALUE) return EBADF;
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED at = At(offset + done);
    const DWORD part = Piece(buffer.size() - done);
    DWORD n = 0;
    if (!ReadFile(slot.handle, buffer.data() + done, part, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastErrno();
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return 0;
}

int HostFileSystem::DoWrite(int handle, std::uint64_t offset, std::span<const std::uint8_t> data) {
  DWORD error = 0;
  const HANDLE h = WritingHandle(handle, &error);
  if (h == INVALID_HANDLE_VALUE) return error == ERROR_INVALID_HANDLE ? EBADF : ErrnoOf(error);
  std::size_t done = 0;
  while (done < data.size()) {
    OVERLAPPED at = At(offset + done);
    const DWORD part = Piece(data.size() - done);
    DWORD n = 0;
    if (!WriteFile(h, data.data() + done, part, &n, &at)) return LastErrno();
    if (n == 0) return ENOSPC;
    done += n;
  }
  return 0;
}

int HostFileSystem::DoSize(int handle, std::uint64_t* size) {
  const HandleSlot slot = FindHandle(handle);
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(slot.handle, &n)) return LastErrno();
  *size = static_cast<std::uint64_t>(n.QuadPart);
  return 0;
}

int HostFileSystem::DoInfo(int handle, FileInfo* info) {
  const HandleSlot slot = FindHandle(handle);
  BY_HANDLE_FILE_INFORMATION by_handle{};
  if (!GetFileInformationByHandle(slot.handle, &by_handle)) return LastErrno();
  FillInfo(by_handle, GetFileType(slot.handle), info);
  return 0;
}

int HostFileSystem::DoPathOf(int handle, std::string* path) {
  const HandleSlot slot = FindHandle(handle);
  if (slot.handle == INVALID_HANDLE_VALUE) return EBADF;
  return FinalPath(slot.handle, path);
}

int HostFileSystem::DoTruncate(int handle, std::uint64_t size) {
  DWORD error = 0;
  const HANDLE h = WritingHandle(handle, &error);
  if (h == INVALID_HANDLE_VALUE) return error == ERROR_INVALID_HANDLE ? EBADF : ErrnoOf(error);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return LastErrno();
  return SetEndOfFile(h) ? 0 : LastErrno();
}

// A handle opened to read has nothing of its own to flush; a file opened to be written is
// flushed whichever of its handles wrote it.
int HostFileSystem::DoSync(int handle) {
  const HandleSlot slot = FindHandle(handle);
  if (slot.handle == INVALID_HANDLE_VALUE) return EBADF;
  if (!slot.writable) return 0;
  DWORD error = 0;
  const HANDLE h = WritingHandle(handle, &error);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(error);
  return FlushFileBuffers(h) ? 0 : LastErrno();
}

int HostFileSystem::DoClose(int handle) {
  const HandleSlot slot = FindHandle(handle);
  if (slot.handle == INVALID_HANDLE_VALUE) return EBADF;
  ForgetHandle(handle);
  return CloseHandle(slot.handle) ? 0 : LastErrno();
}

// A file's rights on Windows come from its folder's list, or are its owner's alone for the files
// made private: there are no mode bits or owner numbers to copy.
int HostFileSystem::DoCopyMetadata(int handle, const FileInfo&) {
  return FindHandle(handle).handle == INVALID_HANDLE_VALUE ? EBADF : 0;
}

// The whole file's range, shared for a reader (QUENTRIX) or exclusive for a writer.
int HostFileSystem::DoLock(int handle, LockKind kind) {
  const HandleSlot slot = FindHandle(handle);
  OVERLAPPED whole{};
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (kind == LockExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(slot.handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EAGAIN : ErrnoOf(error);
}

// The name goes at once, as on POSIX, even while the file is open (where the system offers
// that; else when the last handle closes): the name itself, a link is not followed.
int HostFileSystem::DoRemove(const std::string& path) {
  if (NamesADevice(path)) return kErrorNotRegular;
  HANDLE h = CreateFileW(Wide(path).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno(path);
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    return EISDIR;
  }
  DWORD posix = kDispositionDelete | kDispositionPosix;
  bool removed = SetFileInformationByHandle(h, kFileDispositionInfoEx, &posix, sizeof posix);
  if (!removed) {
    FILE_DISPOSITION_INFO later{TRUE};
    removed = SetFileInformationByHandle(h, FileDispositionInfo, &later, sizeof later);
  }
  const int err = removed ? 0 : LastErrno(path);
  CloseHandle(h);
  return err;
}

// The one replace the programs make: written through, so the new name is on disk when it
// returns.
int HostFileSystem::DoRename(const std::string& from, const std::string& to) {
  if (NamesADevice(from) || NamesADevice(to)) return kErrorNotRegular;
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno(to);
}

// NTFS keeps its folders in its own journal and a rename is written through: a folder has
// nothing to flush, but it must be there.
int HostFileSystem::DoSyncDirectory(const std::string& directory) {
  const DWORD attributes = GetFileAttributesW(Wide(directory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno(directory);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

int HostFileSystem::DoStat(const std::string& path, FileInfo* info) {
  return StatName(path, true, info);
}

int HostFileSystem::DoLinkStat(const std::string& path, FileInfo* info) {
  return StatName(path, false, info);
}

int HostFileSystem::DoList(const std::string& directory, std::vector<std::string>* names) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Wide(directory + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return 0;  // an empty folder
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
      const DWORD attributes = GetFileAttributesW(Wide(directory).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ENOTDIR;
      }
    }
    return ErrnoOf(error, directory);
  }
  do {
    const std::string name = WideToUtf8(found.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  std::sort(names->begin(), names->end());
  return error == ERROR_NO_MORE_FILES ? 0 : ErrnoOf(error);
}

// The final path of the file the name leads to.
int HostFileSystem::DoRealPath(const std::string& path, std::string* real) {
  if (NamesADevice(path)) return kErrorNotRegular;
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno(path);
  const int err = FinalPath(h, real);
  CloseHandle(h);
  return err;
}

int HostFileSystem::DoMakeDirectory(const std::string& path) {
  if (NamesADevice(path)) return kErrorNotRegular;
  return CreateDirectoryW(Wide(path).c_str(), nullptr) ? 0 : LastErrno(path);
}

// A read-only view; the mapping object goes at once, the view keeps it. While it is mapped no
// other program can cut the file short.
int HostFileSystem::DoMapRead(int handle, std::uint64_t size, const std::uint8_t** view) {
  if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX)) return ENOTSUP;
  const HandleSlot slot = FindHandle(handle);
  HANDLE mapping =
      CreateFileMappingW(slot.handle, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                         static_cast<DWORD>(size), nullptr);
  if (mapping == nullptr) return LastErrno();
  void* memory = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  const int err = memory == nullptr ? LastErrno() : 0;
  CloseHandle(mapping);
  if (err != 0) return err;
  *view = static_cast<const std::uint8_t*>(memory);
  return 0;
}

void HostFileSystem::DoUnmap(const std::uint8_t* view, std::uint64_t) { UnmapViewOfFile(view); }

bool HostFileSystem::DoMappingCut(const std::uint8_t*) { return false; }

}  // namespace platform
