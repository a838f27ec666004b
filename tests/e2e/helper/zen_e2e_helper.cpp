// A small Win32 helper the Wine tests run beside the agent to look at and drive
// its windows from outside, as a user would. Texts print as UTF-8.
//
//   zen_e2e_helper.exe dismiss CAPTION SECONDS   close a message box with that caption (exit 0), or exit 1
//   zen_e2e_helper.exe find CLASS SECONDS        exit 0 when a top-level window of the class exists
//   zen_e2e_helper.exe count CLASS               print how many top-level windows of the class exist
//   zen_e2e_helper.exe text CAPTION SECONDS      print the static texts of a dialog with that caption
//   zen_e2e_helper.exe send CLASS MSG WPARAM LPARAM   SendMessageW to the class's window (waits up to 60 s)
//   zen_e2e_helper.exe post CLASS MSG WPARAM LPARAM   PostMessageW to the class's window
//   zen_e2e_helper.exe window CLASS SECONDS      describe the window and its child controls (see describe)
//   zen_e2e_helper.exe settext CLASS ID TEXT     WM_SETTEXT on the child control with that ID
//   zen_e2e_helper.exe click CLASS ID            post BM_CLICK to the child button with that ID
//   zen_e2e_helper.exe trayicon CLASS            exit 0 when the class's window has notification icon 1
//   zen_e2e_helper.exe menu SECONDS              exit 0 when a pop-up menu is open; print its screen rect
//   zen_e2e_helper.exe closemenu                 close the open pop-up menu
//   zen_e2e_helper.exe cursor X Y                move the mouse pointer
//
// Copied into the prefix as powershell.exe it stands in for the folder chooser
// (Wine has none): given -NoProfile -Command SCRIPT it decodes the initial
// folder the agent put in the script and "chooses" its subfolder 고른 폴더,
// written to stdout as UTF-8 like the real script does.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Count {
    const wchar_t* className;
    int n;
};

BOOL CALLBACK countVisit(HWND hwnd, LPARAM param) {
    auto* c = reinterpret_cast<Count*>(param);
    wchar_t cls[256] = {0};
    GetClassNameW(hwnd, cls, 256);
    if (std::wstring(cls) == c->className) ++c->n;
    return TRUE;
}

struct Search {
    const wchar_t* className;
    const wchar_t* caption;
    bool visibleOnly;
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
    if (s->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND waitFor(const wchar_t* cls, const wchar_t* caption, int seconds, bool visibleOnly = false) {
    for (int i = 0; i <= seconds * 10; ++i) {
        Search s{cls, caption, visibleOnly, nullptr};
        EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(100);
    }
    return nullptr;
}

std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void printUtf8(const std::wstring& w) {
    const std::string out = utf8(w);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
}

// Another process's control text: WM_GETTEXT (GetWindowTextW does not cross processes).
std::wstring controlText(HWND hwnd) {
    const LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

BOOL CALLBACK printChild(HWND hwnd, LPARAM) {
    wchar_t cls[64] = {0};
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) == L"Static") {
        const std::wstring text = controlText(hwnd);
        if (!text.empty()) printUtf8(text);
    }
    return TRUE;
}

// One line per child, in creation order, tab-separated:
//   control ID CLASS STYLE(hex) X Y WIDTH HEIGHT CHECK TEXT
// with the position in the parent's client area and CHECK the BM_GETCHECK
// answer for buttons (-1 otherwise).
BOOL CALLBACK describeChild(HWND hwnd, LPARAM parentParam) {
    HWND parent = reinterpret_cast<HWND>(parentParam);
    if (GetParent(hwnd) != parent) return TRUE;
    wchar_t cls[64] = {0};
    GetClassNameW(hwnd, cls, 64);
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    const bool button = _wcsicmp(cls, L"Button") == 0;
    const long long check = button ? static_cast<long long>(SendMessageW(hwnd, BM_GETCHECK, 0, 0)) : -1;
    std::printf("control\t%d\t%s\t%08lx\t%ld\t%ld\t%ld\t%ld\t%lld\t", GetDlgCtrlID(hwnd), utf8(cls).c_str(),
                static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)), r.left, r.top, r.right - r.left,
                r.bottom - r.top, check);
    printUtf8(controlText(hwnd));
    return TRUE;
}

