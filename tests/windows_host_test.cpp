// The Windows host on real directories: the directory it holds, the listing of it, its
// subdirectories, and what the append opens when the area changes between the survey and the
// append, changed in the very gap that no outside process could be timed to hit.
#include "platform/windows/win32.h"
//
#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "support/case_name.h"

namespace veskar {
namespace {

using test::CaseName;
using test::PrintTo;

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // the tests' names are ASCII
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": error " + std::to_string(GetLastError()));
}

void RemoveTree(const std::string& path) {
  SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(Wide(path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::string inner = path + "\\" + std::string(name.begin(), name.end());
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(inner);
      } else {
        SetFileAttributesW(Wide(inner).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Wide(inner).c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(Wide(path).c_str());
}

// A fresh directory below the Windows temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) Fail("GetTempPathW", "");
    static int serial = 0;
    for (;;) {
      path_ = std::string(base, base + n) + "veskar-host-" + std::to_string(GetCurrentProcessId()) +
              "-" + std::to_string(++serial);
      if (CreateDirectoryW(Wide(path_).c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("CreateDirectoryW", path_);
    }
  }
  ~TempDir() { RemoveTree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

void Put(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("create", path);
  DWORD put = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  if (!ok || put != bytes.size()) Fail("write", path);
}

// Appends as an upload tool would: its own handle, sharing with everyone.
void Append(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("open for appending", path);
  DWORD put = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  if (!ok || put != bytes.size()) Fail("append", path);
}

std::string Get(const std::string& path) {
  const HANDLE file =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("open", path);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::uint64_t WrittenTicks(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) Fail("stat", path);
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(Wide(a).c_str(), -1, Wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// What a listing yields, in its order. With `keeping`, it asks the listing to keep a handle on
// the entries of the description's name in any case, as the survey does, and keeps them; with
// `directories`, it asks for the subdirectories too.
struct Listing final : FileVisitor {
  explicit Listing(bool keeping = false, bool directories = false)
      : keeping(keeping), directories(directories) {}

  bool keeping;
  bool directories;
  mutable std::vector<std::string> asked;
  std::vector<std::string> names;
  std::vector<FoundFile> files;  // their names are in `names`
  std::vector<std::string> subdirectories;
  std::vector<FileIdentity> subdirectoryIdentities;

  bool KeepsHandle(std::string_view name) const override {
    asked.emplace_back(name);
    return keeping && EqualIgnoringCase(std::string(name), "FILE_ID.DIZ");
  }
  void Visit(const FoundFile& file) override {
    names.emplace_back(file.name);
    files.push_back(file);
    files.back().name = {};
  }
  bool WantsDirectories() const override { return directories; }
  void VisitDirectory(const FoundDirectory& directory) override {
    subdirectories.emplace_back(directory.name);
    subdirectoryIdentities.push_back(directory.identity);
  }

  std::size_t At(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    throw std::runtime_error("not listed: " + name);
  }
  FileIdentity Of(const std::string& name) const { return files[At(name)].identity; }
  const EntryHandle* HandleOf(const std::string& name) const {
    return files[At(name)].handle.get();
  }
  // The entry as the survey carries it to the append.
  Entry EntryOf(const std::string& name) const {
    return Entry{name, files[At(name)].identity, files[At(name)].handle};
  }
  Entry SubdirectoryEntry(const std::string& name) const {
    for (std::size_t i = 0; i < subdirectories.size(); ++i) {
      if (subdirectories[i] == name) return Entry{name, subdirectoryIdentities[i], nullptr};
    }
    throw std::runtime_error("no subdirectory listed: " + name);
  }
};

std::unique_ptr<Directory> Hold(const std::string& dir) {
  Result<std::unique_ptr<Directory>> held = NativeHost().OpenDirectory(dir + "\\");
  if (!held.ok()) {
    throw std::runtime_error("OpenDirectory " + dir + ": " + std::to_string(held.error()));
  }
  return std::move(*held);
}

void ListAll(Directory& held, Listing& listing) {
  const DosError error = held.List(listing);
  if (error != kNoError) throw std::runtime_error("listing: " + std::to_string(error));
}

// The listing's file `name` opened for `access`, or the error.
Result<std::unique_ptr<OpenFile>> Open(Directory& held, const Listing& listing,
                                       const std::string& name,
                                       DescriptionAccess access = DescriptionAccess::kAppend) {
  return held.OpenDescription(listing.EntryOf(name), access);
}

std::unique_ptr<OpenFile> Opened(Result<std::unique_ptr<OpenFile>> file) {
  if (!file.ok()) throw std::runtime_error("OpenDescription: " + std::to_string(file.error()));
  return std::move(*file);
}

// The description listed in the held area, no handle kept on it, then opened for appending by
// its name.
std::unique_ptr<OpenFile> OpenSurveyed(Directory& held) {
  Listing listing;
  ListAll(held, listing);
  return Opened(Open(held, listing, "FILE_ID.DIZ"));
}

void WriteAll(OpenFile& file, const std::string& text) {
  const Result<std::size_t> put = file.Write(text.data(), text.size());
  ASSERT_TRUE(put.ok()) << put.error();
  ASSERT_EQ(*put, text.size());
}

std::uint64_t SizeOf(OpenFile& file) {
  const Result<std::uint64_t> size = file.Size();
  if (!size.ok()) throw std::runtime_error("Size: " + std::to_string(size.error()));
  return *size;
}

const std::string kDesc = "desc\r\n";
const std::string kOther = "other\r\n";
const std::string kUpload = "upload\r\n";
const std::string kText = "Added 990815\r\n";

// The area the run is given, and a second area of someone else's with its own description.
struct Places {
  TempDir area;
  TempDir other;
  std::string Desc() const { return area / "FILE_ID.DIZ"; }
  std::string OtherDesc() const { return other / "FILE_ID.DIZ"; }
};

struct ChangeCase {
  const char* name;
  std::function<void(const Places&)> change;
  DosError error;
  std::string readBack;  // the area's file to read afterwards, empty for none
  std::string bytes;     // what it then holds
};

std::vector<ChangeCase> ChangeCases() {
  return {
      {"Unchanged", [](const Places&) {}, kNoError, "FILE_ID.DIZ", kDesc + kText},
      {"UploadAppendedSinceTheSurvey", [](const Places& p) { Append(p.Desc(), kUpload); }, kNoError,
       "FILE_ID.DIZ", kDesc + kUpload + kText},
      {"SameFileUnderAnotherCase",
       [](const Places& p) {
         ASSERT_TRUE(MoveFileW(Wide(p.Desc()).c_str(), Wide(p.area / "file_id.diz").c_str()));
       },
       kNoError, "file_id.diz", kDesc + kText},
      {"ReplacedByAnotherFile",
       [](const Places& p) {
         Put(p.area / "NEW.TMP", "new\r\n");
         ASSERT_TRUE(MoveFileExW(Wide(p.area / "NEW.TMP").c_str(), Wide(p.Desc()).c_str(),
                                 MOVEFILE_REPLACE_EXISTING));
       },
       kReplacedFile, "FILE_ID.DIZ", "new\r\n"},
      {"ReplacedByAHardLinkToAnotherAreasDescription",
       [](const Places& p) {
         ASSERT_TRUE(DeleteFileW(Wide(p.Desc()).c_str()));
         ASSERT_TRUE(CreateHardLinkW(Wide(p.Desc()).c_str(), Wide(p.OtherDesc()).c_str(), nullptr));
       },
       kReplacedFile, "FILE_ID.DIZ", kOther},
      {"GivenASecondNameElsewhere",
       [](const Places& p) {
         ASSERT_TRUE(CreateHardLinkW(Wide(p.other / "SECOND.DIZ").c_str(), Wide(p.Desc()).c_str(),
                                     nullptr));
       },
       kHardLinkedFile, "FILE_ID.DIZ", kDesc},
      // Opened by its name, a directory is refused as Windows refuses it, with no more said.
      {"ReplacedByADirectory",
       [](const Places& p) {
         ASSERT_TRUE(DeleteFileW(Wide(p.Desc()).c_str()));
         ASSERT_TRUE(CreateDirectoryW(Wide(p.Desc()).c_str(), nullptr));
       },
       kAccessDenied, "", ""},
      {"Removed", [](const Places& p) { ASSERT_TRUE(DeleteFileW(Wide(p.Desc()).c_str())); },
       kFileNotFound, "", ""},
      {"MadeReadOnly",
       [](const Places& p) {
         ASSERT_TRUE(SetFileAttributesW(Wide(p.Desc()).c_str(), FILE_ATTRIBUTE_READONLY));
       },
       kReadOnlyFile, "FILE_ID.DIZ", kDesc},
  };
}

class BetweenSurveyAndAppend : public ::testing::TestWithParam<ChangeCase> {};

// Without the listing's handle (as a listing that keeps none), the append opens by the name the
// surveyed file or nothing; a file it opens takes the text at its end, wherever the position was
// put.
TEST_P(BetweenSurveyAndAppend, OpensOnlyTheSurveyedFile) {
  const ChangeCase& c = GetParam();
  Places places;
  Put(places.Desc(), kDesc);
  Put(places.OtherDesc(), kOther);
  const std::unique_ptr<Directory> held = Hold(places.area.path());
  Listing listing;
  ListAll(*held, listing);
  ASSERT_EQ(listing.names, std::vector<std::string>{"FILE_ID.DIZ"});

  c.change(places);
  Result<std::unique_ptr<OpenFile>> opened = Open(*held, listing, "FILE_ID.DIZ");
  EXPECT_EQ(opened.error(), c.error);
  EXPECT_EQ(ErrorWords(opened.error()), ErrorWords(c.error));  // the cause too
  EXPECT_EQ(opened.ok(), c.error == kNoError);
  if (opened.ok()) {
    OpenFile* file = opened->get();
    ASSERT_EQ(file->Seek(0), kNoError);
    WriteAll(*file, kText);
    EXPECT_EQ(file->Close(), kNoError);
  }
  if (!c.readBack.empty()) {
    EXPECT_EQ(Get(places.area / c.readBack), c.bytes);
  }
  EXPECT_EQ(Get(places.OtherDesc()), kOther);
}

INSTANTIATE_TEST_SUITE_P(Changes, BetweenSurveyAndAppend, ::testing::ValuesIn(ChangeCases()),
                         CaseName());

// While the run has the description open nobody else may write to it, so the end stays where
// the run finds it; a reader may still open it. Once closed, the upload may go on.
TEST(WindowsHost, NoOtherProgramMayWriteTheDescriptionWhileTheRunHasIt) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const std::unique_ptr<Directory> held = Hold(area.path());
  std::unique_ptr<OpenFile> file = OpenSurveyed(*held);

  ASSERT_EQ(SizeOf(*file), kDesc.size());
  ASSERT_EQ(file->Seek(0), kNoError);  // wherever the position is, the text goes to the end
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const std::wstring desc = Wide(area / "FILE_ID.DIZ");
  EXPECT_EQ(
      CreateFileW(desc.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(desc.c_str(), Wide(area / "MOVED.DIZ").c_str()));
  const HANDLE reader =
      CreateFileW(desc.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  WriteAll(*file, kText);
  EXPECT_EQ(file->Close(), kNoError);
  Append(area / "FILE_ID.DIZ", kUpload);
  EXPECT_EQ(Get(area / "FILE_ID.DIZ"), kDesc + kText + kUpload);
}

// Two runs on one area at once (overlapping cron jobs): the second one's survey waits for the
// first one's exclusive lock, which it holds until its time is back, so it surveys the
// description with the first text in; each text lands whole. The first run is the host's own;
// the second has a handle of its own on the lock file, as another process has.
TEST(WindowsHost, TwoRunsAtOnceWaitForEachOtherAndBothLandWhole) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  Host& host = NativeHost();
  std::unique_ptr<Directory> first = Hold(area.path());
  Listing firstListing(true);
  {
    const std::unique_ptr<DirectoryLock> listing = host.LockDirectory(*first, LockKind::kShared);
    ASSERT_NE(listing, nullptr);
    ListAll(*first, firstListing);
  }
  std::unique_ptr<DirectoryLock> appending = host.LockDirectory(*first, LockKind::kExclusive);
  ASSERT_NE(appending, nullptr);
  std::unique_ptr<OpenFile> file = Opened(Open(*first, firstListing, "FILE_ID.DIZ"));
  WriteAll(*file, "first\r\n");
  ASSERT_EQ(file->Close(), kNoError);

  // Manual-reset events: the second run waits for a lock; the second run is done.
  const HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(done, nullptr);
  std::atomic<bool> firstDone{false};
  bool secondSurveyedAfterTheFirst = false;
  std::string secondError;
  std::thread second([&] {
    windows::LockFile secondRun([&] {
      SetEvent(waiting);
      Sleep(1);
    });
    constexpr int kForever = 1 << 30;
    try {
      const std::unique_ptr<Directory> held = Hold(area.path());
      Listing listing(true);
      {
        const auto lock = secondRun.Lock(held->Identity(), LockKind::kShared, kForever);
        if (!lock) throw std::runtime_error("no shared lock");
        ListAll(*held, listing);
        secondSurveyedAfterTheFirst = firstDone;
      }
      const auto lock = secondRun.Lock(held->Identity(), LockKind::kExclusive, kForever);
      if (!lock) throw std::runtime_error("no exclusive lock");
      std::unique_ptr<OpenFile> file = Opened(Open(*held, listing, "FILE_ID.DIZ"));
      const Result<std::size_t> put = file->Write("second\r\n", 8);
      if (!put.ok() || *put != 8) throw std::runtime_error("write");
      if (file->Close() != kNoError) throw std::runtime_error("close");
    } catch (const std::exception& e) {
      secondError = e.what();
    }
    SetEvent(done);
  });
  // The first run ends once the second one waits for it; a second run that never waited is done
  // before.
  const HANDLE events[] = {waiting, done};
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, INFINITE), WAIT_OBJECT_0);
  firstDone = true;
  appending.reset();
  first.reset();
  second.join();
  CloseHandle(waiting);
  CloseHandle(done);
  EXPECT_EQ(secondError, "");
  EXPECT_TRUE(secondSurveyedAfterTheFirst);
  EXPECT_EQ(Get(area / "FILE_ID.DIZ"), kDesc + "first\r\nsecond\r\n");
}

// The append's handle cuts back what this run stored, and the time set afterwards stays.
TEST(WindowsHost, AppendedTextCanBeCutBackAndTheTimePutBack) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const std::unique_ptr<Directory> held = Hold(area.path());
  std::unique_ptr<OpenFile> file = OpenSurveyed(*held);

  WriteAll(*file, kText);
  ASSERT_EQ(SizeOf(*file), kDesc.size() + kText.size());
  EXPECT_EQ(file->Truncate(kDesc.size()), kNoError);
  EXPECT_EQ(SizeOf(*file), kDesc.size());
  const HostTime time{929457000, 123456700};  // 1999-06-15 14:30 UTC
  EXPECT_EQ(file->SetModified(time), kNoError);
  EXPECT_EQ(file->Close(), kNoError);
  EXPECT_EQ(Get(area / "FILE_ID.DIZ"), kDesc);
  // That time in 100 ns steps since 1601.
  EXPECT_EQ(WrittenTicks(area / "FILE_ID.DIZ"), 125'739'306'001'234'567u);
}

// Held, the directory can be neither renamed nor removed, so its path keeps leading to it; its
// files can still be added to and changed, by uploads among others.
TEST(WindowsHost, HeldDirectoryCanBeNeitherRenamedNorRemoved) {
  TempDir parent;
  const std::string area = parent / "area";
  const std::string moved = parent / "moved";
  ASSERT_TRUE(CreateDirectoryW(Wide(area).c_str(), nullptr));
  const std::string empty = parent / "empty";
  ASSERT_TRUE(CreateDirectoryW(Wide(empty).c_str(), nullptr));

  std::unique_ptr<Directory> held = Hold(area);
  std::unique_ptr<Directory> heldEmpty = Hold(empty);
  EXPECT_FALSE(MoveFileW(Wide(area).c_str(), Wide(moved).c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(RemoveDirectoryW(Wide(empty).c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Put(area + "\\UPLOAD.ZIP", "zip");
  EXPECT_TRUE(MoveFileW(Wide(area + "\\UPLOAD.ZIP").c_str(), Wide(area + "\\NEW.ZIP").c_str()));

  held.reset();
  heldEmpty.reset();
  EXPECT_TRUE(MoveFileW(Wide(area).c_str(), Wide(moved).c_str()));
  EXPECT_TRUE(RemoveDirectoryW(Wide(empty).c_str()));
  EXPECT_EQ(Get(moved + "\\NEW.ZIP"), "zip");
}

// The listing of the held handle: the directory's own order without directories, hidden and
// system files, and one identity per file, shared by the names of one file.
TEST(WindowsHost, ListsOrdinaryFilesInTheirOrderWithWhichFileEachIs) {
  TempDir area;
  for (const char* name : {"FILE_ID.DIZ", "B.ZIP", "A.NFO", "HIDDEN.ZIP", "SYSTEM.ZIP", "C.ZIP"}) {
    Put(area / name, name);
  }
  ASSERT_TRUE(SetFileAttributesW(Wide(area / "HIDDEN.ZIP").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(Wide(area / "SYSTEM.ZIP").c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesW(Wide(area / "C.ZIP").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(Wide(area / "SUB.ZIP").c_str(), nullptr));
  ASSERT_TRUE(
      CreateHardLinkW(Wide(area / "SAME.ZIP").c_str(), Wide(area / "B.ZIP").c_str(), nullptr));

  std::vector<std::string> expected;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(Wide(area / "*").c_str(), &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    const std::wstring name = entry.cFileName;
    constexpr DWORD kLeftOut =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((entry.dwFileAttributes & kLeftOut) == 0) expected.emplace_back(name.begin(), name.end());
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  ASSERT_EQ(expected.size(), 5u);

  const std::unique_ptr<Directory> held = Hold(area.path());
  Listing listing;
  ListAll(*held, listing);
  EXPECT_EQ(listing.names, expected);
  EXPECT_TRUE(listing.subdirectories.empty());  // not asked for
  EXPECT_EQ(listing.Of("SAME.ZIP"), listing.Of("B.ZIP"));
  for (const char* a : {"FILE_ID.DIZ", "A.NFO", "B.ZIP", "C.ZIP"}) {
    for (const char* b : {"FILE_ID.DIZ", "A.NFO", "B.ZIP", "C.ZIP"}) {
      if (std::string(a) != b) {
        EXPECT_NE(listing.Of(a), listing.Of(b)) << a << " " << b;
      }
    }
  }
}

// The area, and the handles that other programs keep open on its files while the run appends.
struct HeldPlaces : Places {
  std::vector<HANDLE> open;
  ~HeldPlaces() {
    for (const HANDLE handle : open) CloseHandle(handle);
  }
  void Keep(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) Fail("open by another program", Desc());
    open.push_back(handle);
  }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct HeldCase {
  const char* name;
  std::function<void(HeldPlaces&)> change;
  DosError error;
  // The area's files afterwards and what each holds.
  std::vector<std::pair<std::string, std::string>> files;
};

std::vector<HeldCase> HeldCases() {
  return {
      {"Unchanged", [](HeldPlaces&) {}, kNoError, {{"FILE_ID.DIZ", kDesc + kText}}},
      {"AppendedToByAnUploadThatIsDone",
       [](HeldPlaces& p) { Append(p.Desc(), kUpload); },
       kNoError,
       {{"FILE_ID.DIZ", kDesc + kUpload + kText}}},
      {"OpenForWritingByAnUpload",
       [](HeldPlaces& p) {
         p.Keep(CreateFileW(Wide(p.Desc()).c_str(), FILE_APPEND_DATA, kShareAll, nullptr,
                            OPEN_EXISTING, 0, nullptr));
       },
       kKeptFromWriting,
       {{"FILE_ID.DIZ", kDesc}}},
      {"OpenForReadingByOneThatLetsNobodyWrite",
       [](HeldPlaces& p) {
         p.Keep(CreateFileW(Wide(p.Desc()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr));
       },
       kKeptFromWriting,
       {{"FILE_ID.DIZ", kDesc}}},
      {"OpenForReadingByAnother",
       [](HeldPlaces& p) {
         p.Keep(CreateFileW(Wide(p.Desc()).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            0, nullptr));
       },
       kNoError,
       {{"FILE_ID.DIZ", kDesc + kText}}},
      {"ItsBytesLockedByAnother",
       [](HeldPlaces& p) {
         const HANDLE reader = CreateFileW(Wide(p.Desc()).c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
         p.Keep(reader);
         OVERLAPPED from{};
         ASSERT_TRUE(LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                static_cast<DWORD>(kDesc.size()), 0, &from));
       },
       kNoError,
       {{"FILE_ID.DIZ", kDesc + kText}}},
      {"SameFileUnderAnotherCase",
       [](HeldPlaces& p) {
         ASSERT_TRUE(MoveFileW(Wide(p.Desc()).c_str(), Wide(p.area / "file_id.diz").c_str()));
       },
       kNoError,
       {{"file_id.diz", kDesc + kText}}},
      {"RenamedAwayAndAnotherFileMadeInItsPlace",
       [](HeldPlaces& p) {
         ASSERT_TRUE(MoveFileW(Wide(p.Desc()).c_str(), Wide(p.area / "OLD.DIZ").c_str()));
         Put(p.Desc(), "new\r\n");
       },
       kReplacedFile,
       {{"FILE_ID.DIZ", "new\r\n"}, {"OLD.DIZ", kDesc}}},
      {"RenamedAway",
       [](HeldPlaces& p) {
         ASSERT_TRUE(MoveFileW(Wide(p.Desc()).c_str(), Wide(p.area / "OLD.DIZ").c_str()));
       },
       kFileNotFound,
       {{"OLD.DIZ", kDesc}}},
      {"GivenASecondNameElsewhere",
       [](HeldPlaces& p) {
         ASSERT_TRUE(CreateHardLinkW(Wide(p.other / "SECOND.DIZ").c_str(), Wide(p.Desc()).c_str(),
                                     nullptr));
       },
       kHardLinkedFile,
       {{"FILE_ID.DIZ", kDesc}}},
      {"MadeReadOnly",
       [](HeldPlaces& p) {
         ASSERT_TRUE(SetFileAttributesW(Wide(p.Desc()).c_str(), FILE_ATTRIBUTE_READONLY));
       },
       kReadOnlyFile,
       {{"FILE_ID.DIZ", kDesc}}},
  };
}

class KeptFromTheSurvey : public ::testing::TestWithParam<HeldCase> {};

// As a run does it: the listing keeps a handle on the description's entry, the append opens
// through that handle the file it dated and nothing else, and only while no other program writes
// it. A file it opens takes the text at its end, wherever the position was put.
TEST_P(KeptFromTheSurvey, AppendsOnlyToTheFileTheSurveyDatedWhileNobodyElseWritesIt) {
  const HeldCase& c = GetParam();
  HeldPlaces places;
  Put(places.Desc(), kDesc);
  Put(places.OtherDesc(), kOther);
  const std::unique_ptr<Directory> held = Hold(places.area.path());
  Listing listing(true);
  ListAll(*held, listing);
  ASSERT_EQ(listing.names, std::vector<std::string>{"FILE_ID.DIZ"});
  ASSERT_NE(listing.HandleOf("FILE_ID.DIZ"), nullptr);

  c.change(places);
  const std::unique_ptr<DirectoryLock> lock =
      NativeHost().LockDirectory(*held, LockKind::kExclusive);
  Result<std::unique_ptr<OpenFile>> opened = Open(*held, listing, "FILE_ID.DIZ");
  EXPECT_EQ(opened.error(), c.error);
  EXPECT_EQ(ErrorWords(opened.error()), ErrorWords(c.error));  // the cause too
  EXPECT_EQ(opened.ok(), c.error == kNoError);
  if (opened.ok()) {
    OpenFile* file = opened->get();
    ASSERT_EQ(file->Seek(0), kNoError);
    WriteAll(*file, kText);
    EXPECT_EQ(file->Close(), kNoError);
  }
  for (const auto& [name, bytes] : c.files) {
    EXPECT_EQ(Get(places.area / name), bytes) << name;
  }
  EXPECT_EQ(Get(places.OtherDesc()), kOther);
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptFromTheSurvey, ::testing::ValuesIn(HeldCases()), CaseName());

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The description removed after the survey and another file made under its name: the new file
// gets neither the text nor the old date. wine and Windows keep a file the listing has a handle
// on under its name until the handle is closed, so the new file cannot be made (the text then
// goes to the file the survey dated, or Windows refuses it with 5); Windows that removes a file's
// name at once lets it be made, and the append refuses it with 5.
TEST(WindowsHost, DescriptionRemovedAfterTheSurveyLeavesAFileMadeInItsPlaceAlone) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const std::string desc = area / "FILE_ID.DIZ";
  const std::uint64_t madeTicks = 125'911'584'000'000'000u;  // 2000-01-01 00:00 UTC
  bool remade = false;
  {
    const std::unique_ptr<Directory> held = Hold(area.path());
    Listing listing(true);
    ListAll(*held, listing);
    ASSERT_TRUE(DeleteFileW(Wide(desc).c_str()));
    const HANDLE made = CreateFileW(Wide(desc).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    remade = made != INVALID_HANDLE_VALUE;
    if (remade) {
      DWORD put = 0;
      WriteFile(made, "new\r\n", 5, &put, nullptr);
      FILETIME time{static_cast<DWORD>(madeTicks), static_cast<DWORD>(madeTicks >> 32)};
      SetFileTime(made, nullptr, nullptr, &time);
      CloseHandle(made);
    } else {
      EXPECT_TRUE(GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ACCESS_DENIED)
          << GetLastError();
    }
    Result<std::unique_ptr<OpenFile>> file = Open(*held, listing, "FILE_ID.DIZ");
    if (file.ok()) {
      EXPECT_FALSE(remade);
      WriteAll(**file, kText);
      EXPECT_EQ((*file)->Close(), kNoError);
    } else {
      EXPECT_EQ(file.error(), kAccessDenied);
    }
    if (remade) {
      EXPECT_EQ(Get(desc), "new\r\n");
      EXPECT_EQ(WrittenTicks(desc), madeTicks);
    }
  }
  // Once the handle is closed, so is the removed file.
  EXPECT_EQ(Exists(desc), remade);
}

// The listing asks about every ordinary file, keeps a handle on the ones it is asked to, and
// dates them through it: as the listing dates them while nothing changes. The running user's own
// file has a trusted owner.
TEST(WindowsHost, ListingKeepsTheHandlesAskedForAndDatesThroughThem) {
  TempDir area;
  for (const char* name : {"A.ZIP", "FILE_ID.DIZ", "B.NFO", "HIDDEN.DIZ"}) Put(area / name, name);
  ASSERT_TRUE(SetFileAttributesW(Wide(area / "HIDDEN.DIZ").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW(Wide(area / "SUB").c_str(), nullptr));
  const std::unique_ptr<Directory> held = Hold(area.path());
  Listing plain;
  Listing keeping(true);
  ListAll(*held, plain);
  ListAll(*held, keeping);

  EXPECT_EQ(keeping.names, plain.names);
  EXPECT_EQ(keeping.asked, plain.names);
  ASSERT_EQ(keeping.names.size(), 3u);
  for (const std::string& name : keeping.names) {
    const FoundFile& found = keeping.files[keeping.At(name)];
    const FoundFile& listed = plain.files[plain.At(name)];
    EXPECT_EQ(found.handle != nullptr, name == "FILE_ID.DIZ") << name;
    EXPECT_EQ(listed.handle, nullptr) << name;
    EXPECT_EQ(found.identity, listed.identity) << name;
    EXPECT_EQ(found.modified, listed.modified) << name;
    EXPECT_FALSE(found.viaLink) << name;
  }
  EXPECT_TRUE(keeping.files[keeping.At("FILE_ID.DIZ")].ownerTrusted);
}

// Who may put names into a directory, as the link rule asks it: the test's own directory is the
// running user's alone (its owner the user, others may read); once everybody may add files to
// it, it is not.
TEST(WindowsHost, DirectoryOthersMayAddFilesToIsNotTheRunningUsersAlone) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const auto onlyRootOrUser = [&] {
    const HANDLE dir = CreateFileW(Wide(area.path()).c_str(), READ_CONTROL, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) Fail("open", area.path());
    const bool only = windows::OnlyRootOrRunningUserMayWrite(dir);
    CloseHandle(dir);
    return only;
  };
  const HANDLE file = CreateFileW(Wide(area / "FILE_ID.DIZ").c_str(), READ_CONTROL, kShareAll,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const windows::Sid owner = windows::OwnerOf(file);
  CloseHandle(file);
  EXPECT_FALSE(owner.empty());
  EXPECT_TRUE(windows::IsRunningUser(owner));
  EXPECT_TRUE(windows::IsRootOrRunningUser(owner));
  EXPECT_TRUE(onlyRootOrUser());

  PACL list = nullptr;
  PACL widened = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring path = Wide(area.path());
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &list, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPLICIT_ACCESS_W everybody{};
  everybody.grfAccessPermissions = FILE_ADD_FILE;
  everybody.grfAccessMode = GRANT_ACCESS;
  everybody.grfInheritance = NO_INHERITANCE;
  everybody.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  everybody.Trustee.ptstrName = const_cast<wchar_t*>(L"Everyone");
  ASSERT_EQ(SetEntriesInAclW(1, &everybody, list, &widened), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, widened, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(widened);
  LocalFree(descriptor);
  EXPECT_FALSE(onlyRootOrUser());
}

// Asked for them, the listing yields in the same pass the subdirectories a walk goes into, with
// the identity each shows once opened: no hidden or system directory, none whose name begins
// with '.', and no file. Opened by that entry, a subdirectory is the one listed and is held as
// the directory the run is given is held.
TEST(WindowsHost, ListsTheSubdirectoriesAWalkGoesIntoAndOpensThemAsListed) {
  TempDir parent;
  for (const char* name : {"A", "B", "HIDDEN", "SYSTEM", ".DOT"}) {
    ASSERT_TRUE(CreateDirectoryW(Wide(parent / name).c_str(), nullptr)) << name;
  }
  ASSERT_TRUE(SetFileAttributesW(Wide(parent / "HIDDEN").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(Wide(parent / "SYSTEM").c_str(), FILE_ATTRIBUTE_SYSTEM));
  Put(parent / "FILE_ID.DIZ", kDesc);
  Put(parent / "A\\FILE_ID.DIZ", kOther);

  const std::unique_ptr<Directory> held = Hold(parent.path());
  Listing listing(false, true);
  ListAll(*held, listing);
  std::vector<std::string> sorted = listing.subdirectories;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(listing.names, std::vector<std::string>{"FILE_ID.DIZ"});
  const Entry a = listing.SubdirectoryEntry("A");
  EXPECT_NE(a.identity, listing.SubdirectoryEntry("B").identity);
  EXPECT_NE(a.identity, held->Identity());

  Result<std::unique_ptr<Directory>> sub = held->OpenSubdirectory(a);
  ASSERT_TRUE(sub.ok()) << sub.error();
  EXPECT_EQ((*sub)->Identity(), a.identity);
  EXPECT_EQ(Hold(parent / "A")->Identity(), a.identity);
  Listing inner;
  ListAll(**sub, inner);
  EXPECT_EQ(inner.names, std::vector<std::string>{"FILE_ID.DIZ"});
  EXPECT_FALSE(MoveFileW(Wide(parent / "A").c_str(), Wide(parent / "MOVED").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  sub = Result<std::unique_ptr<Directory>>::Absent();
  EXPECT_TRUE(MoveFileW(Wide(parent / "A").c_str(), Wide(parent / "MOVED").c_str()));
}

struct SubdirectoryCase {
  const char* name;
  std::function<void(const TempDir&)> change;
};

std::vector<SubdirectoryCase> SubdirectoryCases() {
  return {
      {"Removed", [](const TempDir& p) { ASSERT_TRUE(RemoveDirectoryW(Wide(p / "SUB").c_str())); }},
      {"ReplacedByAFile",
       [](const TempDir& p) {
         ASSERT_TRUE(RemoveDirectoryW(Wide(p / "SUB").c_str()));
         Put(p / "SUB", "file");
       }},
      {"ReplacedByAnotherDirectory",
       [](const TempDir& p) {
         ASSERT_TRUE(MoveFileW(Wide(p / "SUB").c_str(), Wide(p / "OLD").c_str()));
         ASSERT_TRUE(CreateDirectoryW(Wide(p / "SUB").c_str(), nullptr));
       }},
  };
}

class SubdirectoryChanged : public ::testing::TestWithParam<SubdirectoryCase> {};

// A subdirectory that is gone or is something else by the time the walk comes to it is absent:
// nothing to walk, and no failure.
TEST_P(SubdirectoryChanged, IsAbsent) {
  TempDir parent;
  ASSERT_TRUE(CreateDirectoryW(Wide(parent / "SUB").c_str(), nullptr));
  const std::unique_ptr<Directory> held = Hold(parent.path());
  Listing listing(false, true);
  ListAll(*held, listing);
  const Entry sub = listing.SubdirectoryEntry("SUB");
  GetParam().change(parent);
  const Result<std::unique_ptr<Directory>> opened = held->OpenSubdirectory(sub);
  EXPECT_TRUE(opened.absent()) << opened.error();
}

INSTANTIATE_TEST_SUITE_P(Changes, SubdirectoryChanged, ::testing::ValuesIn(SubdirectoryCases()),
                         CaseName());

// Opened for reading alone (a run that writes nothing), the description keeps nobody out and
// cannot be written; opened to append and read (--once), the same handle reads its end and takes
// the text at it.
TEST(WindowsHost, DescriptionOpenedToReadKeepsNobodyOutAndToAppendAndReadReadsItsEnd) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const std::unique_ptr<Directory> held = Hold(area.path());
  Listing listing(true);
  ListAll(*held, listing);
  const std::wstring desc = Wide(area / "FILE_ID.DIZ");
  {
    std::unique_ptr<OpenFile> file =
        Opened(Open(*held, listing, "FILE_ID.DIZ", DescriptionAccess::kRead));
    char bytes[64];
    const Result<std::size_t> got = file->Read(bytes, sizeof bytes);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(std::string(bytes, *got), kDesc);
    EXPECT_TRUE(file->Write("x", 1).failed());
    Append(area / "FILE_ID.DIZ", kUpload);  // an upload may go on meanwhile
    EXPECT_EQ(file->Close(), kNoError);
  }
  std::unique_ptr<OpenFile> file =
      Opened(Open(*held, listing, "FILE_ID.DIZ", DescriptionAccess::kAppendAndRead));
  const std::uint64_t size = SizeOf(*file);
  ASSERT_EQ(size, kDesc.size() + kUpload.size());
  ASSERT_EQ(file->Seek(size - kUpload.size()), kNoError);
  char end[64];
  const Result<std::size_t> got = file->Read(end, sizeof end);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(std::string(end, *got), kUpload);
  EXPECT_EQ(
      CreateFileW(desc.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  WriteAll(*file, kText);
  EXPECT_EQ(file->Close(), kNoError);
  EXPECT_EQ(Get(area / "FILE_ID.DIZ"), kDesc + kUpload + kText);
}

struct StampCase {
  const char* name;
  HostTime time;
  FileStamp expected;  // 0: that of `time` less one second, an even one in every time zone
};

// Local stamps in two-second steps, clamped to 1980 to 2107 however far off the time is.
TEST(WindowsHost, LocalStampsComeInTwoSecondStepsAndClampToTheStampsThereAre) {
  Host& host = NativeHost();
  const StampCase cases[] = {
      {"TheStartOf1970", {0, 0}, kFirstStamp},
      {"BeforeWindowsFileTimes", {-12'000'000'000, 0}, kFirstStamp},
      {"TheYear3000", {32'503'680'000, 0}, kLastStamp},
      {"PastTheLastFileTime", {std::int64_t{1} << 40, 0}, kLastStamp},
      {"AnOddSecondIn1999", {934'718'401, 0}, 0},
      {"JustBeforeTheNextEvenSecond", {934'718'401, 999'999'900}, 0},
  };
  for (const StampCase& c : cases) {
    const FileStamp stamp = host.LocalStamp(c.time);
    if (c.expected != 0) {
      EXPECT_EQ(stamp, c.expected) << c.name;
    } else {
      EXPECT_EQ(stamp, host.LocalStamp(HostTime{c.time.seconds - 1, 0})) << c.name;
      EXPECT_NE(stamp, host.LocalStamp(HostTime{c.time.seconds + 1, 0})) << c.name;
    }
  }
}

}  // namespace
}  // namespace veskar
