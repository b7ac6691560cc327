// Plain numbers, built on every host so the tests run everywhere: the kind of a listed entry.
#include "platform/windows/entry_kind.h"

namespace veskar::windows {
namespace {

// Attributes and reparse tags by number, so that the table builds on every host.
namespace win {
constexpr std::uint32_t kHidden = 0x2;                // FILE_ATTRIBUTE_HIDDEN
constexpr std::uint32_t kSystem = 0x4;                // FILE_ATTRIBUTE_SYSTEM
constexpr std::uint32_t kDirectory = 0x10;            // FILE_ATTRIBUTE_DIRECTORY
constexpr std::uint32_t kDevice = 0x40;               // FILE_ATTRIBUTE_DEVICE
constexpr std::uint32_t kReparsePoint = 0x400;        // FILE_ATTRIBUTE_REPARSE_POINT
constexpr std::uint32_t kNameSurrogate = 0x20000000;  // the tag's bit of IsReparseTagNameSurrogate
constexpr std::uint32_t kAfUnix = 0x80000023;         // IO_REPARSE_TAG_AF_UNIX
constexpr std::uint32_t kLxFifo = 0x80000024;         // IO_REPARSE_TAG_LX_FIFO
constexpr std::uint32_t kLxChr = 0x80000025;          // IO_REPARSE_TAG_LX_CHR
constexpr std::uint32_t kLxBlk = 0x80000026;          // IO_REPARSE_TAG_LX_BLK
}  // namespace win

}  // namespace

EntryKind KindOfEntry(std::uint32_t attributes, std::uint32_t reparseTag) {
  if ((attributes & (win::kHidden | win::kSystem | win::kDevice)) != 0) return EntryKind::kLeftOut;
  if ((attributes & win::kDirectory) != 0) {
    return (attributes & win::kReparsePoint) == 0 ? EntryKind::kDirectory : EntryKind::kLeftOut;
  }
  if ((attributes & win::kReparsePoint) == 0) return EntryKind::kOrdinary;
  if ((reparseTag & win::kNameSurrogate) != 0) return EntryKind::kLink;
  switch (reparseTag) {
    case win::kAfUnix:
    case win::kLxFifo:
    case win::kLxChr:
    case win::kLxBlk:
      return EntryKind::kLeftOut;
    default:
      return EntryKind::kOrdinary;
  }
}

}  // namespace veskar::windows
