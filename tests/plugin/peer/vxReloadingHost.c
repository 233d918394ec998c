/* A host that loads the export library, drives it and unloads it again,
   cycle after cycle, as a host that loads it for every document does; then
   reports how far the process grew: the heap in use after the warm-up
   cycles and after the measured ones, whether the library is still mapped,
   and its threads and open descriptors beside those before the first load.
   Built twice: as a host that knows nothing of ICU, and (VX_HOST_USES_ICU)
   as one that uses ICU itself before, while and after the library is
   loaded, checking every answer.
   Usage: vxreloadinghost LIBRARY WARMUP CYCLES [CONFIG FOLDER]
   With CONFIG (a configuration string) every cycle exports one document
   with a zipped attachment written into FOLDER. Prints one line
   "heap W M; mapped X; threads T; descriptors D" and ends with 0; 1 when
   a step fails (the reason on standard error), 2 on bad arguments. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

#ifdef VX_HOST_USES_ICU
#include <unicode/ucnv.h>
#include <unicode/udat.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>
#endif

typedef int32_t (*TEntry)(int32_t, char16_t*, int32_t, char16_t*);

enum { BufferSize = 1 << 16 };
static char16_t Text[BufferSize], Buffer[BufferSize];

/* The heap in use: the sanitizer's count where one replaces the
   allocator, else the C library's. */
size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));
static size_t HeapInUse(void) {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks;
}

static int Entries(const char* Folder) {
  DIR* dir = opendir(Folder);
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n;
}

/* Whether a file whose path ends in Name is mapped into the process. */
static int Mapped(const char* Name) {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  char line[4096];
  int found = 0;
  const size_t length = strlen(Name);
  while (fgets(line, sizeof line, maps)) {
    size_t end = strlen(line);
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    if (end >= length && memcmp(line + end - length, Name, length) == 0) found = 1;
  }
  fclose(maps);
  return found;
}

static void SetText(const char* Utf8Ascii) {
  size_t i = 0;
  for (; Utf8Ascii[i] && i + 1 < BufferSize; ++i) Text[i] = (char16_t)(unsigned char)Utf8Ascii[i];
  Text[i] = 0;
}

static void PrintText(const char16_t* Wide) {
  for (size_t i = 0; Wide[i] && i < BufferSize; ++i) fputc(Wide[i] < 128 ? (int)Wide[i] : '?', stderr);
  fputc('\n', stderr);
}

static int Call(TEntry Entry, int32_t Command, const char* Input) {
  SetText(Input);
  Buffer[0] = 0;
  const int32_t result = Entry(Command, Text, 0, Buffer);
  if (result != 0) {
    fprintf(stderr, "command %d gave %d: ", (int)Command, (int)result);
    PrintText(Buffer);
  }
  return result == 0;
}

/* One document with two fields and a file, as a host exports it. */
static int Export(TEntry Entry, const char* Config, const char* Folder, int Cycle) {
  char file[4096];
  snprintf(file, sizeof file, "%s/attachment-%d.txt", Folder, Cycle);
  FILE* f = fopen(file, "w");
  if (!f || fprintf(f, "document %d\n", Cycle) < 0 || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", file);
    return 0;
  }
  char number[64];
  snprintf(number, sizeof number, "NR=%d", 4711 + Cycle);
  return Call(Entry, 100, "") && Call(Entry, 110, Config) && Call(Entry, 200, "") && Call(Entry, 400, number) &&
         Call(Entry, 400, "BODY=Invoice %NR is attached.") && Call(Entry, 500, file) && Call(Entry, 600, "") &&
         Call(Entry, 900, "");
}

#ifdef VX_HOST_USES_ICU
/* The host's own ICU objects, opened before the library is first loaded
   and used to the end. */
static UConverter* HostConverter;
static UNumberFormat* HostNumbers;
static UDateFormat* HostDates;

static int Same(const UChar* Got, int32_t Length, const UChar* Expected, const char* What) {
  if (Length == (int32_t)u_strlen(Expected) && u_strncmp(Got, Expected, Length) == 0) return 1;
  fprintf(stderr, "ICU of the host: %s is wrong\n", What);
  return 0;
}

