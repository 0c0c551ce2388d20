/* Reads and presses the controls of a program's shown windows as Windows has them, for the installer's cases under Wine. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Usage: dialog_controls list        prints each shown control of every shown top-level window:
                                      "button ID TEXT" or "text ID TEXT", one a line, in UTF-8
          dialog_controls press ID    presses the shown, enabled button of that control id
   The exit code is 1 when no such button is shown. */

struct search {
    int press; /* the button's control id, or 0 to list */
    int pressed;
};

static void print_utf8(const char* kind, int id, const wchar_t* text)
{
    char utf8[2048];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) <= 0)
        return;
    /* One control a line: line breaks within a text become spaces. */
    for (char* c = utf8; *c; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
    printf("%s %d %s\n", kind, id, utf8);
}

static BOOL CALLBACK visit_control(HWND control, LPARAM parameter)
{
    struct search* search = (struct search*)parameter;
    wchar_t class_name[64];
    wchar_t text[1024];
    if (!IsWindowVisible(control) || !GetClassNameW(control, class_name, 64))
        return TRUE;
    if (GetWindowTextW(control, text, 1024) <= 0)
        return TRUE;
    const int button = _wcsicmp(class_name, L"Button") == 0;
    const int label = _wcsicmp(class_name, L"Static") == 0;
    if (search->press) {
        if (button && IsWindowEnabled(control) && GetDlgCtrlID(control) == search->press) {
            /* Posted, as a click is: a dialog that opens on it must not block this program. */
            PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                (LPARAM)control);
            search->pressed = 1;
            return FALSE;
        }
        return TRUE;
    }
    if (button || label)
        print_utf8(button ? "button" : "text", GetDlgCtrlID(control), text);
    return TRUE;
}

static BOOL CALLBACK visit_window(HWND window, LPARAM parameter)
{
    struct search* search = (struct search*)parameter;
    if (!IsWindowVisible(window))
        return TRUE;
    EnumChildWindows(window, visit_control, parameter);
    return !search->pressed;
}

int main(int argc, char** argv)
{
    struct search search = { 0, 0 };
    if (argc == 3 && strcmp(argv[1], "press") == 0 && atoi(argv[2]) > 0) {
        search.press = atoi(argv[2]);
    } else if (argc != 2 || strcmp(argv[1], "list") != 0) {
        fprintf(stderr, "usage: dialog_controls list | press ID\n");
        return 2;
    }
    EnumWindows(visit_window, (LPARAM)&search);
    if (fflush(stdout) != 0)
        return 1;
    return search.press && !search.pressed ? 1 : 0;
}
