#include "platform/file_stamp.h"

namespace veskar {

FileStamp PackStamp(const DateParts& t) {
  if (t.year < 1980) return kFirstStamp;
  if (t.year > 2107) return kLastStamp;
  const auto date = static_cast<std::uint32_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  // A leap second (60) still belongs to the same minute's last two-second step.
  const int second = t.second > 59 ? 59 : t.second;
  const auto time = static_cast<std::uint32_t>((t.hour << 11) | (t.minute << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace veskar
