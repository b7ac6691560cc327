/*
 * Opens or creates one entry relative to a directory handle, handing NtCreateFile's status back
 * unchanged.
 */
#include "platform/windows/relative_open.h"

namespace veskar::windows {

NTSTATUS OpenInDirectory(HANDLE dir, std::wstring& name, ACCESS_MASK access, ULONG attributes,
                         ULONG share, ULONG disposition, ULONG options, HANDLE& handle,
                         PSECURITY_DESCRIPTOR security) {
  UNICODE_STRING text;
  text.Buffer = name.data();
  // UNICODE_STRING counts bytes without a terminator: "ab" gives 4. The USHORT limits a name to
  // 32767 characters.
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, dir, security);
  IO_STATUS_BLOCK io{};
  handle = nullptr;
  return NtCreateFile(&handle, access, &object, &io, nullptr, attributes, share, disposition,
                      options, nullptr, 0);
}

}  // namespace veskar::windows
