/* Sensors and fans from hwmon chips (and thermal zones that no chip repeats). Each reading gets a short
   key whose first two characters say what the chip measures, so the collector's prefix rules classify
   local readings the same way the remote Linux parser classifies a host's thermal zones. */
#define _GNU_SOURCE
#include "OrvantisSMC.h"
#include "OrvantisDeviceEvents.h"
#include "OrvantisSysfsText.h"

#include <ctype.h>
#include <dirent.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

enum {
    maxChips = 256,
    maxInputsPerChip = 128,
    /* The same bound the key enumeration always had: never look at more than this many inputs. */
    maxInputsExamined = 4096,
    maxOrdinal = 99,
};

typedef struct Chip {
    char name[64];
    char path[PATH_MAX]; /* resolved folder, the tie-break of the order */
    char folder[PATH_MAX]; /* folder to read the inputs from */
    bool isZone;
} Chip;

static int compareChips(const void* left, const void* right)
{
    const Chip* a = left;
    const Chip* b = right;
    int byName = strcmp(a->name, b->name);
    return byName != 0 ? byName : strcmp(a->path, b->path);
}

static int compareInts(const void* left, const void* right)
{
    int a = *(const int*)left;
    int b = *(const int*)right;
    return (a > b) - (a < b);
}

static bool containsAny(const char* lowered, const char* const* words)
{
    for (; *words != NULL; ++words) {
        if (strstr(lowered, *words) != NULL)
            return true;
    }
    return false;
}

/* The two-letter prefix by the chip's name, in the remote parser's order of label rules. */
static const char* prefixForChip(const char* name)
{
    static const char* const cpuWords[] = { "cpu", "pkg", "x86_pkg", "core", "k10temp", NULL };
    static const char* const gpuWords[] = { "gpu", "nvidia", "amdgpu", NULL };
    static const char* const ssdWords[] = { "nvme", "ssd", "drive", NULL };
    static const char* const batteryWords[] = { "bat", NULL };
    char lowered[64];
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < sizeof lowered; ++i)
        lowered[i] = (char)tolower((unsigned char)name[i]);
    lowered[i] = '\0';
    if (containsAny(lowered, cpuWords))
        return "Tp";
    if (containsAny(lowered, gpuWords))
        return "Tg";
    if (containsAny(lowered, ssdWords))
        return "TN";
    if (containsAny(lowered, batteryWords))
        return "TB";
    return "TZ";
}

/* A label such as "TC0P" that the Apple SMC driver took from the machine's own sensor keys. Other
   drivers have look-alike labels ("Tctl", "Tdie" of k10temp) that are no such keys. */
static bool isSMCStyleKey(const char* chipName, const char* label)
{
    if (strcmp(chipName, "applesmc") != 0)
        return false;
    if (strlen(label) != 4 || label[0] != 'T')
        return false;
    for (int i = 1; i < 4; ++i) {
        if (!isalnum((unsigned char)label[i]))
            return false;
    }
    return true;
}

/* Numbers of the files "<stem><N><suffix>" in folder, ascending; returns how many were found. */
static int listNumberedFiles(
    const char* folder, const char* stem, const char* suffix, int* numbers, int capacity)
{
    DIR* dir = opendir(folder);
    if (dir == NULL)
        return 0;
    size_t stemLength = strlen(stem);
    size_t suffixLength = strlen(suffix);
    int count = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL && count < capacity) {
        const char* name = entry->d_name;
        size_t length = strlen(name);
        if (length <= stemLength + suffixLength || strncmp(name, stem, stemLength) != 0
            || strcmp(name + length - suffixLength, suffix) != 0)
            continue;
        char digits[16];
        size_t digitCount = length - stemLength - suffixLength;
        if (digitCount >= sizeof digits)
            continue;
        memcpy(digits, name + stemLength, digitCount);
        digits[digitCount] = '\0';
        long long number;
        if (!orvantis_parse_integer(digits, &number) || number < 0 || number > INT_MAX)
            continue;
        numbers[count++] = (int)number;
    }
    closedir(dir);
    qsort(numbers, (size_t)count, sizeof numbers[0], compareInts);
    return count;
}

