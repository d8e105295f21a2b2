/* Small X client for the shell tests.
 *   XProbe grab-free       exit 0 when Alt+Space (with every lock combination) can be grabbed, 1 when
 *                          another client holds it
 *   XProbe close WINDOW    asks the window to close (WM_DELETE_WINDOW), as a window manager does */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_keycode_t space_keycode(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *r =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), NULL);
    xcb_keycode_t found = 0;
    if (!r)
        return 0;
    xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
    int n = xcb_get_keyboard_mapping_keysyms_length(r);
    for (int i = 0; i < n && r->keysyms_per_keycode; ++i)
        if (syms[i] == 0x20) {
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
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    int free_all = key != 0;
    for (int i = 0; i < 4 && key; ++i) {
        xcb_generic_error_t *e = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_1 | variants[i], key, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC));
        if (e) {
            free_all = 0;
            free(e);
        }
    }
    for (int i = 0; i < 4 && key; ++i)
        xcb_ungrab_key(c, key, root, XCB_MOD_MASK_1 | variants[i]);
    xcb_flush(c);
    puts(free_all ? "free" : "taken");
    return free_all ? 0 : 1;
}

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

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
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, (const char *)&ev);
    xcb_flush(c);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 3;
    int status = 2;
    if (strcmp(argv[1], "grab-free") == 0)
        status = grab_free(c);
    else if (strcmp(argv[1], "close") == 0 && argc > 2)
        status = close_window(c, (xcb_window_t)strtoul(argv[2], NULL, 0));
    xcb_disconnect(c);
    return status;
}
