/* tastra-virtual-pointer: one virtual pointer device on a wlroots
 * compositor (zwlr_virtual_pointer_v1), kept for as long as the program runs,
 * driven by lines on standard input:
 *
 *   move X Y       the pointer to X, Y of the output layout (absolute)
 *   press [right]  a button down (left unless "right")
 *   release [right]
 *   wheel N        N wheel steps (positive: down, towards the user)
 *
 * Each command is sent, flushed and confirmed by a round trip, then "ok" is
 * printed on standard output (a bad line prints "error: ..."), so a test
 * waits for the line rather than for a time. "ready" is printed once the
 * device exists. Usage: tastra-virtual-pointer [WIDTH HEIGHT] (the layout's
 * size, 1920 x 1080 unless given). Ends at the end of its input or when
 * the compositor goes away (exit 1).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

/* Linux input event codes (linux/input-event-codes.h) of the buttons. */
enum { kButtonLeft = 0x110, kButtonRight = 0x111 };
/* wl_pointer: button states, the vertical axis, a wheel as the source. */
enum { kReleased = 0, kPressed = 1, kAxisVertical = 0, kSourceWheel = 0 };
/* The length of one wheel step, as libinput reports a mouse wheel's. */
static const double kStepLength = 15.0;

static struct wl_seat* g_seat;
static struct zwlr_virtual_pointer_manager_v1* g_manager;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !g_seat)
        g_seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {on_global, on_global_remove};

static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

int main(int argc, char** argv) {
    unsigned width = 1920;
    unsigned height = 1080;
    if (argc == 3) {
        width = (unsigned)strtoul(argv[1], NULL, 10);
        height = (unsigned)strtoul(argv[2], NULL, 10);
    }
    if (argc != 1 && argc != 3) {
        fprintf(stderr, "usage: %s [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    if (width == 0 || height == 0) {
        fprintf(stderr, "tastra-virtual-pointer: the layout size must be positive\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "tastra-virtual-pointer: no Wayland display (WAYLAND_DISPLAY)\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, NULL);
    wl_display_roundtrip(display);
    if (!g_manager) {
        fprintf(stderr, "tastra-virtual-pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
        wl_display_disconnect(display);
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "tastra-virtual-pointer: the compositor went away\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        char word[16] = "";
        char extra[16] = "";
        long a = 0;
        long b = 0;
        const int fields = sscanf(line, "%15s", word);
        if (fields != 1) continue;
        const uint32_t t = now_ms();
        if (strcmp(word, "move") == 0 && sscanf(line, "%*s %ld %ld", &a, &b) == 2 && a >= 0 && b >= 0 &&
            (unsigned long)a <= width && (unsigned long)b <= height) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, t, (uint32_t)a, (uint32_t)b, width, height);
        } else if (strcmp(word, "press") == 0 || strcmp(word, "release") == 0) {
            sscanf(line, "%*s %15s", extra);
            const uint32_t button = strcmp(extra, "right") == 0 ? kButtonRight : kButtonLeft;
            zwlr_virtual_pointer_v1_button(pointer, t, button, strcmp(word, "press") == 0 ? kPressed : kReleased);
        } else if (strcmp(word, "wheel") == 0 && sscanf(line, "%*s %ld", &a) == 1 && a != 0 && a > -100 && a < 100) {
            zwlr_virtual_pointer_v1_axis_source(pointer, kSourceWheel);
            zwlr_virtual_pointer_v1_axis_discrete(pointer, t, kAxisVertical,
                                                  wl_fixed_from_double(kStepLength * (double)(int)a), (int32_t)a);
        } else {
            printf("error: %s", line);
            fflush(stdout);
            continue;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "tastra-virtual-pointer: the compositor went away\n");
            return 1;
        }
        printf("ok\n");
        fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(g_manager);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
