/* Stands in for bin/Orvantis in test bundles: records where it was started from in
   <bundle>/../relaunched.txt, so a test can see that the swap script started the new bundle. */
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
        return 1;
    }
    exe[length] = '\0';
    char record[PATH_MAX + 32];
    snprintf(record, sizeof record, "%s", exe);
    for (int i = 0; i < 3; ++i) {
        char* slash = strrchr(record, '/');
        if (slash == NULL) {
            return 1;
        }
        *slash = '\0';
    }
    strcat(record, "/relaunched.txt");
    FILE* out = fopen(record, "w");
    if (out == NULL) {
        return 1;
    }
    fprintf(out, "%s\n", exe);
    return fclose(out) == 0 ? 0 : 1;
}
