/* Prints the sizes Windows asks a window's icons for, and the executable's icon resource as the shell draws it at each. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <shellapi.h>

/* The icon drawn at size x size on a background of one grey level, as 32-bit pixels; NULL when it
   cannot be. */
static DWORD* draw(HICON icon, int size, BYTE grey)
{
    BITMAPINFO info = { 0 };
    void* bits = NULL;
    DWORD* copy = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bitmap;
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int i = 0; i < size * size; ++i)
            ((DWORD*)bits)[i] = grey * 0x010101u;
        if (DrawIconEx(dc, 0, 0, icon, size, size, 0, NULL, DI_NORMAL)) {
            GdiFlush();
            copy = malloc(sizeof(DWORD) * size * size);
            if (copy)
                memcpy(copy, bits, sizeof(DWORD) * size * size);
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
    return copy;
}

/* One line: "icon SIZE" and the size x size pixels from the top row, each as eight hex digits of
   alpha and premultiplied red, green, blue. They are told from the drawings on black and on
   white, which is how any icon (an alpha channel or a mask, any colour depth) draws. */
static int print_icon(HMODULE executable, const wchar_t* name, int size)
{
    HICON icon = LoadImageW(executable, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    DWORD* on_black = icon ? draw(icon, size, 0) : NULL;
    DWORD* on_white = icon ? draw(icon, size, 255) : NULL;
    const int drawn = on_black && on_white;
    if (drawn) {
        printf("icon %d ", size);
        for (int i = 0; i < size * size; ++i) {
            int covered = 0;
            for (int shift = 0; shift < 24; shift += 8)
                covered += 255 - ((int)(on_white[i] >> shift & 0xFF) - (int)(on_black[i] >> shift & 0xFF));
            printf("%02X%06lX", (covered + 1) / 3, (unsigned long)(on_black[i] & 0xFFFFFF));
        }
        printf("\n");
    }
    free(on_black);
    free(on_white);
    if (icon)
        DestroyIcon(icon);
    return drawn;
}

/* Usage: executable_icon EXE NAME. "metrics SMALL LARGE" (SM_CXSMICON, SM_CXICON), then the icon
   resource NAME at each of the two sizes. */
int main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    HMODULE executable;
    int small, large;
    if (!argv || argc != 3) {
        fprintf(stderr, "usage: executable_icon EXE NAME\n");
        return 2;
    }
    /* In device pixels, as the game's windows (aware of every monitor's density) have them. */
    SetProcessDPIAware();
    executable = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!executable) {
        fprintf(stderr, "executable_icon: cannot open %ls for its resources (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    small = GetSystemMetrics(SM_CXSMICON);
    large = GetSystemMetrics(SM_CXICON);
    printf("metrics %d %d\n", small, large);
    if (!print_icon(executable, argv[2], small) || !print_icon(executable, argv[2], large)) {
        fprintf(stderr, "executable_icon: no icon %ls to draw in %ls\n", argv[2], argv[1]);
        return 1;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
