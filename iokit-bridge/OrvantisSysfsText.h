/* Small readers for the one-value text files of /sys and /proc, shared inside the bridge only.
   Numbers are parsed by hand: the process locale must not change what a file says. */
#ifndef ORVANTIS_SYSFS_TEXT_H
#define ORVANTIS_SYSFS_TEXT_H

#include <stdbool.h>
#include <stddef.h>

/* Joins folder and name with one "/"; returns the length, or -1 when it does not fit. */
int orvantis_join_path(char* out, size_t size, const char* folder, const char* name);
/* Reads a small file, trimmed of surrounding white space; false when unreadable. */
bool orvantis_read_text_file(const char* path, char* out, size_t size);
/* A decimal integer with an optional sign and nothing else. */
bool orvantis_parse_integer(const char* text, long long* value);
bool orvantis_read_integer_file(const char* path, long long* value);
/* Copies as much of text as fits, always terminated. */
void orvantis_copy_text(char* out, size_t size, const char* text);
/* Decimal digits of value, always terminated (empty when size is too small). */
void orvantis_format_unsigned(char* out, size_t size, unsigned long long value);

#endif
