/*
 * Turns small text files into trimmed strings or integers, and builds the paths and digit strings
 * that go with them. The integer reader chains the text reader and the parser, so surrounding
 * white space is gone before the strict digit check. Callers own all the buffers and nothing is
 * kept between calls.
 */
#define _GNU_SOURCE
#include "OrvantisSysfsText.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

int orvantis_join_path(char* out, size_t size, const char* folder, const char* name)
{
    size_t folderLength = strlen(folder);
    size_t nameLength = strlen(name);
    bool needsSlash = folderLength > 0 && folder[folderLength - 1] != '/';
    size_t total = folderLength + (needsSlash ? 1 : 0) + nameLength;
    /* The terminator needs its own byte: "/" and "proc" give total 5, so size must be at least 6. */
    if (total + 1 > size || total > INT_MAX)
        return -1;
    memcpy(out, folder, folderLength);
    if (needsSlash)
        out[folderLength] = '/';
    memcpy(out + folderLength + (needsSlash ? 1 : 0), name, nameLength);
    out[total] = '\0';
    return (int)total;
}

static bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool orvantis_read_text_file(const char* path, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t used = 0;
    for (;;) {
        /* One byte stays free for the terminator. A longer file is cut to size - 1 bytes and still
           counts as read. */
        if (used + 1 >= size)
            break;
        ssize_t got = read(fd, out + used, size - 1 - used);
        /* A signal that interrupts the read is no failure, so the same read is tried again. */
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            out[0] = '\0';
            return false;
        }
        if (got == 0)
            break;
        used += (size_t)got;
    }
    close(fd);
    out[used] = '\0';
    while (used > 0 && isSpace(out[used - 1]))
        out[--used] = '\0';
    size_t start = 0;
    while (start < used && isSpace(out[start]))
        ++start;
    /* The extra byte moves the terminator along with the text. */
    memmove(out, out + start, used - start + 1);
    return true;
}

bool orvantis_parse_integer(const char* text, long long* value)
{
    const char* cursor = text;
    bool negative = false;
    if (*cursor == '-' || *cursor == '+')
        negative = *cursor++ == '-';
    if (*cursor == '\0')
        return false;
    unsigned long long magnitude = 0;
    for (; *cursor != '\0'; ++cursor) {
        if (*cursor < '0' || *cursor > '9')
            return false;
        unsigned digit = (unsigned)(*cursor - '0');
        /* Testing before the multiplication keeps it from overflowing. After 922337203685477580 a
           digit 7 still fits and gives LLONG_MAX, while 8 is refused. The sign is applied later,
           so LLONG_MIN is refused too. */
        if (magnitude > ((unsigned long long)LLONG_MAX - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    *value = negative ? -(long long)magnitude : (long long)magnitude;
    return true;
}

bool orvantis_read_integer_file(const char* path, long long* value)
{
    char text[64];
    return orvantis_read_text_file(path, text, sizeof text) && orvantis_parse_integer(text, value);
}

void orvantis_format_unsigned(char* out, size_t size, unsigned long long value)
{
    char digits[24];
    size_t count = 0;
    /* Digits come out lowest first and are reversed below; the body runs at least once, so 0 gives
       "0". */
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (count + 1 > size) {
        if (size > 0)
            out[0] = '\0';
        return;
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = '\0';
}

void orvantis_copy_text(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    size_t length = strnlen(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
}
