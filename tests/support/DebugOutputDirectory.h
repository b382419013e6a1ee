/*
 * DebugOutputDirectory.h — a test run inside a fresh temporary directory
 * holding an "output" folder, where a debug session writes its pictures.
 *
 *   SetUp:    Base::SetUp(); output.enter("zelka-xyz-");
 *   TearDown: output.leave(); Base::TearDown();
 *   output.holds("tmp.png")   whether the picture was written
 */
#ifndef ZELKA_TESTS_DEBUG_OUTPUT_DIRECTORY_H
#define ZELKA_TESTS_DEBUG_OUTPUT_DIRECTORY_H

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zelka_test
{
   class DebugOutputDirectory
   {
   public:
      // Makes "<temp>/<prefix>XXXXXX/output" and moves into its parent; a
      // directory that cannot be made fails the test.
      void enter(const std::string& prefix)
      {
         _oldDir = std::filesystem::current_path();
         std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
         ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
         _dir = pattern;
         std::filesystem::create_directory(_dir / "output");
         std::filesystem::current_path(_dir);
      }

      // Back to the old working directory; the temporary one goes.
      void leave()
      {
         std::filesystem::current_path(_oldDir);
         if (!_dir.empty())
            std::filesystem::remove_all(_dir);
      }

      bool holds(const std::string& name) const { return std::filesystem::exists(_dir / "output" / name); }

   private:
      std::filesystem::path _dir, _oldDir;
   };
}

#endif
