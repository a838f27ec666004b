// A small Win32 helper the Wine tests run beside the agent to look at and drive
// its windows from outside, as a user would.
//
//   zen_e2e_helper.exe dismiss CAPTION SECONDS   close a message box with that caption (exit 0), or exit 1
//   zen_e2e_helper.exe find CLASS SECONDS        exit 0 when a top-level window of the class exists
//   zen_e2e_helper.exe text CAPTION SECONDS      print the static texts of a dialog with that caption
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    const wchar_t* className;
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    wchar_t cls[256] = {0};
    wchar_t text[512] = {0};
    GetClassNameW(hwnd, cls, 256);
    GetWindowTextW(hwnd, text, 512);
    if (s->className && std::wstring(cls) != s->className) return TRUE;
    if (s->caption && std::wstring(text) != s->caption) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND waitFor(const wchar_t* cls, const wchar_t* caption, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        Search s{cls, caption, nullptr};
        EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(100);
    }
    return nullptr;
}

void printUtf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
}

BOOL CALLBACK printChild(HWND hwnd, LPARAM) {
    wchar_t cls[64] = {0};
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) == L"Static") {
        wchar_t text[2048] = {0};
        SendMessageW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
        if (text[0]) printUtf8(text);
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: zen_e2e_helper dismiss|find|text ARG SECONDS\n");
        return 2;
    }
    const std::wstring cmd = argv[1];
    const int seconds = _wtoi(argv[3]);
    if (cmd == L"dismiss" || cmd == L"text") {
        HWND box = waitFor(L"#32770", argv[2], seconds);
        if (!box) return 1;
        if (cmd == L"text") {
            EnumChildWindows(box, printChild, 0);
            return 0;
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (cmd == L"find") return waitFor(argv[2], nullptr, seconds) ? 0 : 1;
    return 2;
}
