/* Lists the shown top-level windows as Windows itself reports them, for the Wine backend of the desktop tests. */
#include <stdio.h>
#include <windows.h>

/* One line a window: its window rectangle (x y width height), its client area's origin and size
   on the screen, whether it is the foreground window, and its caption in UTF-8, last since it
   may hold spaces. */
static BOOL CALLBACK print_window(HWND window, LPARAM foreground)
{
    wchar_t caption[256];
    char utf8[1024];
    RECT outer;
    RECT client;
    POINT origin = { 0, 0 };
    if (!IsWindowVisible(window) || GetWindowTextW(window, caption, 256) <= 0)
        return TRUE;
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return TRUE;
    if (!WideCharToMultiByte(CP_UTF8, 0, caption, -1, utf8, sizeof utf8, NULL, NULL))
        return TRUE;
    printf("%ld %ld %ld %ld %ld %ld %ld %ld %d %s\n", outer.left, outer.top, outer.right - outer.left,
        outer.bottom - outer.top, origin.x, origin.y, client.right, client.bottom, window == (HWND)foreground, utf8);
    return TRUE;
}

int main(void)
{
    /* In device pixels, as the game's windows (aware of every monitor's density) have them. */
    SetProcessDPIAware();
    EnumWindows(print_window, (LPARAM)GetForegroundWindow());
    return fflush(stdout) == 0 ? 0 : 1;
}
