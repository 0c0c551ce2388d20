/* Feeds pointer, touch and keyboard input to KWin through its fake-input protocol, one command a line on stdin. */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

/* Commands, each answered with "ok" once the compositor has handled it (or "error: ..."):
 *   move X Y          the pointer to X, Y in logical screen coordinates
 *   press B / release B   a pointer button by its evdev code (272 left, 273 right, 274 middle)
 *   axis A V          a wheel step: axis 0 vertical, 1 horizontal, V in logical units (positive is down)
 *   key K S           a keyboard key by its evdev code, S 1 pressed, 0 released
 *   touch down I X Y / touch motion I X Y / touch up I   touch point I at X, Y in logical screen coordinates
 *   touch frame       ends a set of touch changes, as a touch screen's report does
 * KWin hands a touch to the surface under the pointer, so the pointer goes to a touch's point first.
 */

static struct org_kde_kwin_fake_input* fake_input;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = { on_global, on_global_remove };

static int handle(const char* line)
{
    double x, y;
    unsigned a, b;
    if (sscanf(line, "touch down %u %lf %lf", &a, &x, &y) == 3)
        org_kde_kwin_fake_input_touch_down(fake_input, a, wl_fixed_from_double(x), wl_fixed_from_double(y));
    else if (sscanf(line, "touch motion %u %lf %lf", &a, &x, &y) == 3)
        org_kde_kwin_fake_input_touch_motion(fake_input, a, wl_fixed_from_double(x), wl_fixed_from_double(y));
    else if (sscanf(line, "touch up %u", &a) == 1)
        org_kde_kwin_fake_input_touch_up(fake_input, a);
    else if (strncmp(line, "touch frame", 11) == 0)
        org_kde_kwin_fake_input_touch_frame(fake_input);
    else if (sscanf(line, "move %lf %lf", &x, &y) == 2)
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    else if (sscanf(line, "press %u", &a) == 1)
        org_kde_kwin_fake_input_button(fake_input, a, WL_POINTER_BUTTON_STATE_PRESSED);
    else if (sscanf(line, "release %u", &a) == 1)
        org_kde_kwin_fake_input_button(fake_input, a, WL_POINTER_BUTTON_STATE_RELEASED);
    else if (sscanf(line, "axis %u %lf", &a, &x) == 2)
        org_kde_kwin_fake_input_axis(fake_input, a, wl_fixed_from_double(x));
    else if (sscanf(line, "key %u %u", &a, &b) == 2)
        org_kde_kwin_fake_input_keyboard_key(fake_input, a, b);
    else
        return 0;
    return 1;
}

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake_input: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    if (wl_display_roundtrip(display) < 0 || !fake_input) {
        fprintf(stderr, "fake_input: the compositor offers no org_kde_kwin_fake_input version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "rozdily tests", "drives the game in its tests");
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "fake_input: the compositor refused the input client\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        if (!handle(line)) {
            printf("error: unknown command %s", line);
        } else if (wl_display_roundtrip(display) < 0) {
            printf("error: the connection to the compositor broke\n");
            fflush(stdout);
            return 1;
        } else {
            printf("ok\n");
        }
        fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