static bool readNumberedValue(
    const char* folder, const char* stem, int number, const char* suffix, long long* value)
{
    char path[PATH_MAX];
    int written = orvantis_join_path(path, sizeof path, folder, stem);
    if (written < 0)
        return false;
    char numbered[32];
    orvantis_format_unsigned(numbered, sizeof numbered, (unsigned long long)number);
    size_t used = strlen(path);
    if (used + strlen(numbered) + strlen(suffix) + 1 > sizeof path)
        return false;
    strcat(path, numbered);
    strcat(path, suffix);
    return orvantis_read_integer_file(path, value);
}

static void addChipFolder(Chip* chips, int* count, const char* classEntry, bool isZone)
{
    if (*count >= maxChips)
        return;
    Chip* chip = &chips[*count];
    memset(chip, 0, sizeof *chip);
    char nameFile[PATH_MAX];
    if (orvantis_join_path(nameFile, sizeof nameFile, classEntry, isZone ? "type" : "name") < 0)
        return;
    if (!orvantis_read_text_file(nameFile, chip->name, sizeof chip->name) || chip->name[0] == '\0') {
        /* Unnamed: the folder's own name (thermal_zone2, hwmon3) stands in. */
        const char* slash = strrchr(classEntry, '/');
        orvantis_copy_text(chip->name, sizeof chip->name, slash != NULL ? slash + 1 : classEntry);
    }
    if (realpath(classEntry, chip->path) == NULL)
        orvantis_copy_text(chip->path, sizeof chip->path, classEntry);
    orvantis_copy_text(chip->folder, sizeof chip->folder, classEntry);
    chip->isZone = isZone;
    ++*count;
}

static void listClassFolder(
    Chip* chips, int* count, const char* root, const char* classFolder, const char* entryPrefix, bool isZone)
{
    char folder[PATH_MAX];
    if (orvantis_join_path(folder, sizeof folder, root, classFolder) < 0)
        return;
    DIR* dir = opendir(folder);
    if (dir == NULL)
        return;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (strncmp(entry->d_name, entryPrefix, strlen(entryPrefix)) != 0)
            continue;
        char classEntry[PATH_MAX];
        if (orvantis_join_path(classEntry, sizeof classEntry, folder, entry->d_name) >= 0)
            addChipFolder(chips, count, classEntry, isZone);
    }
    closedir(dir);
}

static bool keyTaken(const OrvantisSMCSensor* sensors, int32_t count, const char* key)
{
    for (int32_t i = 0; i < count; ++i) {
        if (strncmp(sensors[i].key, key, sizeof sensors[i].key) == 0)
            return true;
    }
    return false;
}

static void synthesizedKey(char key[8], const char* prefix, int ordinal, int input)
{
    key[0] = prefix[0];
    key[1] = prefix[1];
    key[2] = (char)('0' + ordinal / 10);
    key[3] = (char)('0' + ordinal % 10);
    key[4] = (char)('0' + input / 10);
    key[5] = (char)('0' + input % 10);
    key[6] = '\0';
    key[7] = '\0';
}

static bool plausible(double celsius)
{
    return celsius >= 5.0 && celsius <= 125.0;
}

static void appendSensor(OrvantisSMCSensor* sensors, int32_t* filled, const char* key, double celsius)
{
    OrvantisSMCSensor* sensor = &sensors[*filled];
    memset(sensor, 0, sizeof *sensor);
    memcpy(sensor->key, key, strnlen(key, sizeof sensor->key - 1));
    sensor->celsius = celsius;
    ++*filled;
}

