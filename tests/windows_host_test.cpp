// The Windows host on real directories: the directory it holds, the listing of it, and what the
// append opens when the area changes between the survey and the append, changed in the very
// gap that no outside process could be timed to hit.
#include <windows.h>
//
#include <aclapi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/windows/ownership.h"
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

// What a search yields, in its order. With `holding`, it asks the search to hold the entries
// of the description's name in any case, as the survey does, and keeps the holds.
struct Listing final : FileVisitor {
  explicit Listing(bool holding = false) : holding(holding) {}

  bool holding;
  mutable std::vector<std::string> asked;
  std::vector<std::string> names;
  std::vector<FoundFile> files;  // their names are in `names`

  bool HoldsEntry(std::string_view name) const override {
    asked.emplace_back(name);
    return holding && EqualIgnoringCase(std::string(name), "FILE_ID.DIZ");
  }
  void Visit(const FoundFile& file) override {
    names.emplace_back(file.name);
    files.push_back(file);
    files.back().name = {};
  }
  std::size_t At(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    throw std::runtime_error("not listed: " + name);
  }
  FileIdentity Of(const std::string& name) const { return files[At(name)].identity; }
  HeldEntry* HeldOf(const std::string& name) const { return files[At(name)].held.get(); }
};

std::unique_ptr<Directory> Hold(const std::string& dir) {
  DosError error = kNoError;
  std::unique_ptr<Directory> held = NativeHost().OpenDirectory(dir + "\\", error);
  if (!held) throw std::runtime_error("OpenDirectory " + dir + ": " + std::to_string(error));
  return held;
}

// The description surveyed in the held area, its entry not held, then opened for appending by
// its name.
std::unique_ptr<OpenFile> OpenSurveyed(Directory& held) {
  Listing listing;
  if (held.ForEachOrdinaryFile(listing) != kNoError) throw std::runtime_error("survey");
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file =
      held.OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"), nullptr, error);
  if (!file) throw std::runtime_error("OpenForAppend: " + std::to_string(error));
  return file;
}

// The description opened as a run opens it: the search holding its entries, the append's turn,
// the open through the search's hold. `surveyed` is called once the search is done.
std::unique_ptr<OpenFile> AppendAsARun(Directory& held,
                                       const std::function<void()>& surveyed = {}) {
  Listing listing(true);
  if (held.ForEachOrdinaryFile(listing) != kNoError) throw std::runtime_error("survey");
  if (surveyed) surveyed();
  held.TakeAppendTurn();
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file = held.OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"),
                                                      listing.HeldOf("FILE_ID.DIZ"), error);
  if (!file) throw std::runtime_error("OpenForAppend: " + std::to_string(error));
  return file;
}

void WriteAll(OpenFile& file, const std::string& text) {
  const Transfer put = file.Write(text.data(), text.size());
  ASSERT_EQ(put.error, kNoError);
  ASSERT_EQ(put.count, text.size());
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
       kAccessDenied, "FILE_ID.DIZ", "new\r\n"},
      {"ReplacedByAHardLinkToAnotherAreasDescription",
       [](const Places& p) {
         ASSERT_TRUE(DeleteFileW(Wide(p.Desc()).c_str()));
         ASSERT_TRUE(CreateHardLinkW(Wide(p.Desc()).c_str(), Wide(p.OtherDesc()).c_str(), nullptr));
       },
       kAccessDenied, "FILE_ID.DIZ", kOther},
      {"GivenASecondNameElsewhere",
       [](const Places& p) {
         ASSERT_TRUE(CreateHardLinkW(Wide(p.other / "SECOND.DIZ").c_str(), Wide(p.Desc()).c_str(),
                                     nullptr));
       },
       kAccessDenied, "FILE_ID.DIZ", kDesc},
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
       kAccessDenied, "FILE_ID.DIZ", kDesc},
  };
}

class BetweenSurveyAndAppend : public ::testing::TestWithParam<ChangeCase> {};

