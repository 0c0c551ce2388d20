/* Sets Windows' animations inside windows for the user, as its settings do: off (no argument or "off", as a
   player may set them) or on ("on", as Windows ships them), which the idle benchmark compares. */
#include <string.h>
#include <windows.h>

int main(int argc, char** argv)
{
    const BOOL on = argc > 1 && strcmp(argv[1], "on") == 0;
    if (argc > 2 || (argc == 2 && !on && strcmp(argv[1], "off") != 0))
        return 2;
    return SystemParametersInfoW(
               SPI_SETCLIENTAREAANIMATION, 0, (PVOID)(INT_PTR)on, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
        ? 0
        : 1;
}
