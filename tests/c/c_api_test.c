/*
 * A plain C host: includes only zelka.h, links only libzelka.so, and drives
 * a session through the interface.  Exits non-zero on the first failed check.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelka.h"

/* Runs two library sessions through one sequence and counts failed checks in a shared counter,
   which decides the exit status at the end. Settings come first, then a small grey image is
   loaded, saved as PNG and read back from file and from memory, and the saved files are compared
   byte by byte. The order matters: each save writes the image loaded last, and the final checks
   rely on the error left in the first session. */
static int failures = 0;

/* A failed check is printed and counted, and the run goes on. The last error is read after the
   condition has run, so the message shows what the failing call left. The do/while wrapper makes
   the macro a single statement. */
#define CHECK(cond)                                                        \
   do {                                                                    \
      if (!(cond)) {                                                       \
         fprintf(stderr, "%s:%d: check failed: %s (last error: %s)\n",     \
                 __FILE__, __LINE__, #cond, zelkaGetLastError());          \
         failures++;                                                       \
      }                                                                    \
   } while (0)

/* Returns the whole file in a malloc block that the caller frees. A file that can't be opened
   gives NULL and leaves *size as it was; a short read still returns the block, but with *size set
   to -1. */
static char* slurp(const char* path, long* size)
{
   FILE* f = fopen(path, "rb");
   char* data;
   if (!f)
      return NULL;
   fseek(f, 0, SEEK_END);
   *size = ftell(f);
   /* Without this the read would start at the end of the file and get nothing. */
   fseek(f, 0, SEEK_SET);
   data = (char*)malloc(*size > 0 ? (size_t)*size : 1);
   if (fread(data, 1, (size_t)*size, f) != (size_t)*size)
      *size = -1;
   fclose(f);
   return data;
}

int main(int argc, char** argv)
{
   const char* dir = argc > 1 ? argv[1] : ".";
   char png1[1024], png2[1024];
   char pixels[6 * 4];
   uint64_t a, b;
   long size1 = 0, size2 = 0;
   char *bytes1, *bytes2;
   int i;

   snprintf(png1, sizeof png1, "%s/c_api_1.png", dir);
   snprintf(png2, sizeof png2, "%s/c_api_2.png", dir);

   CHECK(zelkaGetConfigsCount() == 5);

   a = zelkaAllocSessionId();
   b = zelkaAllocSessionId();
   CHECK(a != b);
   zelkaSetSessionId(a);
   CHECK(strcmp(zelkaGetLastError(), "No error") == 0);
   CHECK(zelkaDisableLog() == 1);

   /* With five configs the valid numbers are 0 to 4, so 5 and -1 are the nearest values outside
      the range on either side. */
   CHECK(zelkaSetConfigNumber(5) == 0);
   CHECK(strcmp(zelkaGetLastError(), "LogicException: Invalid config number") == 0);
   CHECK(zelkaSetConfigNumber(-1) == 0);
   CHECK(strcmp(zelkaGetLastError(), "LogicException: Invalid config number") == 0);
   CHECK(zelkaSetConfigNumber(2) == 1);
   CHECK(zelkaSetBinarizationLevel(180) == 1);
   CHECK(zelkaSetFilter("blur") == 1);

   /* One byte per pixel, with values 0, 10, ... 230 over 6 x 4 pixels. */
   for (i = 0; i < 24; i++)
      pixels[i] = (char)(i * 10);
   CHECK(zelkaLoadGreyscaleRawImage(pixels, 6, 4) == 1);
   CHECK(zelkaLoadGreyscaleRawImage(pixels, -6, 4) == 0);
   CHECK(strlen(zelkaGetLastError()) > 0);
   CHECK(zelkaLoadGreyscaleRawImage(pixels, 6, 4) == 1);
   CHECK(zelkaSavePngImageToFile(png1) == 1);

   /* Back from the file, then from memory: both decode to the same picture,
    * which saves to identical bytes. */
   CHECK(zelkaLoadPngImageFromFile(png1) == 1);
   CHECK(zelkaSavePngImageToFile(png2) == 1);
   bytes1 = slurp(png1, &size1);
   bytes2 = slurp(png2, &size2);
   CHECK(bytes1 != NULL && bytes2 != NULL);
   CHECK(size1 > 8 && size1 == size2);
   /* The order of the conditions keeps memcmp away from null pointers and from blocks of different
      lengths. */
   CHECK(bytes1 && bytes2 && size1 == size2 && memcmp(bytes1, bytes2, (size_t)size1) == 0);
   CHECK(zelkaLoadPngImageFromBuffer(bytes1, (int)size1) == 1);
   CHECK(zelkaSavePngImageToFile(png2) == 1);
   free(bytes2);
   bytes2 = slurp(png2, &size2);
   CHECK(bytes2 && size1 == size2 && memcmp(bytes1, bytes2, (size_t)size1) == 0);

   /* Seven bytes are fewer than the eight of a PNG signature; half the file has the signature but
      breaks off later. */
   CHECK(zelkaLoadPngImageFromBuffer(bytes1, 7) == 0);
   CHECK(zelkaLoadPngImageFromBuffer(bytes1, (int)size1 / 2) == 0);
   CHECK(strcmp(zelkaGetLastError(), "Exception: Png error") == 0);
   CHECK(zelkaLoadPngImageFromFile("does-not-exist.png") == 0);
   CHECK(strcmp(zelkaGetLastError(), "FileNotFoundException: can't open file does-not-exist.png") == 0);

   /* Sessions are independent. */
   zelkaSetSessionId(b);
   CHECK(strcmp(zelkaGetLastError(), "No error") == 0);
   zelkaReleaseSessionId(b);
   /* The released session b is still the selected one here, so the setter has to return 0. */
   CHECK(zelkaSetConfigNumber(1) == 0);
   zelkaSetSessionId(a);
   /* The error of session a must outlast the switch to b and the release of b. */
   CHECK(strcmp(zelkaGetLastError(), "FileNotFoundException: can't open file does-not-exist.png") == 0);
   zelkaReleaseSessionId(a);

   free(bytes1);
   free(bytes2);
   remove(png1);
   remove(png2);
   if (failures)
      fprintf(stderr, "%d check(s) failed\n", failures);
   return failures ? 1 : 0;
}
