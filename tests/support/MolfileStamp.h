/*
 * MolfileStamp.h — a molfile with the time of saving masked, so two savings
 * compare byte for byte however far apart they ran.
 *
 *   EXPECT_EQ(withoutStamp(first), withoutStamp(second));
 */
#ifndef ZELKA_TESTS_MOLFILE_STAMP_H
#define ZELKA_TESTS_MOLFILE_STAMP_H

#include <string>

namespace zelka_test
{
   // The second line is "  -ZELKA- MMDDYYHHmm2D": its ten digits change
   // each minute. Any other text comes back unchanged.
   inline std::string withoutStamp(std::string molfile)
   {
      const std::size_t first = molfile.find('\n');
      if (first != std::string::npos && molfile.compare(first + 1, 10, "  -ZELKA- ") == 0 &&
          molfile.size() >= first + 21)
         molfile.replace(first + 11, 10, "MMDDYYHHmm");
      return molfile;
   }
}

#endif
