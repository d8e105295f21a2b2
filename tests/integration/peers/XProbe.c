/* Small X client for the X tests.
 *   XProbe grab-free       exit 0 when Alt+Space (with every lock combination) can be grabbed, 1 when
 *                          another client holds it
 *   XProbe close WINDOW    asks the window to close (WM_DELETE_WINDOW), as a window manager does
 *   XProbe window [--class CLASS] [--type dock|desktop] [--windows N] [--ignore-close] [--ignore-term]
 *                 [--claim-pid PID]
 *                          an application: N top-level windows (default 1) with _NET_WM_PID, WM_CLASS
 *                          "xprobe", CLASS and WM_DELETE_WINDOW. A close request destroys its window and
 *                          the program exits 0 once none is left, unless --ignore-close (an application
 *                          asking to save first). SIGUSR1 withdraws every window but keeps the process
 *                          running, as an application living on in the tray does. --claim-pid puts another
 *                          pid in _NET_WM_PID, as a sandboxed application's own pid namespace does.
 *                          --log-clicks prints "click X Y" (window-relative) for each button press.
 *   XProbe inputshape WINDOW
 *                          prints the number of rectangles in the window's input shape (0: clicks pass
 *                          through it) */
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/shape.h>

/* Finds the keycode that carries the space keysym in the server's current mapping. Returns 0 when
   the mapping cannot be read or has no space; real keycodes start at 8, so 0 cannot be mistaken
   for one. */
static xcb_keycode_t space_keycode(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    /* Both ends of the range count: keycodes 8 to 255 make 248. */
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *r =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), NULL);
    xcb_keycode_t found = 0;
    if (!r)
        return 0;
    xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
    int n = xcb_get_keyboard_mapping_keysyms_length(r);
    /* The second condition keeps the division below from dividing by zero. */
    for (int i = 0; i < n && r->keysyms_per_keycode; ++i)
        if (syms[i] == 0x20) {
            /* The keysyms form one flat array with a fixed number of entries for each keycode.
               With 7 entries, a first keycode of 8 and a match at i = 399, the result is 8 + 57 =
               65. */
            found = setup->min_keycode + i / r->keysyms_per_keycode;
            break;
        }
    free(r);
    return found;
}

static int grab_free(xcb_connection_t *c)
{
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_keycode_t key = space_keycode(c);
    /* A key grab matches the modifier state exactly, so Alt+Space with Caps Lock or Num Lock on
       needs a grab of its own for each combination. */
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    /* Without a keycode both loops are skipped and the answer is "taken". Passing 0 on would be
       wrong, because a grab reads keycode 0 as any key. */
    int free_all = key != 0;
    for (int i = 0; i < 4 && key; ++i) {
        /* The checked form waits for the server's verdict, so a refusal because another client
           holds the combination arrives here and not later as an event. */
        xcb_generic_error_t *e = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_1 | variants[i], key, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC));
        if (e) {
            free_all = 0;
            free(e);
        }
    }
    /* Releases what was just taken, so the probe leaves the key as it found it. Combinations that
       another client holds are not affected. */
    for (int i = 0; i < 4 && key; ++i)
        xcb_ungrab_key(c, key, root, XCB_MOD_MASK_1 | variants[i]);
    xcb_flush(c);
    puts(free_all ? "free" : "taken");
    return free_all ? 0 : 1;
}

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    /* The 0 lets the server create the atom if it does not exist yet. Each call is a round trip,
       and a failed one gives 0, the value for no atom. */
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

/* Returns 0 once the request is sent, which says nothing about whether the window closes; its
   owner decides that. */
static int close_window(xcb_connection_t *c, xcb_window_t w)
{
    xcb_client_message_event_t ev;
    memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    /* With an empty event mask the server delivers the event to the client that created the
       window, whatever events that client has selected. */
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, (const char *)&ev);
    /* A round trip: a request still unread when the connection closes is dropped with it. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return 0;
}

/* The handler only sets this flag, since xcb calls are not allowed in a signal handler; the event
   loop does the withdrawing. It is never cleared, which is also what keeps the process running
   without windows. */
static volatile sig_atomic_t withdraw_requested;

static void on_withdraw(int sig)
{
    (void)sig;
    withdraw_requested = 1;
}

/* Writes 32-bit values of any type, not just atoms: the pid goes through here as a CARDINAL. The
   count is in values, not bytes. */
static void set_atoms(xcb_connection_t *c, xcb_window_t w, const char *property, const char *type,
                      const xcb_atom_t *values, int count)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, property), atom(c, type), 32, count, values);
}

/* Returns 0 when the last window was closed on request, 2 for bad arguments and 4 when the
   connection is lost. */
