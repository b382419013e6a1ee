/*
 * FreeTypeFace.h — one font face of the rendering tools (the glyph table
 * generator and the label fixture renderer), sized by its capital height:
 * the OS/2 table's cap height gives the em size at which capitals are
 * exactly that many pixels high.
 */
#ifndef ZELKA_TOOLS_FREETYPE_FACE_H
#define ZELKA_TOOLS_FREETYPE_FACE_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <stdexcept>
#include <string>

namespace zelka_tools
{
   class FreeTypeFace
   {
   public:
      FreeTypeFace(FT_Library lib, const char* path) : _path(path)
      {
         if (FT_New_Face(lib, path, 0, &_face) != 0)
            throw std::runtime_error(std::string("cannot open font ") + path);
         TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(_face, FT_SFNT_OS2);
         if (os2 == nullptr || os2->sCapHeight <= 0)
            throw std::runtime_error(std::string("no cap height in ") + path);
         _capRatio = (double)os2->sCapHeight / _face->units_per_EM;
      }
      ~FreeTypeFace() { FT_Done_Face(_face); }
      FreeTypeFace(const FreeTypeFace&) = delete;
      FreeTypeFace& operator=(const FreeTypeFace&) = delete;

      // Renders `code` (grey coverage) at the size whose capitals are
      // capHeight pixels high and leaves it in the face's glyph slot.
      FT_GlyphSlot render(unsigned long code, double capHeight)
      {
         FT_F26Dot6 size = (FT_F26Dot6)lround(capHeight / _capRatio * 64.0);
         if (FT_Set_Char_Size(_face, 0, size, 72, 72) != 0 ||
             FT_Load_Char(_face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            throw std::runtime_error("cannot render glyph in " + _path);
         return _face->glyph;
      }

      const std::string& path() const { return _path; }

   private:
      FT_Face _face;
      std::string _path;
      double _capRatio;
   };
}

#endif