/* The host's answers from ICU, with its own objects and with fresh ones. */
static int HostIcuAnswers(const char* When) {
  UErrorCode status = U_ZERO_ERROR;
  char bytes[8];
  const UChar euro[] = {0x20AC, 0};
  const int32_t n = ucnv_fromUChars(HostConverter, bytes, sizeof bytes, euro, -1, &status);
  int ok = U_SUCCESS(status) && n == 1 && (unsigned char)bytes[0] == 0x80;
  if (!ok) fprintf(stderr, "ICU of the host: the code page is wrong\n");
  UChar text[64];
  status = U_ZERO_ERROR;
  int32_t length = unum_formatDouble(HostNumbers, 1234.5, text, 64, NULL, &status);
  ok &= U_SUCCESS(status) && Same(text, length, u"1.234,5", "the number");
  status = U_ZERO_ERROR;
  length = udat_format(HostDates, 0.0, text, 64, NULL, &status);
  ok &= U_SUCCESS(status) && Same(text, length, u"1970-01-01 01:00 MEZ", "the date");
  status = U_ZERO_ERROR;
  length = u_strToUpper(text, 64, u"Stra\u00DFe", -1, "de", &status);
  ok &= U_SUCCESS(status) && Same(text, length, u"STRASSE", "the upper case");
  status = U_ZERO_ERROR;
  UConverter* fresh = ucnv_open("ibm-850", &status);
  const UChar eAcute[] = {0xE9, 0};
  length = U_SUCCESS(status) ? ucnv_fromUChars(fresh, bytes, sizeof bytes, eAcute, -1, &status) : 0;
  ok &= U_SUCCESS(status) && length == 1 && (unsigned char)bytes[0] == 0x82;
  ucnv_close(fresh);
  if (!ok) fprintf(stderr, "ICU of the host went wrong %s\n", When);
  return ok;
}

static int OpenHostIcu(void) {
  UErrorCode status = U_ZERO_ERROR;
  HostConverter = ucnv_open("windows-1252", &status);
  HostNumbers = unum_open(UNUM_DECIMAL, NULL, 0, "de_DE", NULL, &status);
  HostDates = udat_open(UDAT_PATTERN, UDAT_PATTERN, "de_DE", u"Europe/Berlin", -1, u"yyyy-MM-dd HH:mm z", -1, &status);
  if (U_FAILURE(status)) fprintf(stderr, "ICU of the host: %s\n", u_errorName(status));
  return U_SUCCESS(status);
}
#define HOST_ICU(When) HostIcuAnswers(When)
#else
#define HOST_ICU(When) 1
#endif

/* One load, an export when asked, and the unload. */
static int Cycle(const char* Library, const char* Config, const char* Folder, int Number) {
  void* library = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 0;
  }
  TEntry entry = (TEntry)dlsym(library, "vxWideExport");
  int ok = entry != NULL && HOST_ICU("while the library is loaded");
  if (ok && Config) ok = Export(entry, Config, Folder, Number) && HOST_ICU("after an export");
  dlclose(library);
  return ok && HOST_ICU("after an unload");
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    fprintf(stderr, "usage: vxreloadinghost LIBRARY WARMUP CYCLES [CONFIG FOLDER]\n");
    return 2;
  }
  const char* library = argv[1];
  const int warmUp = atoi(argv[2]), cycles = atoi(argv[3]);
  const char* config = argc == 6 ? argv[4] : NULL;
  const char* folder = argc == 6 ? argv[5] : NULL;
  const char* name = strrchr(library, '/') ? strrchr(library, '/') : library;
#ifdef VX_HOST_USES_ICU
  if (!OpenHostIcu() || !HostIcuAnswers("before the first load")) return 1;
#endif
  const int threads = Entries("/proc/self/task"), descriptors = Entries("/proc/self/fd");
  int cycle = 0;
  for (; cycle < warmUp; ++cycle)
    if (!Cycle(library, config, folder, cycle)) return 1;
  const size_t warm = HeapInUse();
  for (; cycle < warmUp + cycles; ++cycle)
    if (!Cycle(library, config, folder, cycle)) return 1;
  const size_t measured = HeapInUse();
  if (!HOST_ICU("at the end")) return 1;
  printf("heap %zu %zu; mapped %d; threads %d; descriptors %d\n", warm, measured, Mapped(name),
         Entries("/proc/self/task") - threads, Entries("/proc/self/fd") - descriptors);
#ifdef VX_HOST_USES_ICU
  udat_close(HostDates);
  unum_close(HostNumbers);
  ucnv_close(HostConverter);
#endif
  return 0;
}