// Without the search's hold (as a search that keeps none), the append opens by the name the
// surveyed file or nothing; a file it opens takes the text at its end, wherever the position was
// put.
TEST_P(BetweenSurveyAndAppend, OpensOnlyTheSurveyedFile) {
  const ChangeCase& c = GetParam();
  Places places;
  Put(places.Desc(), kDesc);
  Put(places.OtherDesc(), kOther);
  const std::unique_ptr<Directory> held = Hold(places.area.path());
  Listing listing;
  ASSERT_EQ(held->ForEachOrdinaryFile(listing), kNoError);
  ASSERT_EQ(listing.names, std::vector<std::string>{"FILE_ID.DIZ"});

  c.change(places);
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file =
      held->OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"), nullptr, error);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(file != nullptr, c.error == kNoError);
  if (file) {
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

  std::uint64_t size = 0;
  ASSERT_EQ(file->Size(size), kNoError);
  ASSERT_EQ(size, kDesc.size());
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

// Two runs on one area at once (overlapping cron jobs): the second one's search waits for the
// first one's append turn, which it holds until its area goes, so it surveys the description
// with the first text in and its time back; each text lands whole.
TEST(WindowsHost, TwoRunsAtOnceTakeTurnsAndBothLandWhole) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  std::unique_ptr<Directory> first = Hold(area.path());
  std::unique_ptr<OpenFile> file = AppendAsARun(*first);
  WriteAll(*file, "first\r\n");
  ASSERT_EQ(file->Close(), kNoError);

  std::atomic<bool> firstDone{false};
  bool secondSurveyedAfterTheFirst = false;
  std::string secondError;
  std::thread second([&] {
    try {
      const std::unique_ptr<Directory> held = Hold(area.path());
      std::unique_ptr<OpenFile> file =
          AppendAsARun(*held, [&] { secondSurveyedAfterTheFirst = firstDone; });
      if (file->Write("second\r\n", 8).count != 8) throw std::runtime_error("write");
      file->Close();
    } catch (const std::exception& e) {
      secondError = e.what();
    }
  });
  // The second run is given the time to reach the turn before the first one lets it go.
  Sleep(200);
  firstDone = true;
  first.reset();
  second.join();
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
  std::uint64_t size = 0;
  ASSERT_EQ(file->Size(size), kNoError);
  ASSERT_EQ(size, kDesc.size() + kText.size());
  EXPECT_EQ(file->Truncate(kDesc.size()), kNoError);
  ASSERT_EQ(file->Size(size), kNoError);
  EXPECT_EQ(size, kDesc.size());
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
  ASSERT_EQ(held->ForEachOrdinaryFile(listing), kNoError);
  EXPECT_EQ(listing.names, expected);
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
       kSharingViolation,
       {{"FILE_ID.DIZ", kDesc}}},
      {"OpenForReadingByOneThatLetsNobodyWrite",
       [](HeldPlaces& p) {
         p.Keep(CreateFileW(Wide(p.Desc()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr));
       },
       kSharingViolation,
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
       kAccessDenied,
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
       kAccessDenied,
       {{"FILE_ID.DIZ", kDesc}}},
      {"MadeReadOnly",
       [](HeldPlaces& p) {
         ASSERT_TRUE(SetFileAttributesW(Wide(p.Desc()).c_str(), FILE_ATTRIBUTE_READONLY));
       },
       kAccessDenied,
       {{"FILE_ID.DIZ", kDesc}}},
  };
}

class HeldFromTheSurvey : public ::testing::TestWithParam<HeldCase> {};

// As a run does it: the search holds the description's entry, the append opens through that
// hold the file it dated and nothing else, and only while no other program writes it. A file it
// opens takes the text at its end, wherever the position was put.
TEST_P(HeldFromTheSurvey, AppendsOnlyToTheFileTheSurveyDatedWhileNobodyElseWritesIt) {
  const HeldCase& c = GetParam();
  HeldPlaces places;
  Put(places.Desc(), kDesc);
  Put(places.OtherDesc(), kOther);
  const std::unique_ptr<Directory> held = Hold(places.area.path());
  Listing listing(true);
  ASSERT_EQ(held->ForEachOrdinaryFile(listing), kNoError);
  ASSERT_EQ(listing.names, std::vector<std::string>{"FILE_ID.DIZ"});
  ASSERT_NE(listing.HeldOf("FILE_ID.DIZ"), nullptr);

  c.change(places);
  held->TakeAppendTurn();
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file = held->OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"),
                                                       listing.HeldOf("FILE_ID.DIZ"), error);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(file != nullptr, c.error == kNoError);
  if (file) {
    ASSERT_EQ(file->Seek(0), kNoError);
    WriteAll(*file, kText);
    EXPECT_EQ(file->Close(), kNoError);
  }
  for (const auto& [name, bytes] : c.files) {
    EXPECT_EQ(Get(places.area / name), bytes) << name;
  }
  EXPECT_EQ(Get(places.OtherDesc()), kOther);
}

