/*
 * Checks how a listed entry is sorted into ordinary file, link, directory or left out, from its
 * attribute bits and reparse tag alone. KindOfEntry gets plain numbers, so no such entries need to
 * exist on disk. A hidden or system mark leaves out files, directories and links alike.
 */
#include "platform/windows/entry_kind.h"

#include <gtest/gtest.h>

namespace veskar::windows {
namespace {

struct KindCase {
  const char* what;
  std::uint32_t attributes;
  // Counts only when the attributes include the reparse bit, 0x400: tag 0xA000000C makes a link at
  // 0x420 but leaves an ordinary file at 0x20.
  std::uint32_t tag;
  EntryKind kind;
};

// Attributes and reparse tags as a listing gives them.
TEST(WindowsEntryKind, TellsOrdinaryFilesLinksDirectoriesAndWhatIsLeftOut) {
  // The directory bit, 0x10, changes what a tag leads to: 0xA0000003 is a link at 0x400 but left
  // out at 0x410, and the cloud tag 0x9000001A is ordinary at 0x420 but left out at 0x410. Without
  // that bit, a reparse tag alone does not make a link: deduplicated or compressed files stay
  // ordinary, while sockets, FIFOs and devices are left out.
  const KindCase cases[] = {
      {"archive-marked file", 0x20, 0, EntryKind::kOrdinary},
      {"read-only file", 0x21, 0, EntryKind::kOrdinary},
      {"plain file", 0x80, 0, EntryKind::kOrdinary},
      {"no reparse attribute: the tag field is no tag", 0x20, 0xA000000C, EntryKind::kOrdinary},
      {"directory", 0x10, 0, EntryKind::kDirectory},
      {"read-only, archive-marked directory", 0x31, 0, EntryKind::kDirectory},
      {"hidden directory", 0x12, 0, EntryKind::kLeftOut},
      {"system directory", 0x14, 0, EntryKind::kLeftOut},
      {"directory that is a cloud placeholder", 0x410, 0x9000001A, EntryKind::kLeftOut},
      {"hidden file", 0x22, 0, EntryKind::kLeftOut},
      {"system file", 0x24, 0, EntryKind::kLeftOut},
      {"device", 0x40, 0, EntryKind::kLeftOut},
      {"symbolic link to a file", 0x420, 0xA000000C, EntryKind::kLink},
      {"mount point", 0x400, 0xA0000003, EntryKind::kLink},
      {"symbolic link of the Linux subsystem", 0x400, 0xA000001D, EntryKind::kLink},
      {"symbolic link to a directory", 0x410, 0xA000000C, EntryKind::kLeftOut},
      {"junction", 0x410, 0xA0000003, EntryKind::kLeftOut},
      {"hidden link", 0x422, 0xA000000C, EntryKind::kLeftOut},
      {"deduplicated file", 0x420, 0x80000013, EntryKind::kOrdinary},
      {"compressed by the overlay filter", 0x420, 0x80000017, EntryKind::kOrdinary},
      {"cloud file", 0x420, 0x9000001A, EntryKind::kOrdinary},
      {"offline file of storage management", 0x420, 0xC0000004, EntryKind::kOrdinary},
      {"socket of the Linux subsystem", 0x420, 0x80000023, EntryKind::kLeftOut},
      {"FIFO of the Linux subsystem", 0x420, 0x80000024, EntryKind::kLeftOut},
      {"character device of the Linux subsystem", 0x420, 0x80000025, EntryKind::kLeftOut},
      {"block device of the Linux subsystem", 0x420, 0x80000026, EntryKind::kLeftOut},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(KindOfEntry(c.attributes, c.tag), c.kind) << c.what;
  }
}

}  // namespace
}  // namespace veskar::windows