static int application(xcb_connection_t *c, int argc, char **argv)
{
    const char *wm_class = "XProbe";
    const char *type = NULL;
    int count = 1, ignore_close = 0, log_clicks = 0;
    xcb_atom_t claimed_pid = (xcb_atom_t)getpid();
    /* Starts at 2 because argv[1] is the mode. An option that lacks its value matches no branch
       and ends in the usage status. */
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--class") == 0 && i + 1 < argc)
            wm_class = argv[++i];
        else if (strcmp(argv[i], "--type") == 0 && i + 1 < argc)
            type = argv[++i];
        else if (strcmp(argv[i], "--windows") == 0 && i + 1 < argc)
            count = atoi(argv[++i]);
        else if (strcmp(argv[i], "--claim-pid") == 0 && i + 1 < argc)
            claimed_pid = (xcb_atom_t)strtoul(argv[++i], NULL, 10);
        else if (strcmp(argv[i], "--log-clicks") == 0)
            log_clicks = 1;
        else if (strcmp(argv[i], "--ignore-close") == 0)
            ignore_close = 1;
        else if (strcmp(argv[i], "--ignore-term") == 0)
            signal(SIGTERM, SIG_IGN);
        else
            return 2;
    }
    /* Keeps the count within windows[8]. Text that is no number becomes 0 in atoi and is refused
       here as well. */
    if (count < 1 || count > 8)
        return 2;
    /* Installed before any window is mapped: a test that sees a window may send SIGUSR1 at once,
       and its default action would end the process. */
    signal(SIGUSR1, on_withdraw);

    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), delete_window = atom(c, "WM_DELETE_WINDOW");
    xcb_window_t windows[8];
    int open = count;
    char class_value[256];
    /* WM_CLASS is two strings, each with its own terminating zero. %c writes the zero between
       them, and the + 1 counts the last one, which snprintf leaves out: 6 + 1 + 6 + 1 = 14 for the
       default class. */
    int class_length = snprintf(class_value, sizeof class_value, "xprobe%c%s", 0, wm_class) + 1;
    /* snprintf returns the length it needed, so a class that does not fit is refused, not cut
       short. */
    if (class_length > (int)sizeof class_value)
        return 2;
    for (int i = 0; i < count; ++i) {
        windows[i] = xcb_generate_id(c);
        const uint32_t events =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | (log_clicks ? XCB_EVENT_MASK_BUTTON_PRESS : 0);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, windows[i], screen->root, 40 + 30 * i, 40 + 30 * i, 240, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        /* The properties are set before the window is mapped, so they are there when a window
           manager first looks at it. */
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            (uint32_t)class_length, class_value);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            (uint32_t)strlen(wm_class), wm_class);
        set_atoms(c, windows[i], "_NET_WM_PID", "CARDINAL", &claimed_pid, 1);
        set_atoms(c, windows[i], "WM_PROTOCOLS", "ATOM", &delete_window, 1);
        if (type) {
            char name[64];
            /* Any type other than "dock" is taken as a desktop. */
            snprintf(name, sizeof name, "_NET_WM_WINDOW_TYPE_%s", strcmp(type, "dock") == 0 ? "DOCK" : "DESKTOP");
            const xcb_atom_t value = atom(c, name);
            set_atoms(c, windows[i], "_NET_WM_WINDOW_TYPE", "ATOM", &value, 1);
        }
        xcb_map_window(c, windows[i]);
    }
    xcb_flush(c);

    struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        /* The test on open makes this run once, although the flag stays set. */
        if (withdraw_requested && open > 0) {
            for (int i = 0; i < count; ++i)
                if (windows[i]) {
                    xcb_destroy_window(c, windows[i]);
                    windows[i] = 0;
                }
            open = 0;
            xcb_flush(c);
        }
        /* The timeout bounds how long a SIGUSR1 that arrives just before poll can go unnoticed. */
        poll(&fd, 1, 50);
        xcb_generic_event_t *event;
        /* Takes everything that is queued: xcb may already have read several events from the
           socket, and poll would not report those again. */
        while ((event = xcb_poll_for_event(c))) {
            xcb_client_message_event_t *message = (xcb_client_message_event_t *)event;
            /* The mask strips the bit that marks events sent by another client: a sent client
               message has type 161, and 161 & 0x7f is 33, XCB_CLIENT_MESSAGE. */
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                xcb_button_press_event_t *press = (xcb_button_press_event_t *)event;
                printf("click %d %d\n", press->event_x, press->event_y);
                /* Output to a pipe is held in a buffer, so without the flush a reading test would
                   not see the click in time. */
                fflush(stdout);
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == protocols &&
                message->data.data32[0] == delete_window && !ignore_close) {
                for (int i = 0; i < count; ++i)
                    if (windows[i] == message->window) {
                        xcb_destroy_window(c, windows[i]);
                        /* Clearing the slot keeps a second close request for the same window from
                           lowering open twice. */
                        windows[i] = 0;
                        --open;
                    }
                xcb_flush(c);
            }
            free(event);
            /* Having no windows ends the program only if they were closed one by one, not if they
               were withdrawn. */
            if (open == 0 && !withdraw_requested)
                return 0;
        }
        if (xcb_connection_has_error(c))
            return 4;
    }
}

static int input_shape(xcb_connection_t *c, xcb_window_t w)
{
    xcb_shape_get_rectangles_reply_t *r =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), NULL);
    /* No reply means the request failed, for instance because the window does not exist; nothing
       is printed then. */
    if (!r)
        return 1;
    printf("%d\n", xcb_shape_get_rectangles_rectangles_length(r));
    free(r);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 3;
    /* Stays 2 for an unknown mode or a missing window argument. Window ids are read with base 0,
       so 0x1400006 and 20971526 name the same window. */
    int status = 2;
    if (strcmp(argv[1], "grab-free") == 0)
        status = grab_free(c);
    else if (strcmp(argv[1], "close") == 0 && argc > 2)
        status = close_window(c, (xcb_window_t)strtoul(argv[2], NULL, 0));
    else if (strcmp(argv[1], "inputshape") == 0 && argc > 2)
        status = input_shape(c, (xcb_window_t)strtoul(argv[2], NULL, 0));
    else if (strcmp(argv[1], "window") == 0)
        status = application(c, argc, argv);
    xcb_disconnect(c);
    return status;
}