INSTANTIATE_TEST_SUITE_P(Changes, HeldFromTheSurvey, ::testing::ValuesIn(HeldCases()), CaseName());

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The description removed after the survey and another file made under its name: the new file
// gets neither the text nor the old date. wine and Windows keep a file held open by the search
// under its name until the hold goes, so the new file cannot be made (the text then goes to the
// file the survey dated, or Windows refuses it with 5); Windows that removes a file's name at
// once lets it be made, and the append refuses it with 5.
TEST(WindowsHost, DescriptionRemovedAfterTheSurveyLeavesAFileMadeInItsPlaceAlone) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const std::string desc = area / "FILE_ID.DIZ";
  const std::uint64_t madeTicks = 125'911'584'000'000'000u;  // 2000-01-01 00:00 UTC
  bool remade = false;
  {
    const std::unique_ptr<Directory> held = Hold(area.path());
    Listing listing(true);
    ASSERT_EQ(held->ForEachOrdinaryFile(listing), kNoError);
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
    held->TakeAppendTurn();
    DosError error = kNoError;
    std::unique_ptr<OpenFile> file = held->OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"),
                                                         listing.HeldOf("FILE_ID.DIZ"), error);
    if (file) {
      EXPECT_FALSE(remade);
      WriteAll(*file, kText);
      EXPECT_EQ(file->Close(), kNoError);
    } else {
      EXPECT_EQ(error, kAccessDenied);
    }
    if (remade) {
      EXPECT_EQ(Get(desc), "new\r\n");
      EXPECT_EQ(WrittenTicks(desc), madeTicks);
    }
  }
  // Once the hold is gone, so is the removed file.
  EXPECT_EQ(Exists(desc), remade);
}

// The search asks about every ordinary file, holds the ones it is asked to, and dates them
// through the hold: as the listing dates them while nothing changes. The running user's own
// file has a trusted owner.
TEST(WindowsHost, SearchHoldsTheEntriesAskedForAndDatesThemThroughTheHold) {
  TempDir area;
  for (const char* name : {"A.ZIP", "FILE_ID.DIZ", "B.NFO", "HIDDEN.DIZ"}) Put(area / name, name);
  ASSERT_TRUE(SetFileAttributesW(Wide(area / "HIDDEN.DIZ").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW(Wide(area / "SUB").c_str(), nullptr));
  const std::unique_ptr<Directory> held = Hold(area.path());
  Listing plain;
  Listing holding(true);
  ASSERT_EQ(held->ForEachOrdinaryFile(plain), kNoError);
  ASSERT_EQ(held->ForEachOrdinaryFile(holding), kNoError);

  EXPECT_EQ(holding.names, plain.names);
  EXPECT_EQ(holding.asked, plain.names);
  ASSERT_EQ(holding.names.size(), 3u);
  for (const std::string& name : holding.names) {
    const FoundFile& found = holding.files[holding.At(name)];
    const FoundFile& listed = plain.files[plain.At(name)];
    EXPECT_EQ(found.held != nullptr, name == "FILE_ID.DIZ") << name;
    EXPECT_EQ(listed.held, nullptr) << name;
    EXPECT_EQ(found.identity, listed.identity) << name;
    EXPECT_EQ(found.stamp, listed.stamp) << name;
    EXPECT_EQ(found.modified, listed.modified) << name;
    EXPECT_FALSE(found.viaLink) << name;
  }
  EXPECT_TRUE(holding.files[holding.At("FILE_ID.DIZ")].ownerTrusted);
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
  windows::Sid owner;
  EXPECT_TRUE(windows::OwnerOf(file, owner));
  CloseHandle(file);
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

}  // namespace
}  // namespace veskar