static void readChipSensors(const Chip* chip, int ordinal, OrvantisSMCSensor* sensors, int32_t capacity,
    int32_t* filled, int* examined)
{
    const char* prefix = prefixForChip(chip->name);
    if (chip->isZone) {
        if (*examined >= maxInputsExamined || *filled >= capacity)
            return;
        ++*examined;
        char path[PATH_MAX];
        long long milli;
        if (orvantis_join_path(path, sizeof path, chip->folder, "temp") < 0
            || !orvantis_read_integer_file(path, &milli))
            return;
        double celsius = (double)milli / 1000.0;
        char key[8];
        synthesizedKey(key, prefix, ordinal, 1);
        if (plausible(celsius) && !keyTaken(sensors, *filled, key))
            appendSensor(sensors, filled, key, celsius);
        return;
    }
    int inputs[maxInputsPerChip];
    int inputCount = listNumberedFiles(chip->folder, "temp", "_input", inputs, maxInputsPerChip);
    for (int i = 0; i < inputCount && *filled < capacity && *examined < maxInputsExamined; ++i) {
        ++*examined;
        long long milli;
        if (inputs[i] > maxOrdinal || !readNumberedValue(chip->folder, "temp", inputs[i], "_input", &milli))
            continue;
        double celsius = (double)milli / 1000.0;
        if (!plausible(celsius))
            continue;
        char key[8];
        synthesizedKey(key, prefix, ordinal, inputs[i]);
        char labelPath[PATH_MAX];
        char label[64];
        char labelFile[32] = "temp";
        orvantis_format_unsigned(labelFile + 4, sizeof labelFile - 4, (unsigned long long)inputs[i]);
        strcat(labelFile, "_label");
        if (orvantis_join_path(labelPath, sizeof labelPath, chip->folder, labelFile) >= 0
            && orvantis_read_text_file(labelPath, label, sizeof label) && isSMCStyleKey(chip->name, label)
            && !keyTaken(sensors, *filled, label))
            orvantis_copy_text(key, sizeof key, label);
        if (!keyTaken(sensors, *filled, key))
            appendSensor(sensors, filled, key, celsius);
    }
}

static void readChipFans(
    const Chip* chip, OrvantisSMCFan* fans, int32_t capacity, int32_t* filled, int* fanNumber)
{
    int inputs[maxInputsPerChip];
    int inputCount = listNumberedFiles(chip->folder, "fan", "_input", inputs, maxInputsPerChip);
    for (int i = 0; i < inputCount && *filled < capacity; ++i) {
        int number = (*fanNumber)++;
        long long current;
        if (!readNumberedValue(chip->folder, "fan", inputs[i], "_input", &current))
            continue;
        long long minimum = 0;
        long long maximum = 0;
        if (!readNumberedValue(chip->folder, "fan", inputs[i], "_min", &minimum))
            minimum = 0;
        bool hasMaximum = readNumberedValue(chip->folder, "fan", inputs[i], "_max", &maximum) && maximum > 0;
        OrvantisSMCFan* fan = &fans[*filled];
        memset(fan, 0, sizeof *fan);
        fan->index = number;
        fan->currentRPM = (double)current;
        fan->minRPM = (double)minimum;
        /* Without a stated maximum a fan would read as fully spun at any speed; the remote rule's
           ceiling keeps local and remote percentages alike. */
        fan->maxRPM = hasMaximum ? (double)maximum : fmax((double)current, 5000.0);
        ++*filled;
    }
}

/* Zones whose type a hwmon chip already carries would list the same sensor twice. The x86_pkg_temp zone
   is the package sensor that the coretemp chip reads as its "Package id" input. */
static int dropRepeatedZones(Chip* chips, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        bool repeated = false;
        if (chips[i].isZone) {
            bool package = strcmp(chips[i].name, "x86_pkg_temp") == 0;
            for (int j = 0; j < count && !repeated; ++j)
                repeated = !chips[j].isZone
                    && (strcmp(chips[j].name, chips[i].name) == 0
                        || (package && strcmp(chips[j].name, "coretemp") == 0));
        }
        if (!repeated)
            chips[kept++] = chips[i];
    }
    return kept;
}

