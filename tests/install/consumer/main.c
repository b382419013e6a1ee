/*
 * Calls the library from plain C; an unexpected configuration result exits with 1.
 */
#include <stdio.h>
#include <zelka.h>

int main(void)
{
   uint64_t id = zelkaAllocSessionId();
   zelkaSetSessionId(id);
   if (zelkaGetConfigsCount() != 5 || zelkaSetConfigNumber(4) != 1)
      return 1;
   zelkaReleaseSessionId(id);
   puts("consumer ok");
   return 0;
}
