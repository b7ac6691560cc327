// The Windows host on real directories: the directory it holds, the listing of it, and what the
// append opens when the area changes between the survey and the append, changed in the very
// gap that no outside process could be timed to hit.
#include <windows.h>
//
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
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

struct Listing final : FileVisitor {
  std::vector<std::string> names;
  std::vector<FileIdentity> identities;
  void Visit(const FoundFile& file) override {
    names.emplace_back(file.name);
    identities.push_back(file.identity);
  }
  FileIdentity Of(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return identities[i];
    }
    throw std::runtime_error("not listed: " + name);
  }
};

std::unique_ptr<Directory> Hold(const std::string& dir) {
  DosError error = kNoError;
  std::unique_ptr<Directory> held = NativeHost().OpenDirectory(dir + "\\", error);
  if (!held) throw std::runtime_error("OpenDirectory " + dir + ": " + std::to_string(error));
  return held;
}

// The description as a run opens it: surveyed in the held area, then opened for appending.
std::unique_ptr<OpenFile> OpenSurveyed(Directory& held) {
  Listing listing;
  if (held.ForEachOrdinaryFile(listing) != kNoError) throw std::runtime_error("survey");
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file =
      held.OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"), error);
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

// The append opens the surveyed file or nothing; a file it opens takes the text at its end,
// wherever the position was put.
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
      held->OpenForAppend("FILE_ID.DIZ", listing.Of("FILE_ID.DIZ"), error);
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

TEST(WindowsHost, TextLandsAtTheEndAsItIsAtTheWrite) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  const std::unique_ptr<Directory> held = Hold(area.path());
  std::unique_ptr<OpenFile> file = OpenSurveyed(*held);

  // As the run does it: the size, the position there, and an upload between that and the write.
  std::uint64_t size = 0;
  ASSERT_EQ(file->Size(size), kNoError);
  ASSERT_EQ(size, kDesc.size());
  ASSERT_EQ(file->Seek(size), kNoError);
  Append(area / "FILE_ID.DIZ", kUpload);
  WriteAll(*file, kText);
  EXPECT_EQ(file->Close(), kNoError);
  EXPECT_EQ(Get(area / "FILE_ID.DIZ"), kDesc + kUpload + kText);
}

// Two runs on one area at once (overlapping cron jobs): the second opens while the first holds
// the file open, and each text lands whole after what was there when it was written.
TEST(WindowsHost, TwoRunsAtOnceBothLandWhole) {
  TempDir area;
  Put(area / "FILE_ID.DIZ", kDesc);
  std::unique_ptr<OpenFile> files[2];
  std::unique_ptr<Directory> held[2];
  for (int i = 0; i < 2; ++i) {
    held[i] = Hold(area.path());
    files[i] = OpenSurveyed(*held[i]);
  }
  for (auto& file : files) {
    std::uint64_t size = 0;
    ASSERT_EQ(file->Size(size), kNoError);
    ASSERT_EQ(file->Seek(size), kNoError);
  }
  WriteAll(*files[0], "first\r\n");
  WriteAll(*files[1], "second\r\n");
  for (auto& file : files) EXPECT_EQ(file->Close(), kNoError);
  EXPECT_EQ(Get(area / "FILE_ID.DIZ"), kDesc + "first\r\nsecond\r\n");
}

// A handle that may only append cannot set the end; the cut-back still takes back what this
// run stored, and the time set afterwards stays.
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

}  // namespace
}  // namespace veskar