// First line: window CAPTION STYLE(hex) EXSTYLE(hex) X Y WIDTH HEIGHT CLIENTWIDTH CLIENTHEIGHT VISIBLE
int describe(HWND w) {
    RECT outer;
    RECT client;
    GetWindowRect(w, &outer);
    GetClientRect(w, &client);
    std::printf("window\t%s\t%08lx\t%08lx\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%d\n", utf8(controlText(w)).c_str(),
                static_cast<unsigned long>(GetWindowLongW(w, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongW(w, GWL_EXSTYLE)), outer.left, outer.top,
                outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
                IsWindowVisible(w) ? 1 : 0);
    EnumChildWindows(w, describeChild, reinterpret_cast<LPARAM>(w));
    return 0;
}

std::string decodeBase64(const std::wstring& text) {
    const std::wstring alphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (wchar_t ch : text) {
        const auto at = alphabet.find(ch);
        if (at == std::wstring::npos) break;  // '=' padding ends it
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

int chooseFolder(const std::wstring& script) {
    const std::wstring open = L"FromBase64String('";
    const auto start = script.find(open);
    const auto end = start == std::wstring::npos ? start : script.find(L"')", start + open.size());
    if (end == std::wstring::npos) return 3;
    const std::string chosen =
        decodeBase64(script.substr(start + open.size(), end - start - open.size())) + utf8(L"\\고른 폴더");
    std::fwrite(chosen.data(), 1, chosen.size(), stdout);
    return 0;
}

long long number(const wchar_t* text) { return std::wcstoll(text, nullptr, 0); }

int usage() {
    std::fprintf(stderr, "usage: see the comment at the top of zen_e2e_helper.cpp\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return usage();
    const std::wstring cmd = argv[1];
    if (cmd == L"-NoProfile" && argc >= 4 && std::wstring(argv[2]) == L"-Command") return chooseFolder(argv[3]);
    if ((cmd == L"dismiss" || cmd == L"text") && argc >= 4) {
        HWND box = waitFor(L"#32770", argv[2], _wtoi(argv[3]));
        if (!box) return 1;
        if (cmd == L"text") {
            EnumChildWindows(box, printChild, 0);
            return 0;
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (cmd == L"find" && argc >= 4) return waitFor(argv[2], nullptr, _wtoi(argv[3])) ? 0 : 1;
    if (cmd == L"count" && argc >= 3) {
        Count c{argv[2], 0};
        EnumWindows(countVisit, reinterpret_cast<LPARAM>(&c));
        std::printf("%d\n", c.n);
        return 0;
    }
    if ((cmd == L"send" || cmd == L"post") && argc >= 6) {
        HWND w = waitFor(argv[2], nullptr, 10);
        if (!w) return 1;
        const auto msg = static_cast<UINT>(number(argv[3]));
        const auto wParam = static_cast<WPARAM>(number(argv[4]));
        const auto lParam = static_cast<LPARAM>(number(argv[5]));
        if (cmd == L"post") return PostMessageW(w, msg, wParam, lParam) ? 0 : 1;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(w, msg, wParam, lParam, SMTO_NORMAL, 60000, &result)) return 1;
        std::printf("%llu\n", static_cast<unsigned long long>(result));
        return 0;
    }
    if (cmd == L"window" && argc >= 4) {
        HWND w = waitFor(argv[2], nullptr, _wtoi(argv[3]), true);
        return w ? describe(w) : 1;
    }
    if ((cmd == L"settext" || cmd == L"click") && argc >= 4) {
        HWND w = waitFor(argv[2], nullptr, 10, true);
        HWND control = w ? GetDlgItem(w, _wtoi(argv[3])) : nullptr;
        if (!control) return 1;
        if (cmd == L"click") return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
        if (argc < 5) return usage();
        return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4])) ? 0 : 1;
    }
    if (cmd == L"trayicon" && argc >= 3) {
        HWND w = waitFor(argv[2], nullptr, 10);
        if (!w) return 1;
        // Modifying nothing succeeds only while the icon (window, 1) exists.
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = w;
        data.uID = 1;
        return Shell_NotifyIconW(NIM_MODIFY, &data) ? 0 : 1;
    }
    if (cmd == L"menu" && argc >= 3) {
        HWND menu = waitFor(L"#32768", nullptr, _wtoi(argv[2]), true);
        if (!menu) return 1;
        RECT r;
        GetWindowRect(menu, &r);
        std::printf("menu\t%ld\t%ld\t%ld\t%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (cmd == L"closemenu") {
        HWND menu = waitFor(L"#32768", nullptr, 2, true);
        if (!menu) return 1;
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return 0;
    }
    if (cmd == L"cursor" && argc >= 4) return SetCursorPos(_wtoi(argv[2]), _wtoi(argv[3])) ? 0 : 1;
    return usage();
}
