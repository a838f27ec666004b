#!/usr/bin/env bash
# The exe must start on a bare Windows: it may import system DLLs only
# (no libstdc++, libgcc or winpthread DLLs beside it).
set -euo pipefail
exe=$1
allowed='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|comctl32|comdlg32|winhttp|bcrypt|crypt32|wintrust|msvcrt|ws2_32|mswsock|ntdll|shlwapi|version|uxtheme|dwmapi|iphlpapi)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$dlls" ] || { echo "no imports read from $exe" >&2; exit 1; }
bad=$(echo "$dlls" | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "$exe imports non-system DLLs:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "$exe imports only system DLLs:" $dlls