static int listChips(Chip* chips, const char* root)
{
    int hwmonCount = 0;
    listClassFolder(chips, &hwmonCount, root, "sys/class/hwmon", "hwmon", false);
    qsort(chips, (size_t)hwmonCount, sizeof chips[0], compareChips);
    int zoneCount = 0;
    listClassFolder(chips + hwmonCount, &zoneCount, root, "sys/class/thermal", "thermal_zone", true);
    qsort(chips + hwmonCount, (size_t)zoneCount, sizeof chips[0], compareChips);
    return dropRepeatedZones(chips, hwmonCount + zoneCount);
}

/* The chips of the machine's own /sys, read every second: their folders, names and order stay until a
   device comes or goes. A recorded tree (any other root) is listed afresh each time. */
static pthread_mutex_t keptChipsLock = PTHREAD_MUTEX_INITIALIZER;
static Chip* keptChips = NULL;
static int keptChipCount = 0;
static uint64_t keptChipsCount = 0;

static int listChipsKept(Chip* chips, const char* root)
{
    if (strcmp(root, "/") != 0)
        return listChips(chips, root);
    /* Asked before listing: a device that comes while the folders are listed moves the next count. */
    uint64_t count = orvantis_device_events_count();
    pthread_mutex_lock(&keptChipsLock);
    int chipCount;
    if (keptChips != NULL && keptChipsCount == count) {
        chipCount = keptChipCount;
        memcpy(chips, keptChips, (size_t)chipCount * sizeof *chips);
    } else {
        chipCount = listChips(chips, root);
        Chip* copy = realloc(keptChips, (size_t)(chipCount > 0 ? chipCount : 1) * sizeof *chips);
        if (copy != NULL) {
            memcpy(copy, chips, (size_t)chipCount * sizeof *chips);
            keptChips = copy;
            keptChipCount = chipCount;
            keptChipsCount = count;
        }
    }
    pthread_mutex_unlock(&keptChipsLock);
    return chipCount;
}

bool orvantis_read_smc_sensors_at(const char* root, OrvantisSMCSensor* sensors, int32_t sensorCapacity,
    int32_t* sensorCount, OrvantisSMCFan* fans, int32_t fanCapacity, int32_t* fanCount)
{
    if (sensorCount != NULL)
        *sensorCount = 0;
    if (fanCount != NULL)
        *fanCount = 0;
    if (root == NULL)
        return false;
    /* Two megabytes: each chip is cleared when it is filled, so the whole block is never written. */
    Chip* chips = malloc(maxChips * sizeof *chips);
    if (chips == NULL)
        return false;
    int chipCount = listChipsKept(chips, root);

    int32_t sensorsFilled = 0;
    if (sensors != NULL && sensorCapacity >= 1) {
        int examined = 0;
        for (int i = 0; i < chipCount && i <= maxOrdinal && sensorsFilled < sensorCapacity; ++i)
            readChipSensors(&chips[i], i, sensors, sensorCapacity, &sensorsFilled, &examined);
    }
    if (sensorCount != NULL)
        *sensorCount = sensorsFilled;

    int32_t fansFilled = 0;
    if (fans != NULL && fanCapacity >= 1) {
        int fanNumber = 0;
        for (int i = 0; i < chipCount && fansFilled < fanCapacity; ++i) {
            if (!chips[i].isZone)
                readChipFans(&chips[i], fans, fanCapacity, &fansFilled, &fanNumber);
        }
    }
    if (fanCount != NULL)
        *fanCount = fansFilled;
    free(chips);
    return sensorsFilled > 0 || fansFilled > 0;
}

bool orvantis_read_smc_sensors(OrvantisSMCSensor* sensors, int32_t sensorCapacity, int32_t* sensorCount,
    OrvantisSMCFan* fans, int32_t fanCapacity, int32_t* fanCount)
{
    return orvantis_read_smc_sensors_at(
        "/", sensors, sensorCapacity, sensorCount, fans, fanCapacity, fanCount);
}
