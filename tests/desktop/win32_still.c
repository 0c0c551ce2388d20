/* Turns Windows' animations inside windows off for the user, as its settings do, for the Wine desktop cases. */
#include <windows.h>

/* With them on, Windows' style makes the focused (default) button pulse without end, and no grab
   of a window would ever settle. */
int main(void)
{
    return SystemParametersInfoW(
               SPI_SETCLIENTAREAANIMATION, 0, (PVOID)(INT_PTR)FALSE, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
        ? 0
        : 1;
}
